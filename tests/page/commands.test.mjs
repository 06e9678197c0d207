// The host's command list and the page's typed bridge list (page/src/bridge.ts) name the same
// commands: a command the host drops fails here before a page call finds it missing, and a new host
// command gets its argument and answer types on the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";

const sourceDir = process.env.ZELVO_SOURCE_DIR || path.resolve(import.meta.dirname, "../..");

// The host's own commands in its one command table (host/bridge_commands.cpp), each row opening
// `{"cmd", {` (its argument rules, `{"key", ArgumentType…}`, follow); the platform operations ("plugin:…") are the capability's, not the page's list. Should
// rows be written another way, the reader below must learn it: an empty list fails.
function hostCommands() {
  const text = readFileSync(path.join(sourceDir, "host/bridge_commands.cpp"), "utf8");
  return new Set([...text.matchAll(/\{"([a-z][a-z0-9_]*)",\s*\{/g)].map((m) => m[1]));
}

// The page's list (COMMAND_NAMES) and its type table (BridgeCommands), which must agree as well.
function pageCommands() {
  const text = readFileSync(path.join(sourceDir, "page/src/bridge.ts"), "utf8");
  const list = text.match(/COMMAND_NAMES[^=]*=\s*\[([^\]]*)\]/);
  assert.ok(list, "bridge.ts names its commands in COMMAND_NAMES");
  const named = new Set([...list[1].matchAll(/"([a-z0-9_]+)"/g)].map((m) => m[1]));
  const table = text.match(/interface BridgeCommands \{([\s\S]*?)\n\}/);
  assert.ok(table, "bridge.ts types its commands in BridgeCommands");
  const typed = new Set([...table[1].matchAll(/^ {2}([a-z0-9_]+):/gm)].map((m) => m[1]));
  return { named, typed };
}

test("the host's commands and the page's typed bridge commands are the same list", () => {
  const host = hostCommands();
  const { named, typed } = pageCommands();
  assert.ok(host.size >= 10, `the host's command list was read (found ${[...host].join(", ") || "none"})`);
  assert.deepEqual([...typed].sort(), [...named].sort(), "BridgeCommands and COMMAND_NAMES");
  assert.deepEqual([...named].sort(), [...host].sort(), "host commands and page commands");
});
