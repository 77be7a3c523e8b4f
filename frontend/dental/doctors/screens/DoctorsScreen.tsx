/**
 * The doctors screen: a searchable grid of doctor cards over the read path
 * (replica, network, cached copy), with its loading, never-synchronised,
 * error, empty and no-match states, the last-sync and pending-sync badges, and
 * the add-doctor dialog.
 */
import { Plus, Search } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { preloadScreen, type ScreenProps } from '../../../foundation/shell/screenTable';
import { ListSkeleton } from '../../../foundation/shell/ScreenSkeletons';
import { useClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { usePendingEntityIds } from '../../shared/data/usePendingEntityIds';
import { useSyncedChangeRefresh } from '../../shared/data/useSyncedChangeRefresh';
import { LastSyncBadge, OfflineNotSyncedPanel, ReadErrorPanel } from '../../shared/screens/ReadStates';
import { useDebouncedValue } from '../../shared/screens/useDebouncedValue';
import { DentalDenied, dentalModuleOn } from '../../shared/screens/dentalAccess';
import type { DentalDoctorList } from '../data/doctorRecords';
import { canChangeDoctors, useDoctorChangeRefresh, useDoctorsList } from '../data/doctorData';
import { AddDoctorDialog } from './AddDoctorDialog';
import { DoctorCard } from './DoctorCard';
import '../../patients/screens/patients.css';
import './doctors.css';

export const SEARCH_DELAY_MS = 250;

const preloadRecordScreen = () => preloadScreen('doctors', true, true);

export default function DoctorsScreen(props: ScreenProps) {
  const t = useTranslate();
  if (!props.can('party:read')) return <DentalDenied message={t('dental.doctors.permissionDenied')} />;
  if (!props.configurationUsable) return <ListSkeleton testId="doctors-config-skeleton" />;
  if (!dentalModuleOn(props.configuration)) return <DentalDenied message={t('dental.doctors.moduleDisabled')} />;
  return <DoctorsGrid {...props} />;
}

function DoctorsGrid({ can, configuration, configurationReady, navigate, formatNumber, selectedTenantId }: ScreenProps) {
  const t = useTranslate();
  const access = useClinicDataAccess();
  useSyncedChangeRefresh(selectedTenantId);
  const pending = usePendingEntityIds();
  const refreshAfterChange = useDoctorChangeRefresh(access);
  const [typed, setTyped] = useState('');
  const q = useDebouncedValue(typed.trim(), SEARCH_DELAY_MS);
  const list = useDoctorsList(access, q);
  const [adding, setAdding] = useState(false);
  const { promote } = access;
  useEffect(() => promote('doctor'), [promote]);
  const openDoctor = useCallback((partyId: string) => navigate(`/doctors/${partyId}`), [navigate]);

  const mayAdd = can('party:manage') && configurationReady;
  const addButton = (label: string, testId: string) =>
    mayAdd ? (
      <button type="button" className="n6-button n6-button-primary" disabled={!canChangeDoctors(access)} onClick={() => setAdding(true)} data-testid={testId}>
        <Plus size={18} aria-hidden="true" /> {label}
      </button>
    ) : null;

  return (
    <div className="n6-dental-page" data-testid="doctors-screen">
      <header className="n6-dental-header">
        <h1>{t('dental.doctors.title')}</h1>
        {list.badge.show ? <LastSyncBadge syncedAt={list.badge.syncedAt} configuration={configuration} /> : null}
        <span className="n6-dental-header-spacer" />
        {addButton(t('dental.doctors.add'), 'doctors-add')}
      </header>
      <label className="n6-search n6-patients-search">
        <Search size={18} aria-hidden="true" />
        <input type="search" value={typed} placeholder={t('dental.doctors.search')} aria-label={t('dental.doctors.search')} data-testid="doctors-search" onChange={(event) => setTyped(event.target.value)} />
      </label>
      <DoctorsBody
        view={list.view.kind}
        data={list.data}
        settled={!list.placeholder}
        q={q}
        pending={pending}
        formatNumber={formatNumber}
        onRetry={list.retry}
        onOpen={openDoctor}
        emptyAction={addButton(t('dental.doctors.emptyAction'), 'doctors-add-first')}
      />
      {adding ? (
        <AddDoctorDialog
          access={access}
          onClose={() => setAdding(false)}
          onCreated={(doctor) => {
            setAdding(false);
            void refreshAfterChange(doctor.partyId);
          }}
        />
      ) : null}
    </div>
  );
}

interface BodyProps {
  view: 'loading' | 'not-synced' | 'module-disabled' | 'error' | 'data';
  data: DentalDoctorList | undefined;
  settled: boolean;
  q: string;
  pending: ReadonlySet<string>;
  formatNumber: (value: number) => string;
  onRetry: () => void;
  onOpen: (partyId: string) => void;
  emptyAction: ReactNode;
}

function DoctorsBody({ view, data, settled, q, pending, formatNumber, onRetry, onOpen, emptyAction }: BodyProps) {
  const t = useTranslate();
  if (view === 'loading') {
    return (
      <div aria-busy="true" aria-label={t('dental.doctors.loading')}>
        <ListSkeleton testId="doctors-loading" />
      </div>
    );
  }
  if (view === 'not-synced') return <OfflineNotSyncedPanel />;
  if (view === 'module-disabled') return <ReadErrorPanel message="dental.doctors.moduleDisabled" testId="doctors-error" />;
  if (view === 'error' || !data) return <ReadErrorPanel message="dental.doctors.loadFailed" onRetry={onRetry} testId="doctors-error" />;
  if (data.doctors.length === 0) {
    return q === '' ? (
      <section className="n6-dental-panel" data-testid="doctors-empty">
        <h2>{t('dental.doctors.emptyTitle')}</h2>
        <p>{t('dental.doctors.emptyBody')}</p>
        {emptyAction}
      </section>
    ) : (
      <section className="n6-dental-panel" data-testid="doctors-no-matches">
        <h2>{t('dental.doctors.noMatchesTitle')}</h2>
        <p>{t('dental.doctors.noMatchesBody')}</p>
      </section>
    );
  }
  return (
    <>
      <div className="n6-patient-grid" data-testid="doctors-grid" data-query={q} data-settled={settled}>
        {data.doctors.map((doctor) => (
          <DoctorCard key={doctor.partyId} doctor={doctor} pending={pending.has(doctor.partyId)} formatNumber={formatNumber} onOpen={onOpen} onPreload={preloadRecordScreen} />
        ))}
      </div>
      {data.total > data.doctors.length ? (
        <p className="n6-patients-count">{t('dental.doctors.shown', { shown: formatNumber(data.doctors.length), total: formatNumber(data.total) })}</p>
      ) : null}
    </>
  );
}
