'use strict';
// The demo's own page: pending login codes with a Confirm button (what the bot does on
// "/login CODE"), and the demo accounts with their login keys.

function esc(v) {
  return String(v ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

function renderHome({ origin, pending, accounts, notice }) {
  const options = accounts.map((a) => `<option value="${esc(a.id)}">${esc(a.id)} (${esc(a.state)})</option>`).join('');
  const codes = pending.length === 0
    ? '<p class="muted">No login codes are waiting. Press «Войти через Telegram» in the launcher, then reload this page.</p>'
    : `<table><tr><th>Code</th><th>Device</th><th>Confirm as</th><th></th></tr>${pending.map((d) => `
<tr><td class="code">${esc(d.code)}</td><td>${esc(d.deviceName || '—')} (${esc(d.platform)})</td>
<td><form method="post" action="/confirm" id="f-${esc(d.code)}"><input type="hidden" name="code" value="${esc(d.code)}">
<select name="account">${options}</select></form></td>
<td><button type="submit" form="f-${esc(d.code)}">Confirm</button></td></tr>`).join('')}</table>`;
  const keys = accounts.map((a) => `<tr><td>${esc(a.id)}</td><td>${esc(a.state)}</td><td>${esc(a.displayName || `TG ${a.telegramId}`)}</td><td class="code">${esc(a.loginKey)}</td></tr>`).join('');
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Zelvo demo service</title>
<style>
body{font:15px/1.5 system-ui,sans-serif;margin:2rem auto;max-width:52rem;padding:0 1rem;color:#1b1f24}
h1{font-size:1.4rem}h2{font-size:1.1rem;margin-top:2rem}.muted{color:#667}
table{border-collapse:collapse;width:100%}td,th{text-align:left;padding:.35rem .6rem;border-bottom:1px solid #dde}
.code{font-family:ui-monospace,monospace;font-weight:600}.notice{background:#eef7ee;border:1px solid #9c9;padding:.5rem .8rem}
.warn{background:#fff6e0;border:1px solid #e0c060;padding:.5rem .8rem}button{padding:.3rem .9rem}
</style></head><body>
<h1>Zelvo demo service</h1>
<p class="warn">TEST ONLY. A local stand-in for the Zelvo VPN service at ${esc(origin)}: fake accounts, test certificates, keys shown in the clear.</p>
${notice ? `<p class="notice">${esc(notice)}</p>` : ''}
<h2>Login codes waiting for the bot</h2>
${codes}
<p><a href="/">Reload</a></p>
<h2>Accounts and login keys</h2>
<table><tr><th>Account</th><th>State</th><th>Name</th><th>Login key</th></tr>${keys}</table>
</body></html>
`;
}

module.exports = { renderHome, esc };
