/**
 * The desktop bootstrap gate: after an online sign-in it ensures the scope's data key before the
 * clinic screens open. Without a network it opens at once (the cold unlock has the key then).
 * While it works it shows the brand mark, "Preparing clinic data…" and a progress bar; when the
 * key cannot be ensured it says so and offers a retry.
 */
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslate } from '../../foundation/i18n/LocaleContext';
import { brandImages } from '../../foundation/theme/brandImages';
import { useOfflineRuntime } from './offlineRuntimeContext';
import { useDentalReplica } from '../replica/replicaContext';
import { webViewOffline } from './webViewOffline';
import './bootstrapGate.css';

type GateState = { kind: 'working' } | { kind: 'open' } | { kind: 'failed'; reason: string };

export function DesktopBootstrapGate({ children }: { children: ReactNode }) {
  const t = useTranslate();
  const runtime = useOfflineRuntime();
  const [state, setState] = useState<GateState>({ kind: 'working' });
  const [attempt, setAttempt] = useState(0);
  const handle = runtime?.handle ?? null;
  const scopeKey = runtime?.scopeKey ?? null;
  const activateKey = runtime?.activateKey;
  const replica = useDentalReplica();
  const runDentalSync = replica?.runDentalSync;

  useEffect(() => {
    if (!activateKey || !handle || !scopeKey) return;
    if (webViewOffline()) {
      setState({ kind: 'open' });
      return;
    }
    let current = true;
    setState({ kind: 'working' });
    activateKey()
      .then(() => {
        if (current) setState({ kind: 'open' });
      })
      .catch((error: unknown) => {
        const reason = error instanceof Error && error.message ? error.message : 'CRYPTO_FAILED';
        if (current) setState({ kind: 'failed', reason });
      });
    return () => {
      current = false;
    };
  }, [activateKey, handle, scopeKey, attempt]);

  // The replica follows as soon as the key is active (not awaited: the screens open meanwhile).
  useEffect(() => {
    if (state.kind === 'open' && runDentalSync) void runDentalSync();
  }, [state.kind, runDentalSync]);

  // Without the offline runtime (or with a database that cannot open) the screens still open.
  if (!runtime || runtime.openError) return <>{children}</>;
  if (state.kind === 'open') return <>{children}</>;
  if (state.kind === 'failed') {
    return (
      <div className="n6-fill n6-bootstrap-gate">
        <section className="n6-state-panel" role="alert" data-testid="desktop-bootstrap-error" data-reason={state.reason}>
          <p>{t('desktop.bootstrap.failed')}</p>
          <button type="button" className="n6-button" onClick={() => setAttempt((n) => n + 1)}>
            {t('desktop.bootstrap.retry')}
          </button>
        </section>
      </div>
    );
  }
  return (
    <div className="n6-brand-progress" data-testid="desktop-bootstrap-progress" role="status" aria-busy="true">
      <img src={brandImages('light').mark} alt="" width={60} height={60} />
      <p className="n6-bootstrap-text">{t('desktop.bootstrap.preparing')}</p>
      <div className="n6-progress" aria-hidden="true" />
    </div>
  );
}
