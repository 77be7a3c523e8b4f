import type { AriaRole } from 'react';
import { useMarkAppActive } from '../app/appActiveMarker';
import { brandImages } from '../theme/brandImages';
import { dentalSkeletonKind, type DentalSkeletonKind } from './dentalPaths';
import './dentalBootFrame.css';

/** Content skeleton of each dental screen: block rows, each a list of block widths in percent. */
const CONTENT_SKELETONS: Readonly<Record<DentalSkeletonKind, readonly (readonly number[])[]>> = {
  dashboard: [[24, 24, 24, 24], [64, 34], [64, 34]],
  appointments: [[30, 20], [100], [100], [100]],
  materials: [[40, 18], [100], [100], [100], [100]],
  'material-detail': [[50], [48, 48], [100]],
  doctors: [[40, 18], [100], [100], [100], [100]],
  'doctor-detail': [[50], [32, 32, 32], [100]],
  patients: [[40, 18], [100], [100], [100], [100], [100]],
  'patient-detail': [[50], [100], [48, 48], [100]],
  expenses: [[30, 20], [24, 24, 24, 24], [100], [100]],
  reports: [[30], [48, 48], [100]],
  settings: [[30], [32, 32, 32], [32, 32, 32]],
  generic: [[40], [100], [100]],
};

const NAV_PLACEHOLDERS = 7;

/** A skeleton of the dental shell for the path, shown while the workspace or its catalogue loads. */
export function DentalBootFrame({ path, testId, role }: { path: string; testId: string; role?: AriaRole }) {
  useMarkAppActive();
  const kind = dentalSkeletonKind(path);
  return (
    <div className="n6-boot-frame" data-testid={testId} data-dental-boot={kind} role={role} aria-busy="true">
      <aside className="n6-boot-frame-sidebar">
        <img src={brandImages('light').mark} alt="" width={32} height={32} />
        {Array.from({ length: NAV_PLACEHOLDERS }, (_, index) => (
          <span key={index} className="n6-skeleton n6-boot-frame-nav" />
        ))}
      </aside>
      <div className="n6-boot-frame-body">
        <header className="n6-boot-frame-topbar">
          <span className="n6-skeleton n6-boot-frame-pill" />
          <span className="n6-skeleton n6-boot-frame-pill" />
        </header>
        <div className="n6-boot-frame-content">
          {CONTENT_SKELETONS[kind].map((row, rowIndex) => (
            <div key={rowIndex} className="n6-boot-frame-row">
              {row.map((width, index) => (
                <span key={index} className="n6-skeleton n6-boot-frame-block" style={{ width: `${width}%` }} />
              ))}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
