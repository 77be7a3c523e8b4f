// A suite's reference service with the fault proxy in front of it, and the host window pointed at the proxy.
import { startFaultProxy } from '../../tools/fault-proxy/faultProxy.mjs';
import { useHostForSuite } from './host.mjs';
import { startDemoService } from './service.mjs';

/** `proxyOptions(service)` gives the proxy's seed, weights and fault routes; the result has `service`, `proxy` and `host`. */
export function useHostBehindFaultProxy(hooks, { serviceArgs = [], proxyOptions }) {
  const context = {};
  hooks.before(async () => {
    context.service = await startDemoService({ extraArgs: serviceArgs });
    context.proxy = await startFaultProxy({ target: context.service.origin, ...proxyOptions(context.service) });
  });
  const suite = useHostForSuite(hooks, () => ({ extra: { N6_DESKTOP_API_ORIGIN: `${context.proxy.origin}/api` } }));
  hooks.after(async () => {
    await context.proxy?.close();
    await context.service?.stop();
  });
  Object.defineProperty(context, 'host', { get: () => suite.host });
  return context;
}
