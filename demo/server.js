#!/usr/bin/env node
'use strict';
// Starts the demo service: node demo/server.js [--port 8443] [--quiet] ... (see --help).

const readline = require('node:readline');
const { parseArgs } = require('node:util');
const { DemoService, STATES } = require('./service');

const USAGE = `usage: node demo/server.js [options]
  --port N               port on 127.0.0.1 (default 8443; 0 picks a free one)
  --mirror-port N        a second origin of the same service on this port (repeatable)
  --quiet                no line per request
  --no-prompt            do not read commands from the terminal (the default when stdin is not a terminal)
  --access-ttl S         access token lifetime in seconds (default 900)
  --device-code-ttl S    login code lifetime in seconds (default 600)
  --refresh-grace S      how long a just-rotated refresh token still answers its successor pair (default 10)
  --release-version V    version of the offered release (default 5.0.1)
  --allow-origin O       another origin allowed to call the API (repeatable)`;

function fail(msg) {
  process.stderr.write(`${msg}\n${USAGE}\n`);
  process.exit(2);
}

function seconds(text, name) {
  if (text === undefined) return undefined;
  const n = Number(text);
  if (!Number.isFinite(n) || n < 0) fail(`${name} must be a number of seconds`);
  return n * 1000;
}

let args;
try {
  args = parseArgs({
    options: {
      port: { type: 'string', default: '8443' },
      'mirror-port': { type: 'string', multiple: true, default: [] },
      quiet: { type: 'boolean', default: false },
      'no-prompt': { type: 'boolean', default: false },
      'access-ttl': { type: 'string' },
      'device-code-ttl': { type: 'string' },
      'refresh-grace': { type: 'string' },
      'release-version': { type: 'string' },
      'allow-origin': { type: 'string', multiple: true, default: [] },
      help: { type: 'boolean', short: 'h', default: false },
    },
  }).values;
} catch (err) {
  fail(err.message);
}
if (args.help) {
  process.stdout.write(`${USAGE}\n`);
  process.exit(0);
}
const port = Number(args.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail('--port must be 0 to 65535');
const mirrorPorts = args['mirror-port'].map(Number);
if (!mirrorPorts.every((p) => Number.isInteger(p) && p >= 0 && p <= 65535)) fail('--mirror-port must be 0 to 65535');

const interactive = process.stdin.isTTY && !args['no-prompt'];
let rl = null;
let inCommand = false;
// Prints a line; lines that arrive while the prompt waits are put above it.
const say = (line) => {
  const redraw = rl && !inCommand;
  if (redraw) {
    readline.clearLine(process.stdout, 0);
    readline.cursorTo(process.stdout, 0);
  }
  process.stdout.write(`${line}\n`);
  if (redraw) rl.prompt(true);
};

const config = {};
for (const [opt, key] of [['access-ttl', 'accessTtlMs'], ['device-code-ttl', 'deviceCodeTtlMs'], ['refresh-grace', 'refreshGraceMs']]) {
  const v = seconds(args[opt], `--${opt}`);
  if (v !== undefined) config[key] = v;
}

const service = new DemoService({
  log: args.quiet ? () => {} : say,
  config,
  extraOrigins: args['allow-origin'],
  releaseVersion: args['release-version'],
});

function keyTable() {
  return [...service.store.accounts.values()]
    .map((a) => `  ${a.id.padEnd(14)} ${a.state.padEnd(13)} ${a.loginKey}`).join('\n');
}

const HELP = `commands:
  CODE | /login CODE [ACCOUNT]   confirm a login code, as the bot would (default account: active)
  codes                          list the codes waiting for confirmation
  keys                           list the accounts and their login keys
  state ACCOUNT STATE            set an account's subscription state (${STATES.join(', ')})
  expire ACCOUNT                 make the account's access tokens answer 401
  reset                          back to the initial accounts and release
  quit                           stop the demo service`;

function confirm(code, account) {
  const { device, account: a } = service.store.confirmDevice(code, account);
  say(`code ${device.code} confirmed for account "${a.id}"; the launcher signs in at its next poll`);
}

function command(line) {
  inCommand = true;
  try {
    runCommand(line);
  } finally {
    inCommand = false;
  }
}

function runCommand(line) {
  const words = line.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return;
  const [cmd, ...rest] = words;
  try {
    switch (cmd.toLowerCase()) {
      case 'help': case '?': return say(HELP);
      case 'codes': {
        const list = service.store.pendingDevices();
        return say(list.length ? list.map((d) => `  ${d.code}  ${d.deviceName || ''} (${d.platform})`).join('\n') : '  no codes waiting');
      }
      case 'keys': return say(keyTable());
      case 'state': {
        const account = service.store.find(rest[0] || '');
        if (!account) return say(`no account ${rest[0] || ''}`);
        service.store.updateAccount(account, { state: (rest[1] || '').toUpperCase() });
        return say(`${account.id} is now ${account.state}`);
      }
      case 'expire': {
        const n = service.store.expireAccess({ account: rest[0] || '' });
        return say(`${n} access token(s) expired`);
      }
      case 'reset': service.reset(); return say('reset done\n' + keyTable());
      case 'quit': case 'exit': return shutdown();
      case '/login': return confirm(rest[0] || '', rest[1]);
      default:
        if (words.length <= 2 && /^[A-Za-z0-9]{4,12}$/.test(cmd)) return confirm(cmd, rest[0]);
        return say(`unknown command "${cmd}"; type help`);
    }
  } catch (err) {
    say(`not done: ${err.code || err.message}`);
  }
}

let closing = false;
async function shutdown() {
  if (closing) return;
  closing = true;
  if (rl) rl.close();
  await service.close();
  process.exit(0);
}
process.on('SIGINT', shutdown);
process.on('SIGTERM', shutdown);
process.on('SIGHUP', shutdown);

service.listen(port, mirrorPorts).then((origin) => {
  process.stdout.write(`Zelvo demo service (TEST ONLY) listening on ${origin}\n`
    + service.origins.slice(1).map((o) => `also answering on ${o}\n`).join('')
    + `Login keys (one account per subscription state):\n${keyTable()}\n`
    + `Confirm login codes at ${origin}/`
    + (interactive ? ' or here: type the code, or /login CODE [ACCOUNT]; help lists commands.\n' : '\n'));
  if (interactive) {
    rl = readline.createInterface({ input: process.stdin, output: process.stdout, prompt: 'demo> ' });
    rl.on('line', (line) => { command(line); if (!closing) rl.prompt(); });
    rl.on('close', () => shutdown());
    rl.prompt();
  }
}, (err) => {
  process.stderr.write(`cannot listen on 127.0.0.1 (${[port, ...mirrorPorts].join(', ')}): ${err.message}\n`);
  process.exit(1);
});
