import { useMarkAppActive } from '../app/appActiveMarker';
import { brandImages } from '../theme/brandImages';
import '../auth/authScreens.css';

/** The brand mark over an indeterminate progress bar; needs no catalogue. */
export function BrandProgress({ testId }: { testId: string }) {
  useMarkAppActive();
  return (
    <div className="n6-brand-progress" data-testid={testId} role="status" aria-busy="true">
      <img src={brandImages('light').mark} alt="" width={60} height={60} />
      <div className="n6-progress" aria-hidden="true" />
    </div>
  );
}
