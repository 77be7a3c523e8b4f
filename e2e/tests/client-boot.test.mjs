// The client boots in the real host: hydration through session_status, the application module and
// its Arabic catalogue; a failing hydration leaves the boot surface with the Arabic failure line.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { useHostForSuite, waitFor } from '../lib/host.mjs';

const FAILURE_LINE = 'تعذّر فتح التطبيق. أعد المحاولة.';

describe('client boot', () => {
  const suite = useHostForSuite({ before, after });

  it('hydrates the session, loads the app in Arabic and hides the boot surface', async () => {
    const { driver } = suite.host;
    const state = await waitFor(
      async () => {
        const s = await driver.executeScript(`
          const root = document.documentElement;
          return { active: root.classList.contains('n6-dental-app-active'), lang: root.lang, dir: root.dir,
                   status: document.getElementById('n6-desktop-boot-status').textContent,
                   surface: getComputedStyle(document.getElementById('n6-desktop-boot')).display,
                   mounted: document.getElementById('root').childElementCount > 0 };`);
        return s.active || s.status ? s : null;
      },
      { what: 'the application to mount', timeoutMs: 20000 },
    );
    assert.deepEqual(state, { active: true, lang: 'ar', dir: 'rtl', status: '', surface: 'none', mounted: true });
    // The Arabic catalogue is in use: the visible text is Arabic.
    const text = await driver.executeScript('return document.getElementById("root").innerText;');
    assert.match(text, /[\u0600-\u06FF]/);
  });

  it('shows the Arabic failure line and keeps the boot surface when hydration fails', async () => {
    const { driver } = suite.host;
    const status = await driver.executeAsyncScript(`
      const done = arguments[0];
      // Make the host's answer to session_status fail, then run the boot script again.
      // (The bridge hands each invoke to its relay with window.postMessage; answer this one here.)
      const realPost = window.postMessage.bind(window);
      window.postMessage = (data, origin) =>
        data && data.n6bridge === 'invoke' && JSON.parse(data.message).command === 'session_status'
          ? realPost({ n6bridge: 'reply', id: data.id, ok: false, error: 'TEST_FAILURE' }, origin)
          : realPost(data, origin);
      document.documentElement.classList.remove('n6-dental-app-active');
      document.getElementById('root').replaceChildren();
      const statusLine = document.getElementById('n6-desktop-boot-status');
      statusLine.textContent = '';
      const boot = document.querySelector('script[type="module"][src*="/assets/"]').src;
      import(boot + '?hydration-failure').then(() => {
        const started = Date.now();
        const poll = () => statusLine.textContent || Date.now() - started > 5000
          ? done({ text: statusLine.textContent, role: statusLine.getAttribute('role'),
                   surface: getComputedStyle(document.getElementById('n6-desktop-boot')).display })
          : setTimeout(poll, 50);
        poll();
      }, (error) => done({ error: String(error) }));`);
    assert.deepEqual(status, { text: FAILURE_LINE, role: 'status', surface: 'flex' });
  });
});
