/** The signed-in user's own settings: profile, language, recent sign-ins, sessions, organisations, sign-out. */
import { useOfflineRuntime } from '../../../offline/runtime/offlineRuntimeContext';
import { LocalStateView } from '../../../offline/runtime/LocalStateView';
import type { SectionProps } from '../SettingsScreen';
import { LanguageCard } from './LanguageCard';
import { Organisations } from './Organisations';
import { ProfileCard } from './ProfileCard';
import { RecentSignIns } from './RecentSignIns';
import { SessionSecurity } from './SessionSecurity';
import { SignOutCard } from './SignOutCard';
import { useSignOut } from './useSignOut';

export function UserSettings({ tenantId, online, configuration, navigate, report }: SectionProps) {
  const runtime = useOfflineRuntime();
  const signOut = useSignOut();
  return (
    <div className="n6-settings-stack" data-testid="settings-user">
      <ProfileCard />
      <LanguageCard tenantId={tenantId} online={online} />
      <RecentSignIns online={online} configuration={configuration} />
      <SessionSecurity online={online} report={report} signOut={signOut} />
      <Organisations online={online} navigate={navigate} />
      <SignOutCard signOut={signOut} />
      {runtime && (
        <LocalStateView
          localState={runtime.localState}
          // A notice of this sign-out is shown by the sign-out dialog instead.
          logoutNotice={signOut.notice ? null : runtime.logoutNotice}
          online={online}
          onAcknowledgeLogoutNotice={runtime.acknowledgeLogoutNotice}
        />
      )}
    </div>
  );
}
