// The page reaches a loopback clinic service only through the host: api_request keeps the session
// cookie to itself, hands back the readable ones, and announces a 401 on a live session.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { invokeHost, launchHost, makeProfile, startDisplay, waitFor } from '../lib/host.mjs';

describe('host transport in the real window', () => {
  let display;
  let profile;
  let host;
  let server;
  // Every request the service saw. The client application in the window makes its own calls too;
  // only /tenant/deny answers 401.
  const seen = [];
  // Holds /tenant/slow until the test lets it answer (401).
  let releaseSlow;
  const slowReleased = new Promise((resolve) => { releaseSlow = resolve; });

  before(async () => {
    server = createServer((request, response) => {
      seen.push({ url: request.url, cookie: request.headers.cookie ?? '', csrf: request.headers['x-csrf-token'] ?? '' });
      if (request.url === '/api/v1/auth/login' || request.url === '/api/v1/auth/login?again') {
        const session = request.url.endsWith('again') ? 'newer-session' : 'secret-session';
        response.setHeader('Set-Cookie', [
          `orvane_session=${session}; Path=/; HttpOnly`,
          'orvane_csrf=csrf-token; Path=/',
        ]);
        response.setHeader('Content-Type', 'application/json');
        response.end('{"userId":"u1"}');
      } else if (request.url === '/api/v1/tenant/slow') {
        slowReleased.then(() => {
          response.statusCode = 401;
          response.end('{"code":"UNAUTHORIZED","message":"signed out"}');
        });
      } else if (request.url === '/api/v1/tenant/deny') {
        response.statusCode = 401;
        response.setHeader('Content-Type', 'application/json');
        response.end('{"code":"UNAUTHORIZED","message":"signed out"}');
      } else {
        response.statusCode = 404;
        response.end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    display = await startDisplay();
    profile = makeProfile();
    host = await launchHost({
      display: display.display,
      profile,
      extra: { N6_DESKTOP_API_ORIGIN: `http://127.0.0.1:${server.address().port}/api` },
    });
  });

  after(async () => {
    await host?.quit();
    await display?.stop();
    profile?.remove();
    server?.close();
  });

  it('returns readable cookies without the session cookie and sends both cookies back', async () => {
    const { driver } = host;
    await waitFor(async () => (await driver.getCurrentUrl()).startsWith('app://localhost/'), { what: 'the app' });
    const login = await invokeHost(driver, 'api_request', {
      request: { method: 'POST', url: '/v1/auth/login', headers: { 'content-type': 'application/json' },
                 bodyText: '{}', bodyIsBase64: false },
    });
    assert.equal(login.ok, true, login.error);
    assert.equal(login.value.status, 200);
    assert.deepEqual(login.value.readableCookies, { orvane_csrf: 'csrf-token' });
    assert.equal(JSON.stringify(login.value).includes('secret-session'), false);
    assert.equal(Buffer.from(login.value.bodyBase64, 'base64').toString(), '{"userId":"u1"}');
    const status = await invokeHost(driver, 'session_status');
    assert.deepEqual(status.value, { hasSession: true, hasCsrf: true, readableCookies: { orvane_csrf: 'csrf-token' } });
  });

  it('clears the session on a 401 and tells the page', async () => {
    const { driver } = host;
    await driver.executeScript(`
      window.__unauthorized = 0;
      window.__N6_HOST__.listen('n6:auth-unauthorized', () => { window.__unauthorized += 1; });`);
    const denied = await invokeHost(driver, 'api_request', {
      request: { method: 'GET', url: '/v1/tenant/deny', headers: {}, bodyIsBase64: false },
    });
    assert.equal(denied.ok, true, denied.error);
    assert.equal(denied.value.status, 401);
    // The application in the window calls the same service meanwhile: find this request by its path.
    const denyCall = seen.findLast((call) => call.url === '/api/v1/tenant/deny');
    assert.ok(denyCall, 'the service saw /tenant/deny');
    assert.match(denyCall.cookie, /orvane_session=secret-session/);
    await waitFor(async () => (await driver.executeScript('return window.__unauthorized')) === 1, {
      what: 'n6:auth-unauthorized in the page',
    });
    const status = await invokeHost(driver, 'session_status');
    assert.equal(status.value.hasSession, false);
  });

  it('a late 401 for an older sign-in leaves the newer one alone, and the page cannot clear it', async () => {
    const { driver } = host;
    const login = (url) => invokeHost(driver, 'api_request', {
      request: { method: 'POST', url, headers: {}, bodyText: '{}', bodyIsBase64: false },
    });
    assert.equal((await login('/v1/auth/login')).ok, true);
    await driver.executeScript(`
      window.__unauthorized = 0;
      window.__N6_HOST__.listen('n6:auth-unauthorized', () => { window.__unauthorized += 1; });
      window.__slow = window.__N6_HOST__.invoke('api_request', {
        request: { method: 'GET', url: '/v1/tenant/slow', headers: {}, bodyIsBase64: false } });`);
    await waitFor(() => seen.some((call) => call.url === '/api/v1/tenant/slow'), { what: 'the slow request' });
    const again = await login('/v1/auth/login?again');
    assert.equal(again.ok, true, again.error);
    releaseSlow();
    const late = await driver.executeAsyncScript('const done = arguments[0]; window.__slow.then(done, (e) => done(String(e)));');
    assert.equal(late.status, 401);
    // The page's clear names the refused epoch: nothing happens to the newer sign-in.
    const stale = await invokeHost(driver, 'session_clear', { sessionEpoch: late.sessionEpoch });
    assert.deepEqual(stale, { ok: true, value: false });
    const status = await invokeHost(driver, 'session_status');
    assert.equal(status.value.hasSession, true);
    assert.equal(await driver.executeScript('return window.__unauthorized'), 0);
    const probe = await invokeHost(driver, 'api_request', {
      request: { method: 'GET', url: '/v1/tenant/probe', headers: {}, bodyIsBase64: false },
    });
    assert.equal(probe.ok, true);
    assert.ok(late.sessionEpoch < probe.value.sessionEpoch, 'the slow request was sent under the older epoch');
    const probeCall = seen.findLast((call) => call.url === '/api/v1/tenant/probe');
    assert.match(probeCall.cookie, /orvane_session=newer-session/);
    assert.doesNotMatch(probeCall.cookie, /secret-session/);
  });

  it('refuses what it will not send with a REQUEST_REFUSED error', async () => {
    const { driver } = host;
    const refused = await invokeHost(driver, 'api_request', {
      request: { method: 'GE T', url: '/v1/x', headers: {}, bodyIsBase64: false },
    });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /REQUEST_REFUSED: unsupported method: GE T/);
  });
});
