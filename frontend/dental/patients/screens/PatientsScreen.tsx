/**
 * The patients screen: a searchable grid of patient cards over the read path
 * (replica, network, cached copy), with its loading, never-synchronised,
 * error, empty and no-match states, the last-sync and pending-sync badges,
 * and the add-patient dialog.
 */
import { Plus, Search } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { preloadScreen, type ScreenProps } from '../../../foundation/shell/screenTable';
import { ListSkeleton } from '../../../foundation/shell/ScreenSkeletons';
import { useClinicDataAccess } from '../../shared/data/clinicDataAccess';
import type { DentalPatientList } from '../data/patientRecords';
import { usePendingEntityIds } from '../../shared/data/usePendingEntityIds';
import { useSyncedChangeRefresh } from '../../shared/data/useSyncedChangeRefresh';
import { LastSyncBadge, OfflineNotSyncedPanel, ReadErrorPanel } from '../../shared/screens/ReadStates';
import { useDebouncedValue } from '../../shared/screens/useDebouncedValue';
import { AddPatientDialog } from './AddPatientDialog';
import { PatientCard } from './PatientCard';
import { canChangePatients, usePatientChangeRefresh, usePatientsList } from '../data/patientData';
import { DentalDenied, dentalModuleOn } from '../../shared/screens/dentalAccess';
import './patients.css';

export const SEARCH_DELAY_MS = 250;

const preloadRecordScreen = () => preloadScreen('patients', true, true);

export default function PatientsScreen(props: ScreenProps) {
  const t = useTranslate();
  if (!props.can('party:read')) return <DentalDenied message={t('dental.patients.permissionDenied')} />;
  if (!props.configurationUsable) return <ListSkeleton testId="patients-config-skeleton" />;
  if (!dentalModuleOn(props.configuration)) return <DentalDenied message={t('dental.patients.moduleDisabled')} />;
  return <PatientsGrid {...props} />;
}

function PatientsGrid({ can, configuration, configurationReady, navigate, formatNumber, selectedTenantId }: ScreenProps) {
  const t = useTranslate();
  const access = useClinicDataAccess();
  useSyncedChangeRefresh(selectedTenantId);
  const pending = usePendingEntityIds();
  const refreshAfterChange = usePatientChangeRefresh(access);
  const [typed, setTyped] = useState('');
  const q = useDebouncedValue(typed.trim(), SEARCH_DELAY_MS);
  const list = usePatientsList(access, q);
  const [adding, setAdding] = useState(false);
  const { promote } = access;
  useEffect(() => promote('patient'), [promote]);
  const openPatient = useCallback((partyId: string) => navigate(`/patients/${partyId}`), [navigate]);

  const mayAdd = can('party:manage') && configurationReady;
  const addDisabled = !canChangePatients(access);
  const openAdd = () => setAdding(true);
  const addButton = (label: string, testId: string) =>
    mayAdd ? (
      <button type="button" className="n6-button n6-button-primary" disabled={addDisabled} onClick={openAdd} data-testid={testId}>
        <Plus size={18} aria-hidden="true" /> {label}
      </button>
    ) : null;

  return (
    <div className="n6-dental-page" data-testid="patients-screen">
      <header className="n6-dental-header">
        <h1>{t('dental.patients.title')}</h1>
        {list.badge.show ? <LastSyncBadge syncedAt={list.badge.syncedAt} configuration={configuration} /> : null}
        <span className="n6-dental-header-spacer" />
        {addButton(t('dental.patients.add'), 'patients-add')}
      </header>
      <label className="n6-search n6-patients-search">
        <Search size={18} aria-hidden="true" />
        <input type="search" value={typed} placeholder={t('dental.patients.search')} aria-label={t('dental.patients.search')} data-testid="patients-search" onChange={(event) => setTyped(event.target.value)} />
      </label>
      <PatientsBody
        view={list.view.kind}
        data={list.data}
        settled={!list.placeholder}
        q={q}
        pending={pending}
        formatNumber={formatNumber}
        onRetry={list.retry}
        onOpen={openPatient}
        emptyAction={addButton(t('dental.patients.emptyAction'), 'patients-add-first')}
      />
      {adding ? (
        <AddPatientDialog
          access={access}
          onClose={() => setAdding(false)}
          onCreated={(detail) => {
            setAdding(false);
            void refreshAfterChange(detail.partyId, detail);
            navigate(`/patients/${detail.partyId}`);
          }}
        />
      ) : null}
    </div>
  );
}

interface BodyProps {
  view: 'loading' | 'not-synced' | 'module-disabled' | 'error' | 'data';
  data: DentalPatientList | undefined;
  /** The grid shows the answer to `q` (not the previous search's, kept while it loads). */
  settled: boolean;
  q: string;
  pending: ReadonlySet<string>;
  formatNumber: (value: number) => string;
  onRetry: () => void;
  onOpen: (partyId: string) => void;
  emptyAction: ReactNode;
}

function PatientsBody({ view, data, settled, q, pending, formatNumber, onRetry, onOpen, emptyAction }: BodyProps) {
  const t = useTranslate();
  if (view === 'loading') {
    return (
      <div aria-busy="true" aria-label={t('dental.patients.loading')}>
        <ListSkeleton testId="patients-loading" />
      </div>
    );
  }
  if (view === 'not-synced') return <OfflineNotSyncedPanel />;
  if (view === 'module-disabled') return <ReadErrorPanel message="dental.patients.moduleDisabled" testId="patients-error" />;
  if (view === 'error' || !data) return <ReadErrorPanel message="dental.patients.loadFailed" onRetry={onRetry} testId="patients-error" />;
  if (data.patients.length === 0) {
    return q === '' ? (
      <section className="n6-dental-panel" data-testid="patients-empty">
        <h2>{t('dental.patients.emptyTitle')}</h2>
        <p>{t('dental.patients.emptyBody')}</p>
        {emptyAction}
      </section>
    ) : (
      <section className="n6-dental-panel" data-testid="patients-no-matches">
        <h2>{t('dental.patients.noMatchesTitle')}</h2>
        <p>{t('dental.patients.noMatchesBody')}</p>
      </section>
    );
  }
  return (
    <>
      <div className="n6-patient-grid" data-testid="patients-grid" data-query={q} data-settled={settled}>
        {data.patients.map((patient) => (
          <PatientCard
            key={patient.partyId}
            patient={patient}
            pending={pending.has(patient.partyId)}
            formatNumber={formatNumber}
            onOpen={onOpen}
            onPreload={preloadRecordScreen}
          />
        ))}
      </div>
      {data.total > data.patients.length ? (
        <p className="n6-patients-count">{t('dental.patients.shown', { shown: formatNumber(data.patients.length), total: formatNumber(data.total) })}</p>
      ) : null}
    </>
  );
}
