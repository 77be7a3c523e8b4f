import { QueryClientProvider } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { clearCacheOnTenantChange, createQueryClient } from '../query/queryPolicy';
import { useMarkAppActive } from '../app/appActiveMarker';
import { useSession } from '../session/SessionProvider';
import { useWebViewConnectivityGate } from '../session/webViewConnectivity';
import { DesktopTemplateGate } from './DesktopTemplateGate';
import { PassThroughGate, shellParts } from './shellParts';
import { ShellGate } from './ShellGate';
import { useRebuildRefresh } from './useRebuildRefresh';

/**
 * Everything a signed-in user needs around the shell, from the outside in:
 * the query cache, the desktop template gate, the offline runtime and its
 * gates, the shell gate. Loaded on demand once the session is authenticated.
 */
export default function SignedInRuntime() {
  useMarkAppActive();
  const [queryClient] = useState(createQueryClient);
  const [onTenantChange] = useState(() => clearCacheOnTenantChange(queryClient));
  const { selectedTenantId } = useSession();

  useEffect(() => onTenantChange(selectedTenantId), [onTenantChange, selectedTenantId]);

  useRebuildRefresh(queryClient);

  useWebViewConnectivityGate();

  const { OfflineRuntime, OfflineRecoveryGate, DesktopBootstrapGate, OfflineInstallDialog } = shellParts();
  return (
    <QueryClientProvider client={queryClient}>
      <DesktopTemplateGate>
        <PassThroughGate gate={OfflineRuntime}>
          <PassThroughGate gate={OfflineRecoveryGate}>
            <PassThroughGate gate={DesktopBootstrapGate}>
              <ShellGate />
            </PassThroughGate>
            {OfflineInstallDialog && <OfflineInstallDialog />}
          </PassThroughGate>
        </PassThroughGate>
      </DesktopTemplateGate>
    </QueryClientProvider>
  );
}
