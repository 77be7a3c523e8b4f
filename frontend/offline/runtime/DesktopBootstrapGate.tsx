/**
 * The desktop bootstrap gate: after an online sign-in it ensures the scope's data key and waits for
 * the replica's first bootstrap before the clinic screens open. Without a network it opens at once
 * (the cold unlock has the key then). While it works it shows the brand mark, "Preparing clinic
 * data…" and a progress bar; when the key cannot be ensured, or the replica fails before its first
 * bootstrap is complete, it says so and offers a retry. Once open it stays open for the scope: a
 * later rebuild of the replica happens behind the screens.
 */
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslate } from '../../foundation/i18n/LocaleContext';
import { isSyncAllowed } from '../../foundation/session/sessionStateMachine';
import { currentSessionState } from '../../foundation/session/sessionStateStore';
import { brandImages } from '../../foundation/theme/brandImages';
import { useDentalReplica } from '../replica/replicaContext';
import { gateView, type GatePhase } from './bootstrapGatePhase';
import { useOfflineRuntime } from './offlineRuntimeContext';
import { webViewOffline } from './webViewOffline';
import './bootstrapGate.css';

export function DesktopBootstrapGate({ children }: { children: ReactNode }) {
  const t = useTranslate();
  const runtime = useOfflineRuntime();
  const [phase, setPhase] = useState<GatePhase>({ kind: 'preparing' });
  const [attempt, setAttempt] = useState(0);
  const handle = runtime?.handle ?? null;
  const scopeKey = runtime?.scopeKey ?? null;
  const activateKey = runtime?.activateKey;
  const replica = useDentalReplica();
  const replicaRef = useRef(replica);
  replicaRef.current = replica;

  useEffect(() => {
    if (!activateKey || !handle || !scopeKey) return;
    if (webViewOffline()) {
      setPhase({ kind: 'open' });
      void replicaRef.current?.runDentalSync();
      return;
    }
    let current = true;
    setPhase({ kind: 'preparing' });
    activateKey()
      .then(() => {
        if (!current) return;
        const before = replicaRef.current;
        if (!before || before.bootstrapComplete || !isSyncAllowed(currentSessionState().session)) {
          setPhase({ kind: 'open' });
          void before?.runDentalSync();
          return;
        }
        setPhase({ kind: 'waiting_for_replica', before, runSettled: false });
        void before.runDentalSync().finally(() => {
          if (current) setPhase((shown) => (shown.kind === 'waiting_for_replica' ? { ...shown, runSettled: true } : shown));
        });
      })
      .catch((error: unknown) => {
        const reason = error instanceof Error && error.message ? error.message : 'CRYPTO_FAILED';
        if (current) setPhase({ kind: 'failed', reason });
      });
    return () => {
      current = false;
    };
  }, [activateKey, handle, scopeKey, attempt]);

  const view = gateView(phase, replica);
  const opensNow = phase.kind === 'waiting_for_replica' && view.kind === 'open';
  // The first complete bootstrap opens the gate for good; a later rebuild does not close it.
  useEffect(() => {
    if (opensNow) setPhase({ kind: 'open' });
  }, [opensNow]);

  // Without the offline runtime (or with a database that cannot open) the screens still open.
  if (!runtime || runtime.openError) return <>{children}</>;
  if (view.kind === 'open') return <>{children}</>;
  if (view.kind === 'failed') {
    return (
      <div className="n6-bootstrap-gate">
        <section className="n6-state-panel" role="alert" data-testid="desktop-bootstrap-error" data-reason={view.reason}>
          <img src={brandImages('light').mark} alt="" width={48} height={48} />
          <p>{t('desktop.bootstrap.failed')}</p>
          <button
            type="button"
            className="n6-button n6-button-primary n6-button-wide"
            data-testid="desktop-bootstrap-retry"
            onClick={() => setAttempt((n) => n + 1)}
          >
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
