declare const __N6_BUILD_ID__: string;
