// The main view keeps its page: outward navigations go to the desktop's applications, the rest is
// dropped; the view's profile and the log are the user's alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { makeUserHome, removeUserHome, waitFor, sleep, logPath, installRecordingHandlers } from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';

let home;
before(() => (home = makeUserHome('navigation')));
after(() => removeUserHome(home));

test('location, meta refresh, form POST, link and middle clicks leave the view on its page; outward ones reach the opener', async () => {
  const received = installRecordingHandlers(home, ['https', 'http', 'mailto', 'foo', 'file']);
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
    await session.execute('window.__marker = "still here";');
    const attempts = [
      ['location', 'location.href = "https://example.com/location";'],
      ['meta refresh', `const m = document.createElement('meta'); m.httpEquiv = 'refresh';
        m.content = '0;url=https://example.com/refresh'; document.head.appendChild(m);`],
      ['form POST', `const f = document.createElement('form'); f.method = 'post';
        f.action = 'https://example.com/form'; document.body.appendChild(f); f.submit();`],
      ['link click', `const a = document.createElement('a'); a.href = 'mailto:help@example.com?attach=/etc/passwd';
        a.textContent = 'x'; document.body.appendChild(a); a.click();`],
      ['unknown scheme', 'location.href = "foo://bar";'],
      ['local file', 'location.href = "file:///etc/passwd";'],
      ['address with a line feed', 'location.href = "http://x/%0Afile:///etc/passwd";'],
    ];
    for (const [what, script] of attempts) {
      await session.execute(script);
      await sleep(700);
      assert.equal(await session.execute('return location.href;'), 'zelvo://localhost/index.html', what);
      assert.equal(await session.execute('return window.__marker;'), 'still here', what);
    }
    // Real pointer clicks on a link in the page: the primary button and the middle one.
    await session.execute(`const a = document.createElement('a'); a.id = 'zelvo-test-link';
      a.href = 'https://example.com/clicked'; a.textContent = 'a link to click';
      a.style = 'position:fixed;left:20px;top:20px;z-index:99999;font-size:30px;background:#fff';
      document.body.appendChild(a);`);
    const link = await session.command('POST', '/element', { using: 'css selector', value: '#zelvo-test-link' });
    const element = Object.values(link)[0];
    for (const button of [0, 1]) {
      await session.command('POST', '/actions', {
        actions: [{ type: 'pointer', id: `mouse${button}`, parameters: { pointerType: 'mouse' }, actions: [
          { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': element }, x: 0, y: 0 },
          { type: 'pointerDown', button }, { type: 'pointerUp', button }] }],
      });
      await session.command('DELETE', '/actions');
      await sleep(700);
      assert.equal(await session.execute('return location.href;'), 'zelvo://localhost/index.html', `button ${button}`);
      assert.equal(await session.execute('return window.__marker;'), 'still here', `button ${button}`);
    }
    const expected = ['https://example.com/location', 'https://example.com/refresh', 'https://example.com/form',
      'mailto:help@example.com', 'http://x/%0Afile:///etc/passwd', 'https://example.com/clicked',
      'https://example.com/clicked'];
    await waitFor('the handler', () => (received().length >= expected.length ? true : null));
    await sleep(1000);
    assert.deepEqual(received().sort(), expected.sort());
    // The bridge still answers on the page that stayed.
    assert.equal((await session.invoke('get_minimize_to_tray')).value, true);
  } finally {
    await session.end();
  }
});

test('the web view profile and the log are private to the user', async () => {
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
    await session.execute('localStorage.setItem("zelvo-test", "session token");');
    const mode = (path) => statSync(path).mode & 0o777;
    assert.equal(mode(join(home.XDG_DATA_HOME, 'vov.oduzizev.iviroduz')), 0o700);
    assert.equal(mode(join(home.XDG_DATA_HOME, 'Zelvo VPN')), 0o700);
    assert.equal(mode(logPath(home)), 0o600);
  } finally {
    await session.end();
  }
});
