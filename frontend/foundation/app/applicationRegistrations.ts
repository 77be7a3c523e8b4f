/**
 * Registrations the application performs once before its first render:
 * the offline engine's parts of the signed-in runtime (its runtime with the
 * realtime hint listener inside, the desktop bootstrap gate, the sync status and the banner's sync input)
 * and what it forgets once nobody is signed in (the data key), the
 * notification trigger of the top bar and
 * the screens of the routes (loaded on demand). The page builder's built-in
 * slot components register here when the configuration module provides them.
 */
import { clearActiveCryptoKey } from '../../offline/keys/activeKey';
import { DesktopBootstrapGate } from '../../offline/runtime/DesktopBootstrapGate';
import { OfflineRuntime } from '../../offline/runtime/OfflineRuntime';
import { SyncStatusIndicator, useEngineSyncIndicators } from '../../offline/sync/SyncStatusIndicator';
import { NotificationTrigger } from '../realtime/NotificationTrigger';
import { withRealtimeHints } from '../realtime/RealtimeHintListener';
import { registerScreens } from '../shell/screenTable';
import { registerShellParts } from '../shell/shellParts';

type Registration = () => void;

const APPLICATION_REGISTRATIONS: readonly Registration[] = [
  () =>
    registerShellParts({
      OfflineRuntime: withRealtimeHints(OfflineRuntime),
      DesktopBootstrapGate,
      onSignedOut: clearActiveCryptoKey,
      SyncStatus: SyncStatusIndicator,
      useSyncIndicators: useEngineSyncIndicators,
      NotificationTrigger,
    }),
  () =>
    registerScreens({
      settings: { dental: () => import('../../configuration/settings/SettingsScreen') },
      patients: { dental: () => import('../../dental/patients/screens/PatientsScreen'), dentalDetail: () => import('../../dental/patients/screens/PatientRecordScreen') },
      doctors: { dental: () => import('../../dental/doctors/screens/DoctorsScreen'), dentalDetail: () => import('../../dental/doctors/screens/DoctorRecordScreen') },
    }),
];

let registered = false;

export function registerApplicationParts(): void {
  if (registered) return;
  registered = true;
  for (const register of APPLICATION_REGISTRATIONS) register();
}
