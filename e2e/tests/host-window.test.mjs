// The real host in a real window: boot surface, navigation guard, CSP nonces, the bridge, single instance.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { By } from 'selenium-webdriver';
import {
  hostProcessesOf,
  invokeHost,
  launchHost,
  makeProfile,
  useHostForSuite,
  readLog,
  screenshot,
  spawnHost,
  stopProcess,
  waitFor,
} from '../lib/host.mjs';

describe('desktop host window', () => {
  const suite = useHostForSuite({ before, after });

  it('shows the boot surface from the embedded assets, styled under the policy', async () => {
    const { driver } = suite.host;
    await waitFor(async () => (await driver.getCurrentUrl()) === 'app://localhost/desktop.html', { what: 'boot page' });
    const surface = await driver.findElement(By.css('[data-testid="desktop-boot-surface"]'));
    assert.equal(await surface.getAttribute('aria-busy'), 'true');
    const html = await driver.findElement(By.css('html'));
    assert.equal(await html.getAttribute('lang'), 'ar');
    assert.equal(await html.getAttribute('dir'), 'rtl');
    // The inline style applied. The application may already have mounted and hidden the surface,
    // so show it again for the measurements and the screenshot.
    const layout = await driver.executeScript(`
      const root = document.documentElement;
      const wasActive = root.classList.contains('n6-dental-app-active');
      const surface = document.getElementById('n6-desktop-boot');
      const hiddenWhileActive = !wasActive || getComputedStyle(surface).display === 'none';
      root.classList.remove('n6-dental-app-active');
      window.__restoreActive = wasActive;
      const logo = surface.querySelector('img');
      return { hiddenWhileActive, position: getComputedStyle(surface).position,
               logo: logo.getBoundingClientRect().width, logoLoaded: logo.complete && logo.naturalWidth > 0 };`);
    assert.deepEqual(layout, { hiddenWhileActive: true, position: 'fixed', logo: 60, logoLoaded: true });
    const file = await screenshot(driver, 'boot-surface');
    console.log(`boot surface screenshot: ${file}`);
    await driver.executeScript(
      "if (window.__restoreActive) document.documentElement.classList.add('n6-dental-app-active');",
    );
    assert.match(readLog(suite.profile), /^\d+ \[info\] \[boot\] N6 Dental Desktop started\n/);
  });

  it('serves each load of the boot page with a fresh nonce in its policy', async () => {
    const { driver } = suite.host;
    const nonceOfThisLoad = () =>
      driver.executeScript('return document.querySelector("style[nonce]") && document.querySelector("style[nonce]").nonce;');
    const first = await nonceOfThisLoad();
    await driver.navigate().refresh();
    await waitFor(async () => (await driver.executeScript('return document.readyState')) === 'complete');
    const second = await nonceOfThisLoad();
    assert.ok(first && second, 'the style element carries a nonce');
    assert.notEqual(first, second);
    assert.doesNotMatch(first, /__N6_/);
  });

  it('keeps the web view on the application origin', async () => {
    const { driver } = suite.host;
    // A page script navigating away is stopped before the foreign page loads.
    await driver.executeScript('window.location.href = "http://127.0.0.1:9/elsewhere";');
    await sleep(500);
    assert.equal(await driver.getCurrentUrl(), 'app://localhost/desktop.html');
    // New windows are refused.
    const opened = await driver.executeScript('return window.open("app://localhost/desktop.html") === null;');
    assert.equal(opened, true);
    // A missing file is a plain 404, and lookups ignore the query.
    const statuses = await driver.executeAsyncScript(`
      const done = arguments[0];
      Promise.all([fetch('/missing.js').then((r) => r.status), fetch('/build.json?v=2').then((r) => r.status),
                   fetch('/patients/42').then((r) => r.status)])
        .then(done, (e) => done(String(e)));`);
    // A client route path reloads as the boot page.
    assert.deepEqual(statuses, [404, 200, 200]);
  });

  it('answers commands through the bridge and refuses unknown ones', async () => {
    const { driver } = suite.host;
    const location = await invokeHost(driver, 'desktop_log_location');
    assert.equal(location.ok, true, location.error);
    assert.equal(location.value.directory, `${suite.profile.dataDir}/logs`);
    assert.equal(location.value.activeFile, `${suite.profile.dataDir}/logs/desktop.log`);
    const unknown = await invokeHost(driver, 'format_disk');
    assert.deepEqual(unknown, { ok: false, error: 'command format_disk not found' });
    const badArgs = await invokeHost(driver, 'desktop_log_write', { level: 'info' });
    assert.equal(badArgs.ok, false);
    assert.match(badArgs.error, /missing field `category`/);
    const written = await invokeHost(driver, 'desktop_log_write', {
      level: 'warn',
      category: 'updater',
      message: 'check failed: orvane_session=abc',
    });
    assert.deepEqual(written, { ok: true, value: null });
    assert.match(readLog(suite.profile), /\[warn\] \[updater\] check failed: \[redacted\]=\[redacted\]\n$/);
    const space = await invokeHost(driver, 'disk_space_for_app_data');
    assert.equal(space.ok, true, space.error);
    assert.ok(space.value.availableBytes > 0 && space.value.availableBytes <= space.value.totalBytes);
    assert.equal(space.value.path, suite.profile.dataDir);
  });

  it('hands a second start over to the running window and exits', async () => {
    const second = spawnHost({ display: suite.display.display, profile: suite.profile, args: ['--invitation', 'tok&en 1'] });
    const { code } = await Promise.race([second.exited, sleep(10000).then(() => ({ code: 'timeout' }))]);
    if (code === 'timeout') await stopProcess(second);
    assert.equal(code, 0, second.output);
    assert.equal(hostProcessesOf(suite.profile).length, 1);
    // The first window opened the invitation it was handed, and still answers.
    await waitFor(async () => (await suite.host.driver.getCurrentUrl()).endsWith('/desktop.html?invitation=tok%26en%201'), {
      what: 'the handed-over invitation',
    });
    assert.equal((await invokeHost(suite.host.driver, 'desktop_log_location')).ok, true);
  });

  it('ends on process:exit by leaving its main loop and tearing down in order', async () => {
    const exiting = makeProfile();
    const own = await launchHost({ display: suite.display.display, profile: exiting });
    try {
      await waitFor(async () => (await own.driver.getCurrentUrl()).startsWith('app://localhost/'), { what: 'the app' });
      // The answer may not make it back before the window goes: don't wait for it. The window may even
      // go before WebDriver answers this call; what counts is how the host ends, checked below.
      await own.driver
        .executeScript("window.__N6_HOST__.invoke('process:exit', { code: 3 }).catch(() => {});")
        .catch(() => undefined);
      await waitFor(() => hostProcessesOf(exiting).length === 0, { what: 'the host to end', timeoutMs: 20000 });
      // The last line is written after the workers, transfers and connections were stopped.
      assert.match(readLog(exiting), /N6 Dental Desktop stopped \(exit code 3\)/);
    } finally {
      await own.quit();
      exiting.remove();
    }
  });
});
