import { runDesktopBoot } from './desktopBoot';

void runDesktopBoot();
