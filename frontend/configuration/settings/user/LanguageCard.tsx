/**
 * The user's own language, applied at once: the catalogue is loaded, the
 * preference saved and the configuration refreshed, which switches the screen.
 */
import { useEffect, useState } from 'react';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { Locale } from '../../../foundation/i18n/locale';
import { setPersonalLanguage } from '../../../foundation/i18n/personalLanguage';
import { useSession } from '../../../foundation/session/SessionProvider';
import { SettingsCard } from '../settingsParts';

/** Each language is named in itself, whatever the screen's language. */
const LANGUAGE_NAMES: ReadonlyArray<readonly [Locale, string]> = [
  ['ar', 'العربية'],
  ['en', 'English'],
];

/** How long "Language updated" stays. */
export const LANGUAGE_UPDATED_MS = 2200;

type LanguageState = { kind: 'idle' } | { kind: 'saving' } | { kind: 'updated' } | { kind: 'failed'; code: Locale };

export function LanguageCard({ tenantId, online }: { tenantId: string | null; online: boolean }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const { refreshConfiguration } = useSession();
  const [state, setState] = useState<LanguageState>({ kind: 'idle' });

  useEffect(() => {
    if (state.kind !== 'updated') return;
    const timer = window.setTimeout(() => setState({ kind: 'idle' }), LANGUAGE_UPDATED_MS);
    return () => window.clearTimeout(timer);
  }, [state]);

  const choose = async (code: Locale) => {
    if (!tenantId) return;
    setState({ kind: 'saving' });
    try {
      await setPersonalLanguage(tenantId, code);
      await refreshConfiguration();
      setState({ kind: 'updated' });
    } catch {
      setState({ kind: 'failed', code });
    }
  };

  const disabled = !online || !tenantId || state.kind === 'saving';
  return (
    <SettingsCard title={t('dental.settings.language.title')} testId="settings-language">
      <div className="n6-settings-field">
        <span className="n6-settings-label" id="n6-settings-language-label">
          {t('dental.settings.language.label')}
        </span>
        <div className="n6-segmented" role="radiogroup" aria-labelledby="n6-settings-language-label">
          {LANGUAGE_NAMES.map(([code, name]) => (
            <button
              key={code}
              type="button"
              role="radio"
              lang={code}
              aria-checked={locale === code}
              disabled={disabled}
              data-testid={`settings-language-${code}`}
              onClick={() => locale !== code && void choose(code)}
            >
              {name}
            </button>
          ))}
        </div>
      </div>
      {state.kind === 'updated' && (
        <p className="n6-settings-status n6-settings-status-success" role="status" data-testid="settings-language-updated">
          {t('dental.settings.language.updated')}
        </p>
      )}
      {state.kind === 'failed' && (
        <div className="n6-settings-inline-error" role="alert" data-testid="settings-language-failed">
          <span>{t('dental.settings.language.failed')}</span>
          <button type="button" className="n6-button n6-button-quiet" onClick={() => void choose(state.code)} disabled={!online}>
            {t('state.error.retry')}
          </button>
        </div>
      )}
    </SettingsCard>
  );
}
