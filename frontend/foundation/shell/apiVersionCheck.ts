/**
 * The API version check as a hook: the shell's banners say so while the
 * service no longer serves this client's API version.
 */
import { useEffect, useRef, useState } from 'react';
import { isApiVersionSupported } from '../session/apiVersion';

/**
 * Runs the check while online with a tenant and a user, again whenever one
 * of them changes; one check at a time (a change during a check runs one
 * more afterwards).
 */
export function useApiVersionSupported(online: boolean, tenantId: string | null, userId: string | null, check = isApiVersionSupported): boolean {
  const [supported, setSupported] = useState(true);
  const running = useRef(false);
  const rerun = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!online || !tenantId || !userId) return;
    if (running.current) {
      rerun.current = true;
      return;
    }
    const run = async () => {
      running.current = true;
      try {
        do {
          rerun.current = false;
          const result = await check();
          if (mounted.current) setSupported(result);
        } while (rerun.current && mounted.current);
      } finally {
        running.current = false;
      }
    };
    void run();
  }, [online, tenantId, userId, check]);

  return supported;
}
