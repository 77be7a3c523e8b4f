/** Colours of status badges and the danger variables, by mode and tone. */

export type ThemeMode = 'light' | 'dark';
export type StatusTone = 'success' | 'warning' | 'danger' | 'information' | 'neutral';

export interface StatusColors {
  text: string;
  background: string;
  border: string;
  emphasis: string;
}

export const STATUS_PALETTE: Readonly<Record<ThemeMode, Readonly<Record<StatusTone, StatusColors>>>> = {
  light: {
    success: { text: '#166534', background: '#dcfce7', border: '#86efac', emphasis: '#15803d' },
    warning: { text: '#713f12', background: '#fef3c7', border: '#facc15', emphasis: '#a16207' },
    danger: { text: '#991b1b', background: '#fee2e2', border: '#fca5a5', emphasis: '#dc2626' },
    information: { text: '#1e40af', background: '#dbeafe', border: '#93c5fd', emphasis: '#2563eb' },
    neutral: { text: '#374151', background: '#f3f4f6', border: '#d1d5db', emphasis: '#4b5563' },
  },
  dark: {
    success: { text: '#bbf7d0', background: '#052e16', border: '#16a34a', emphasis: '#4ade80' },
    warning: { text: '#fde68a', background: '#422006', border: '#ca8a04', emphasis: '#facc15' },
    danger: { text: '#fecaca', background: '#450a0a', border: '#ef4444', emphasis: '#f87171' },
    information: { text: '#bfdbfe', background: '#172554', border: '#3b82f6', emphasis: '#60a5fa' },
    neutral: { text: '#e5e7eb', background: '#111827', border: '#4b5563', emphasis: '#9ca3af' },
  },
};

export function statusColors(mode: ThemeMode, tone: StatusTone): StatusColors {
  return STATUS_PALETTE[mode][tone];
}
