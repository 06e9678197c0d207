// Reaching the service when its first origin drops every connection: time from «Войти» (a login
// key) to the dashboard with its status, on a new user's first attempt and again after a restart
// (signed out and in, the second origin remembered); and a restart's restored dashboard. Drives the
// real window of a test build (demo trust, a mirror) against the demo service, as the program tests do.
//   ZELVO_BUILD_DIR=build-test node bench/origin_failover.mjs [ROUNDS]
// Run by origin_failover.sh under Xvfb and a session bus of its own.
import { makeUserHome, removeUserHome, activeView, waitFor } from '../tests/app/lib/harness.mjs';
import { WebDriverSession } from '../tests/app/lib/webdriver.mjs';
import { startDemo } from '../tests/app/lib/demo.mjs';

const rounds = Number(process.argv[2] ?? 5);
const KEY = 'zelk_demo_active';

// From the login view's «Войти» to the dashboard whose status has loaded, in ms.
async function signInTimed(session) {
  await waitFor('the welcome view', async () => (await activeView(session)) === 'view-idle', 30000, 20);
  await session.execute('document.getElementById("keyLoginIdleBtn").click();');
  await waitFor('the login view', async () => (await activeView(session)) === 'view-login', 30000, 20);
  await session.execute('document.getElementById("loginKeyInput").value = arguments[0];', [KEY]);
  const started = performance.now();
  await session.execute('document.getElementById("loginKeyBtn").click();');
  await dashboardLoaded(session);
  return performance.now() - started;
}

const dashboardLoaded = (session) => waitFor('the dashboard with its status', async () =>
  (await activeView(session)) === 'view-dashboard' &&
  (await session.execute('return document.getElementById("vpnState").textContent;')) !== '—', 60000, 20);

const demo = await startDemo();
const rows = { first: [], again: [], restored: [] };
try {
  await demo.setOrigin(0, 'drop');
  for (let round = 0; round < rounds; round++) {
    const home = makeUserHome('bench-failover');
    try {
      let session = await WebDriverSession.start(home);
      try {
        rows.first.push(await signInTimed(session));
      } finally {
        await session.end();
      }
      const restartedAt = performance.now();
      session = await WebDriverSession.start(home);
      try {
        await dashboardLoaded(session);
        rows.restored.push(performance.now() - restartedAt);
        await session.execute('document.getElementById("logoutBtn").click();');
        rows.again.push(await signInTimed(session));
      } finally {
        await session.end();
      }
    } finally {
      removeUserHome(home);
    }
  }
} finally {
  await demo.setOrigin(0, 'answer').catch(() => {});
  await demo.stop();
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const s = (v) => (v / 1000).toFixed(2);
  return `${s(sorted[0])} / ${s(sorted[Math.floor(sorted.length / 2)])} / ${s(sorted.at(-1))}`;
};
console.log(`first origin dropping every connection, ${rounds} rounds; seconds, min / median / max`);
console.log(`  «Войти» → dashboard, first attempt (goal ≤ 8 s)          ${stats(rows.first)}`);
console.log(`  «Войти» → dashboard, after a restart (goal ≤ 2 s)        ${stats(rows.again)}`);
console.log(`  restart → restored dashboard (start-up and WebDriver)    ${stats(rows.restored)}`);
