/**
 * "Record doctor payment": the doctor's name and what remains payable, the
 * amount (what remains, not below 0), the date (today), the method and a note.
 * A payment above what remains is refused here, by the offline writer and by
 * the service, each with its own message.
 */
import { useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { failureMessageKey } from '../../../foundation/query/failureText';
import { Sheet } from '../../../foundation/ui/Sheet';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import type { ClinicMoney } from '../../shared/money/clinicMoney';
import { currencyFractionDigits, normalizeMoneyCurrency } from '../../shared/money/currencies';
import { limitDentalMoneyInput, moneyInputMaxLength, moneyMajorToMinor, moneyMinorToMajor } from '../../shared/money/moneyInput';
import { FormError } from '../../shared/screens/FormError';
import type { DentalDoctorFinancialSummary } from '../data/doctorRecords';
import { canChangeDoctors, recordDoctorPayment } from '../data/doctorData';

export const PAYMENT_METHODS = ['none', 'cash', 'card', 'bank_transfer', 'check', 'other'] as const;
type PaymentMethod = (typeof PAYMENT_METHODS)[number];

const PAYMENT_FAILURES: Readonly<Record<string, MessageKey>> = { DENTAL_DOCTOR_OVERPAYMENT: 'dental.doctor.payment.tooMuch' };

function today(): string {
  const now = new Date();
  return `${String(now.getFullYear()).padStart(4, '0')}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
}

/** The chosen day at local noon, as the service stores payment times. */
export function paidAtOf(date: string): string {
  const [year = 1970, month = 1, day = 1] = date.split('-').map(Number);
  return new Date(year, month - 1, day, 12, 0, 0).toISOString();
}

interface PaymentDialogProps {
  access: ClinicDataAccess;
  partyId: string;
  doctorName: string;
  summary: DentalDoctorFinancialSummary;
  money: ClinicMoney;
  onClose: () => void;
  onRecorded: () => void;
}

export function DoctorPaymentDialog({ access, partyId, doctorName, summary, money, onClose, onRecorded }: PaymentDialogProps) {
  const t = useTranslate();
  const currency = normalizeMoneyCurrency(summary.currency);
  const remaining = Math.max(0, summary.remainingPayableMinor);
  const [amount, setAmount] = useState(() => moneyMinorToMajor(remaining, currency));
  const [date, setDate] = useState(today);
  const [method, setMethod] = useState<PaymentMethod>('cash');
  const [note, setNote] = useState('');
  const [failure, setFailure] = useState<MessageKey | null>(null);
  const [saving, setSaving] = useState(false);
  const amountMinor = moneyMajorToMinor(amount, currency) ?? 0;
  const tooMuch = amountMinor > remaining;
  const allowed = canChangeDoctors(access) && amountMinor > 0 && !tooMuch && remaining > 0;
  const digits = currencyFractionDigits(currency);

  const save = async () => {
    if (!allowed) return;
    setSaving(true);
    setFailure(null);
    try {
      const trimmed = note.trim();
      await recordDoctorPayment(access, partyId, { amountMinor, currency, paidAt: paidAtOf(date), paymentMethod: method === 'none' ? null : method, note: trimmed === '' ? null : trimmed }, money);
      onRecorded();
    } catch (error) {
      setFailure(failureMessageKey(error, 'dental.doctor.payment.failed', PAYMENT_FAILURES));
      setSaving(false);
    }
  };

  return (
    <Sheet title={t('dental.doctor.payment.title')} onClose={saving ? () => undefined : onClose} testId="doctor-payment-dialog">
      <form
        className="n6-dental-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <p className="n6-doctor-payment-head">
          <strong>{doctorName}</strong>
          <span data-testid="doctor-payment-remaining">
            {t('dental.doctor.payment.remaining')}: {money.format(summary.remainingPayableMinor, currency)}
          </span>
        </p>
        <div className="n6-dental-form-row">
          <label className="n6-dental-field">
            <span>{t('dental.doctor.payment.amount')}</span>
            <input
              className={tooMuch ? 'n6-input n6-dental-input-invalid' : 'n6-input'}
              inputMode="decimal"
              dir="ltr"
              maxLength={moneyInputMaxLength(digits)}
              value={amount}
              autoFocus
              data-testid="doctor-payment-amount"
              onChange={(event) => setAmount(limitDentalMoneyInput(event.target.value, digits))}
            />
            {tooMuch ? (
              <span className="n6-dental-field-error" data-testid="doctor-payment-too-much">
                {t('dental.doctor.payment.tooMuch')}
              </span>
            ) : null}
          </label>
          <label className="n6-dental-field">
            <span>{t('dental.doctor.payment.date')}</span>
            <input className="n6-input" type="date" value={date} data-testid="doctor-payment-date" onChange={(event) => setDate(event.target.value || today())} />
          </label>
        </div>
        <label className="n6-dental-field">
          <span>{t('dental.doctor.payment.method')}</span>
          <select className="n6-input" value={method} data-testid="doctor-payment-method" onChange={(event) => setMethod(event.target.value as PaymentMethod)}>
            {PAYMENT_METHODS.map((entry) => (
              <option key={entry} value={entry}>
                {t(`dental.doctor.payment.method.${entry}`)}
              </option>
            ))}
          </select>
        </label>
        <label className="n6-dental-field">
          <span>{t('dental.doctor.payment.note')}</span>
          <textarea className="n6-input n6-dental-textarea" maxLength={2000} value={note} data-testid="doctor-payment-note" onChange={(event) => setNote(event.target.value)} />
        </label>
        <FormError message={failure} testId="doctor-payment-error" />
        <div className="n6-dental-actions">
          <button type="button" className="n6-button n6-button-secondary" onClick={onClose} disabled={saving}>
            {t('dental.doctor.cancel')}
          </button>
          <button type="submit" className="n6-button n6-button-primary" disabled={saving || !allowed} data-testid="doctor-payment-save">
            {saving ? t('dental.doctor.saving') : t('dental.doctor.payment.submit')}
          </button>
        </div>
      </form>
    </Sheet>
  );
}
