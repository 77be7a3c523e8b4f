/**
 * The clinic's settings screen: the user's own settings and the clinic's
 * (details, team), each area's sections by permission, and the offline state.
 */
import { useMemo, useState, type ComponentType } from 'react';
import { useTranslate } from '../../foundation/i18n/LocaleContext';
import type { Permission } from '../../foundation/permissions/permissionStrings';
import { useSession } from '../../foundation/session/SessionProvider';
import type { ScreenProps } from '../../foundation/shell/screenTable';
import { useOnline } from '../../foundation/shell/useOnline';
import { ClinicDetails } from './clinic/ClinicDetails';
import { StatusMessage, type ReportStatus, type StatusLine } from './settingsParts';
import {
  AREA_LABEL_KEYS,
  currentSection,
  firstSectionOf,
  showsAreaTabs,
  visibleAreas,
  type SettingsArea,
  type SettingsSectionId,
} from './settingsSections';
import { TeamSection } from './team/TeamSection';
import { UserSettings } from './user/UserSettings';
import './settings.css';

/** What every section receives. */
export interface SectionProps {
  tenantId: string | null;
  online: boolean;
  can: (permission: Permission) => boolean;
  configuration: Readonly<Record<string, unknown>>;
  navigate: (address: string) => void;
  report: ReportStatus;
}

const SECTION_VIEWS: Readonly<Record<SettingsSectionId, ComponentType<SectionProps>>> = {
  profile: UserSettings,
  general: ClinicDetails,
  team: TeamSection,
};

const NO_STATUS: Record<SettingsArea, StatusLine | null> = { user: null, clinic: null };

export default function SettingsScreen({ can, configuration, selectedTenantId, navigate, routeLabel }: ScreenProps) {
  const t = useTranslate();
  const { state } = useSession();
  const online = useOnline();
  const areas = useMemo(() => visibleAreas(can, state.kind === 'authenticated'), [can, state.kind]);
  const [selected, setSelected] = useState<SettingsSectionId | null>(null);
  const [statusByArea, setStatusByArea] = useState(NO_STATUS);
  const section = currentSection(areas, selected);
  if (!section) return null;
  const area = section.area;
  const areaSections = areas.find((entry) => entry.area === area)?.sections ?? [];
  const report: ReportStatus = (status) => setStatusByArea((all) => ({ ...all, [area]: status }));
  const Section = SECTION_VIEWS[section.id];

  return (
    <div className="n6-settings" data-testid="dental-settings" data-section={section.id}>
      <h1 className="n6-settings-title">{routeLabel}</h1>
      {!online && (
        <p className="n6-settings-offline" role="status" data-testid="settings-offline">
          {t('dental.settings.offline.warning')}
        </p>
      )}
      {showsAreaTabs(areas) ? (
        <div className="n6-settings-tabs" role="tablist" aria-label={t('dental.settings.areas')} data-testid="settings-area-tabs">
          {areas.map((entry) => (
            <button
              key={entry.area}
              type="button"
              role="tab"
              aria-selected={entry.area === area}
              data-testid={`settings-area-${entry.area}`}
              onClick={() => setSelected(firstSectionOf(areas, entry.area))}
            >
              {t(AREA_LABEL_KEYS[entry.area])}
            </button>
          ))}
        </div>
      ) : (
        <h2 className="n6-settings-area-heading">{t(AREA_LABEL_KEYS[area])}</h2>
      )}
      <div className="n6-settings-layout">
        <nav className="n6-settings-sections" aria-label={t('dental.settings.sections')}>
          {areaSections.map((entry) => (
            <button
              key={entry.id}
              type="button"
              aria-current={entry.id === section.id ? 'page' : undefined}
              data-testid={`settings-section-${entry.id}`}
              onClick={() => setSelected(entry.id)}
            >
              <span className="n6-settings-section-label">{t(entry.labelKey)}</span>
              <span className="n6-settings-section-desc">{t(entry.descriptionKey)}</span>
            </button>
          ))}
        </nav>
        <section className="n6-settings-content" aria-labelledby="n6-settings-section-title">
          <header className="n6-settings-content-header">
            <h2 id="n6-settings-section-title">{t(section.labelKey)}</h2>
            <p>{t(section.descriptionKey)}</p>
          </header>
          <StatusMessage status={statusByArea[area]} testId={`settings-status-${area}`} />
          <Section
            key={`${section.id}:${selectedTenantId ?? ''}`}
            tenantId={selectedTenantId}
            online={online}
            can={can}
            configuration={configuration}
            navigate={navigate}
            report={report}
          />
        </section>
      </div>
    </div>
  );
}
