/** Message keys are exactly the keys of the catalogues (both carry the same set). */
export type MessageKey = keyof typeof import('../../messages/en.json');
export type Catalogue = Readonly<Record<string, string>>;
