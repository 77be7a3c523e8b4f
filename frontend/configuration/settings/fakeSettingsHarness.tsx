/** Test support: the settings screen as the shell shows it (see the screen harness). */
import { renderScreen, stopScreen, type Harness, type HarnessOptions } from '../../foundation/shell/fakeScreenHarness';
import SettingsScreen from './SettingsScreen';

export { OTHER_TENANT, OWNER_ID, TENANT, type Harness } from '../../foundation/shell/fakeScreenHarness';

export function renderSettings(options: Omit<HarnessOptions, 'Screen' | 'routeId' | 'path' | 'shownTestId'>): Promise<Harness> {
  return renderScreen({ ...options, Screen: SettingsScreen, routeId: 'settings', path: '/settings', shownTestId: 'dental-settings' });
}

export const stopSettings = stopScreen;
