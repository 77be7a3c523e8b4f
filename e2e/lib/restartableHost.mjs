// A suite whose host window is started and stopped several times on one profile (a restart, or a
// start in a network namespace of its own), against one demo service.
import { launchHost, makeProfile, startDisplay } from './host.mjs';
import { startDemoService } from './service.mjs';

/**
 * Registers before/after hooks giving the suite a display, the demo service and one profile kept
 * across restarts; `suite.start(ownNetwork)` starts the host (see launchHost) and resolves to its
 * driver, `suite.stop()` ends it. `suite.host` is the running host, `suite.service` the service.
 */
export function useRestartableHostSuite(hooks) {
  const suite = {};
  suite.start = async (ownNetwork = null) => {
    suite.host = await launchHost({ display: suite.display.display, profile: suite.profile, ownNetwork, extra: { N6_DESKTOP_API_ORIGIN: suite.service.apiBase } });
    return suite.host.driver;
  };
  suite.stop = async () => {
    await suite.host?.quit();
    suite.host = undefined;
  };
  hooks.before(async () => {
    suite.display = await startDisplay();
    suite.service = await startDemoService();
    suite.profile = makeProfile();
  });
  hooks.after(async () => {
    await suite.stop();
    await suite.service?.stop();
    await suite.display?.stop();
    suite.profile?.remove();
  });
  return suite;
}
