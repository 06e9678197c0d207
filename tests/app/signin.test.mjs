// Signing in with a login key from the demo service in the real launcher window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor, findWindows, screenshot } from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { useHomeAndDemo } from './lib/demo.mjs';

let home;
let demo;
useHomeAndDemo('signin', (made) => ({ home, demo } = made));

const activeView = (session) => session.execute('return document.querySelector(".view.active")?.id ?? null;');

test('a login key reaches the dashboard, and the session survives a restart', async () => {
  let session = await WebDriverSession.start(home);
  try {
    await waitFor('the welcome view', async () => (await activeView(session)) === 'view-idle');
    await session.execute('document.getElementById("keyLoginIdleBtn").click();');
    await waitFor('the login view', async () => (await activeView(session)) === 'view-login');
    await session.execute(`const input = document.getElementById("loginKeyInput");
      input.value = "zelk_demo_active"; document.getElementById("loginKeyBtn").click();`);
    await waitFor('the dashboard', async () => (await activeView(session)) === 'view-dashboard');
    await session.waitForText('vpnState', (t) => t !== '—');
    await session.waitForText('vpnRegion', (t) => t !== '—');
    const [id] = await findWindows();
    await screenshot(id, 'signin-dashboard');
  } finally {
    await session.end();
  }

  session = await WebDriverSession.start(home);
  try {
    await waitFor('the restored dashboard', async () => (await activeView(session)) === 'view-dashboard');
  } finally {
    await session.end();
  }
});
