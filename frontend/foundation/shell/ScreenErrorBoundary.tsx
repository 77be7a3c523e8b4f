import { Component, type ReactNode } from 'react';
import { useTranslate } from '../i18n/LocaleContext';

/** Contains a screen that throws; navigation keeps working and retry renders the screen again. */
export class ScreenErrorBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return <ScreenError onRetry={() => this.setState({ failed: false })} />;
  }
}

function ScreenError({ onRetry }: { onRetry: () => void }) {
  const t = useTranslate();
  return (
    <section className="n6-screen-state" role="alert" data-testid="screen-error">
      <h2>{t('state.error.title')}</h2>
      <p>{t('screen.loadFailed.message')}</p>
      <button className="n6-button n6-button-secondary" type="button" onClick={onRetry}>
        {t('state.error.retry')}
      </button>
    </section>
  );
}
