// Signing in with a login key from the demo service in the real launcher window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hostname } from 'node:os';
import { waitFor, findWindows, screenshot, makeUserHome, removeUserHome, activeView, signInWithKey } from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { useHomeAndDemo } from './lib/demo.mjs';

let home;
let demo;
useHomeAndDemo('signin', (made) => ({ home, demo } = made));

test('a login key reaches the dashboard, and the session survives a restart', async () => {
  let session = await WebDriverSession.start(home);
  try {
    await signInWithKey(session, 'zelk_demo_active');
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

test('a session the service has revoked: the next start shows the welcome view with the reason, tokens gone', async () => {
  const own = makeUserHome('signin-revoked');
  try {
    let session = await WebDriverSession.start(own);
    try {
      await signInWithKey(session, 'zelk_demo_suspended');
      await session.waitForText('vpnState', (t) => t !== '—');
    } finally {
      await session.end();
    }
    // Signed out elsewhere: the access tokens answer 401 and the refresh token is refused.
    await demo.control('tokens/expire', { account: 'suspended' });
    await demo.control('tokens/revoke-refresh', { account: 'suspended' });

    session = await WebDriverSession.start(own);
    try {
      await session.waitForText('statusText', (t) => t === 'Сессия истекла, войдите снова');
      assert.equal(await activeView(session), 'view-idle');
      assert.equal(await session.execute('return localStorage.getItem("zvpn_v2_session");'), null);
      assert.equal(await session.execute('return getComputedStyle(document.getElementById("logoutBtn")).display;'), 'none');
    } finally {
      await session.end();
    }
  } finally {
    removeUserHome(own);
  }
});

test('an expired subscription: its past date is labelled «Истекла»', async () => {
  const own = makeUserHome('signin-expired');
  try {
    const session = await WebDriverSession.start(own);
    try {
      await signInWithKey(session, 'zelk_demo_expired');
      await session.waitForText('vpnState', (t) => t === 'Истекла');
      assert.equal(await session.execute('return document.getElementById("vpnExpiryLabel").textContent;'), 'Истекла');
    } finally {
      await session.end();
    }
  } finally {
    removeUserHome(own);
  }
});

test('a code sign-in names this computer to the service: the build\'s platform and the host name', async () => {
  const own = makeUserHome('signin-device');
  try {
    const session = await WebDriverSession.start(own);
    try {
      await waitFor('the welcome view', async () => (await activeView(session)) === 'view-idle');
      await session.execute('document.getElementById("startBtnIdle").click();');
      const device = await waitFor('the code on the service', async () => (await demo.get('/__test/device')).devices.at(-1));
      assert.equal(device.platform, 'LINUX');
      assert.equal(device.deviceName, `Linux Launcher · ${hostname()}`);
    } finally {
      await session.end();
    }
  } finally {
    removeUserHome(own);
  }
});
