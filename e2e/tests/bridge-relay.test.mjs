// The bridge's relay (the script of the host's own script world) decides which messages reach the
// host: only those whose sending frame is the window itself on the application origin. Run here on
// a small stand-in window, straight from the host's source, since no page of ours may run a frame
// of another origin.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import vm from 'node:vm';
import { repoRoot } from '../lib/host.mjs';

function scriptNamed(name) {
  const header = readFileSync(path.join(repoRoot, 'host/platform/linux/bridge_script.h'), 'utf8');
  const match = header.match(new RegExp(`${name} = R"JS\\(([\\s\\S]*?)\\)JS"`));
  assert.ok(match, `${name} in bridge_script.h`);
  return match[1];
}

function relayWindow() {
  const listeners = [];
  const posted = [];
  const sentToHost = [];
  const window = {
    addEventListener: (type, listener) => type === 'message' && listeners.push(listener),
    postMessage: (data, origin) => posted.push({ data, origin }),
    webkit: { messageHandlers: { n6host: { postMessage: (text) => (sentToHost.push(text), Promise.resolve('"ok"')) } } },
  };
  vm.runInNewContext(scriptNamed('kBridgeRelayScript'), { window });
  const deliver = (event) => listeners.forEach((listener) => listener(event));
  return { window, posted, sentToHost, deliver };
}

describe('bridge relay', () => {
  const invoke = { n6bridge: 'invoke', id: 7, message: JSON.stringify({ command: 'session_clear', args: {} }) };

  it('forwards the window\'s own messages on the application origin and posts the reply back', async () => {
    const relay = relayWindow();
    relay.deliver({ data: invoke, source: relay.window, origin: 'app://localhost' });
    assert.deepEqual(relay.sentToHost, [invoke.message]);
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(JSON.parse(JSON.stringify(relay.posted)), [{ data: { n6bridge: 'reply', id: 7, ok: true, value: '"ok"' }, origin: 'app://localhost' }]);
  });

  it('refuses other senders and answers them, never the host', () => {
    const cases = [
      ['a frame of another origin', 'https://evil.example', true],
      ['an opaque (sandboxed) frame', 'null', true],
      ['a frame on the application origin', 'app://localhost', true],
      ['this window, but another origin reported', 'https://evil.example', false],
    ];
    for (const [what, origin, fromFrame] of cases) {
      const relay = relayWindow();
      const frameAnswers = [];
      const frame = { postMessage: (data) => frameAnswers.push(data) };
      relay.deliver({ data: invoke, source: fromFrame ? frame : relay.window, origin });
      assert.deepEqual(relay.sentToHost, [], what);
      if (fromFrame) {
        assert.equal(frameAnswers.length, 1, what);
        assert.equal(frameAnswers[0].ok, false, what);
        assert.match(frameAnswers[0].error, /not the application origin/, what);
      }
    }
  });

  it('ignores replies and messages that are not invokes', () => {
    const relay = relayWindow();
    for (const data of [null, 'text', { n6bridge: 'reply', id: 1 }, { n6bridge: 'invoke', id: 2, message: {} }]) {
      relay.deliver({ data, source: relay.window, origin: 'app://localhost' });
    }
    assert.deepEqual(relay.sentToHost, []);
    assert.deepEqual(relay.posted, []);
  });
});
