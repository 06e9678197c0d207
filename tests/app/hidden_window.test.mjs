// The window closed to the tray: memory is given back while it is hidden, but the page stays fully
// alive (its timers fire, its requests run) and showing it again gives the same view at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import {
  makeUserHome, removeUserHome, startApp, waitFor, waitForWindow, windowGeometry, requestClose, screenshot, sleep,
  distinctColours, startDesktopServices, activeView, signInWithKey,
} from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { startDemo } from './lib/demo.mjs';

const run = promisify(execFile);

let home;
let demo;
// A panel that shows tray icons: closing then hides the window behind its icon.
let desktopServices;
before(async () => {
  home = makeUserHome('hidden');
  demo = await startDemo();
  desktopServices = await startDesktopServices('--tray-host');
});
after(async () => {
  await desktopServices?.stop();
  await demo?.stop();
  removeUserHome(home);
});

// Pixels that differ between two screenshots of the same window, outside `skip` (a rectangle of
// the view that animates by itself: x, y, width, height). A page drawn again after hiding may
// round an anti-aliased edge one step the other way: that much is the same picture.
async function differingPixels(a, b, skip) {
  const masked = [];
  for (const path of [a, b]) {
    const out = path.replace(/\.png$/, '-masked.png');
    await run('convert', [path, '-fill', 'black', '-draw',
      `rectangle ${skip.x},${skip.y} ${skip.x + skip.width},${skip.y + skip.height}`, out]);
    masked.push(out);
  }
  const { stderr } = await run('compare', ['-metric', 'AE', '-fuzz', '2%', ...masked, 'null:']).catch((e) => e);
  return Number(String(stderr).trim().split(/\s/)[0]);
}

// The WebKit web process serving the page: the same one before and after means it never restarted.
async function webProcessOf(pid) {
  const { stdout } = await run('pgrep', ['-P', String(pid), '-x', 'WebKitWebProces']).catch(() => ({ stdout: '' }));
  return stdout.trim();
}

test('hidden in the tray the page keeps running; shown again it is the same view at once', async () => {
  const session = await WebDriverSession.start(home);
  try {
    // A signed-in dashboard, the state the launcher spends its hidden life in.
    await signInWithKey(session, 'zelk_demo_active');
    await session.waitForText('vpnState', (t) => t !== '—');
    await session.waitForText('vpnRegion', (t) => t !== '—');
    // Page state a reload would lose, a timer and a request loop the page runs for itself; no focus,
    // so no caret blinks between the screenshots.
    await session.execute(`window.__marker = "still here";
      document.activeElement?.blur();
      window.__ticks = [];
      setInterval(() => window.__ticks.push(Date.now()), 250);
      window.__answers = [];
      (async function ask() {
        try {
          const r = await fetch(__zelvoTest.API_BASE + "/api/v1/health/live", { cache: "no-store" });
          window.__answers.push([Date.now(), r.status]);
        } catch (e) {
          window.__answers.push([Date.now(), String(e)]);
        }
        setTimeout(ask, 500);
      })();`);
    const id = await waitForWindow();
    await sleep(1500);  // the dashboard's last paint settled
    const before = await screenshot(id, 'hidden-before');
    // The status line's dot pulses for as long as the view is up: its square, with the pulse's ring.
    const pulse = await session.execute(`const r = document.querySelector(".status-dot").getBoundingClientRect();
      return { x: Math.floor(r.x) - 16, y: Math.floor(r.y) - 16, width: Math.ceil(r.width) + 32,
               height: Math.ceil(r.height) + 32 };`);
    const webProcess = await webProcessOf(await appPid(id));

    await requestClose(id);
    await waitFor('the window to hide', async () => (await windowGeometry(id)).mapState !== 'IsViewable');
    const hiddenAt = await session.execute('return Date.now();');
    // Longer than the release after hiding and WebKit's own clean-up of a page out of sight.
    await sleep(14000);
    const { ticks, answers, now } = await session.execute(
      'return { ticks: window.__ticks, answers: window.__answers, now: Date.now() };');
    const hiddenTicks = ticks.filter((t) => t > hiddenAt);
    const hiddenAnswers = answers.filter(([t]) => t > hiddenAt);
    assert.ok(hiddenTicks.length >= 10, `timers fired while hidden: ${hiddenTicks.length}`);
    assert.ok(now - hiddenTicks.at(-1) < 2000, 'and still fire at the end');
    assert.ok(hiddenAnswers.length >= 5, `requests ran while hidden: ${JSON.stringify(hiddenAnswers)}`);
    assert.ok(hiddenAnswers.every(([, status]) => status === 200), JSON.stringify(hiddenAnswers));

    // Shown again the way a second launch (or the tray) does it.
    const second = startApp(home);
    assert.equal(await second.exited, 0);
    await waitFor('the window to return', async () => (await windowGeometry(id)).mapState === 'IsViewable', 20000, 20);
    const after = await screenshot(id, 'hidden-after');
    assert.ok(await distinctColours(after) > 50, 'the first picture after showing is the page, not a blank window');
    assert.equal(await differingPixels(before, after, pulse), 0, 'the same view as before hiding');
    assert.equal(await activeView(session), 'view-dashboard');
    assert.equal(await session.execute('return window.__marker;'), 'still here', 'no reload');
    assert.equal(await webProcessOf(await appPid(id)), webProcess, 'the same web process');
  } finally {
    await session.end();
  }
});

async function appPid(id) {
  const { stdout } = await run('xdotool', ['getwindowpid', id]);
  return stdout.trim();
}
