/** The new employee (or the new sign-in code): the code as two groups of four digits, "Copy code" and "Done". */
import { Copy } from 'lucide-react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import type { InvitedMember } from '../../../foundation/permissions/roleRecords';
import { copyableActivationCode, formatActivationCode } from '../activationCode';
import { ReadOnlyRow, type ReportStatus } from '../settingsParts';

export interface TeamResult {
  titleKey: MessageKey;
  statusKey?: MessageKey;
  member: InvitedMember;
}

/** Copies the code without white space; false when the clipboard refused. */
export async function copyCode(code: string, clipboard: Pick<Clipboard, 'writeText'> | undefined = navigator.clipboard): Promise<boolean> {
  try {
    if (!clipboard) return false;
    await clipboard.writeText(copyableActivationCode(code));
    return true;
  } catch {
    return false;
  }
}

export function EmployeeResult({ result, report, onDone }: { result: TeamResult; report: ReportStatus; onDone: () => void }) {
  const t = useTranslate();
  const code = result.member.activationCode;
  const copy = async (text: string) => {
    const copied = await copyCode(text);
    report(copied ? { key: 'dental.settings.team.result.copied', tone: 'success' } : { key: 'settings.error', tone: 'error' });
  };
  return (
    <section className="n6-settings-card n6-settings-result" aria-labelledby="n6-employee-result-title" data-testid="employee-result">
      <h3 id="n6-employee-result-title">{t(result.titleKey)}</h3>
      {result.statusKey && <p className="n6-settings-status n6-settings-status-success">{t(result.statusKey)}</p>}
      <p className="n6-settings-result-name">
        <bdi>{result.member.name}</bdi>
      </p>
      {code ? (
        <>
          <p className="n6-settings-label">{t('app.activationCodeLabel')}</p>
          <p className="n6-code" dir="ltr" data-testid="employee-result-code">
            {formatActivationCode(code)}
          </p>
          <dl className="n6-settings-rows">
            <ReadOnlyRow label={t('dental.settings.team.result.signIn')} value={t('dental.settings.team.result.permanent')} />
          </dl>
        </>
      ) : (
        <p className="n6-settings-muted">{t('dental.settings.team.result.existingAccount')}</p>
      )}
      <div className="n6-settings-actions">
        {code && (
          <button type="button" className="n6-button n6-button-secondary" onClick={() => void copy(formatActivationCode(code))} data-testid="employee-result-copy">
            <Copy size={16} aria-hidden="true" />
            {t('dental.settings.team.result.copy')}
          </button>
        )}
        <button type="button" className="n6-button n6-button-primary" onClick={onDone} data-testid="employee-result-done">
          {t('dental.settings.team.result.done')}
        </button>
      </div>
    </section>
  );
}
