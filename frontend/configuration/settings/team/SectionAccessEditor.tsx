/** One row per clinic module with its level; the patients row also has its range, disabled at "No access". */
import { useId } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { CLINIC_MODULES, MODULE_LEVELS, moduleTakesPatientScope, type ClinicModule, type ModuleLevel } from '../../../foundation/permissions/moduleLevels';
import { PATIENT_SCOPES, type PatientScope } from '../../../foundation/permissions/roleRecords';
import { LEVEL_LABEL_KEYS, MODULE_LABEL_KEYS } from './roleKinds';
import type { SectionAccess } from './sectionAccess';

const SCOPE_LABEL_KEYS = { own: 'dental.settings.team.scope.own', all: 'dental.settings.team.scope.all' } as const;

export function SectionAccessEditor({ access, onChange, disabled }: { access: SectionAccess; onChange: (next: SectionAccess) => void; disabled: boolean }) {
  const t = useTranslate();
  const name = useId();
  const setLevel = (module: ClinicModule, level: ModuleLevel) => onChange({ ...access, levels: { ...access.levels, [module]: level } });
  const setScope = (patientScope: PatientScope) => onChange({ ...access, patientScope });
  return (
    <div className="n6-access-editor" data-testid="section-access-editor">
      {CLINIC_MODULES.map((module) => (
        <div key={module} className="n6-access-row" data-testid={`access-${module}`}>
          <span className="n6-access-module" id={`${name}-${module}`}>
            {t(MODULE_LABEL_KEYS[module])}
          </span>
          <div className="n6-segmented n6-segmented-small" role="radiogroup" aria-labelledby={`${name}-${module}`}>
            {MODULE_LEVELS.map((level) => (
              <button
                key={level}
                type="button"
                role="radio"
                aria-checked={access.levels[module] === level}
                disabled={disabled}
                data-testid={`access-${module}-${level}`}
                onClick={() => setLevel(module, level)}
              >
                {t(LEVEL_LABEL_KEYS[level])}
              </button>
            ))}
          </div>
          {moduleTakesPatientScope(module) && (
            <div className="n6-segmented n6-segmented-small" role="radiogroup" aria-label={t('dental.settings.team.scope.label')}>
              {PATIENT_SCOPES.map((scope) => (
                <button
                  key={scope}
                  type="button"
                  role="radio"
                  aria-checked={access.patientScope === scope}
                  disabled={disabled || access.levels[module] === 'none'}
                  data-testid={`access-${module}-scope-${scope}`}
                  onClick={() => setScope(scope)}
                >
                  {t(SCOPE_LABEL_KEYS[scope])}
                </button>
              ))}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
