import { useEffect, useState } from 'react';
import { useFirstIdle } from '../shell/idleDeferral';

export const AUTH_VIDEO_SOURCE = '/assets/auth/Back.mp4?v=2';
export const AUTH_VIDEO_POSTER = '/assets/auth/Back-poster.webp?v=2';

const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION_QUERY).matches;
}

/**
 * The sign-in view's muted looping background. The still shows until the
 * video actually plays; the video is not even requested for users who prefer
 * reduced motion, nor before the window's first idle moment. A web view that
 * cannot decode it keeps the still.
 */
export function AuthBackgroundVideo() {
  const idle = useFirstIdle();
  const [reducedMotion, setReducedMotion] = useState(prefersReducedMotion);
  const [playing, setPlaying] = useState(false);

  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(REDUCED_MOTION_QUERY);
    const onChange = () => setReducedMotion(query.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);

  const loadVideo = idle && !reducedMotion;
  return (
    <div className="n6-auth-backdrop" aria-hidden="true" data-video-playing={playing && loadVideo ? 'true' : 'false'}>
      <img className="n6-auth-backdrop-still" src={AUTH_VIDEO_POSTER} alt="" />
      {loadVideo && (
        <video
          className="n6-auth-backdrop-video"
          src={AUTH_VIDEO_SOURCE}
          poster={AUTH_VIDEO_POSTER}
          muted
          loop
          autoPlay
          playsInline
          preload="auto"
          onPlaying={() => setPlaying(true)}
          onError={() => setPlaying(false)}
        />
      )}
    </div>
  );
}
