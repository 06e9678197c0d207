// Builds the one page the launcher serves: index.html's markup with its style sheet and its script
// bundle (from src/, by esbuild) placed inline. The build-time constants ("@NAME@") stay as they
// are in the sources: the asset embedder substitutes them afterwards and hashes the inline script,
// so the bundle must neither fold nor rename them (no minification, no bundler defines).
//
// node build.mjs OUT_FILE
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";

const here = import.meta.dirname;
const out = process.argv[2];
if (!out) {
  console.error("usage: node build.mjs OUT_FILE");
  process.exit(2);
}

const STYLE_LINK = /<link rel="stylesheet" href="([^"]+)">/;
const SCRIPT_TAG = /<script type="module" src="([^"]+)"><\/script>/;
const CONSTANT = /"@([A-Z0-9_]+)@"/g;

function fail(message) {
  console.error("page build: " + message);
  process.exit(1);
}

let build;
try {
  ({ build } = await import("esbuild"));
} catch {
  fail("esbuild is missing: install the page's packages with (cd page && npm ci), or bash scripts/page-deps.sh");
}

const markup = readFileSync(path.join(here, "index.html"), "utf8");
const styleRef = markup.match(STYLE_LINK);
const scriptRef = markup.match(SCRIPT_TAG);
if (!styleRef || !scriptRef) fail("index.html must name one style sheet and one module script");

const css = readFileSync(path.join(here, styleRef[1]), "utf8");
const bundled = await build({
  entryPoints: [path.join(here, scriptRef[1])],
  bundle: true,
  write: false,
  format: "iife",
  target: "es2020",
  charset: "utf8",
  legalComments: "none",
  logLevel: "error",
});
const js = bundled.outputFiles[0].text;

// Every constant the sources name must reach the page unchanged for the embedder to fill in.
const sourceConstants = new Set();
for (const match of readFileSync(path.join(here, "src/build-constants.ts"), "utf8").matchAll(CONSTANT)) {
  sourceConstants.add(match[1]);
}
for (const name of sourceConstants) {
  if (!js.includes(`"@${name}@"`)) fail(`the bundle lost the build constant @${name}@`);
}
if (/<\/script/i.test(js)) fail("the bundle holds a closing script tag");
if (/<\/style/i.test(css)) fail("the style sheet holds a closing style tag");

const page = markup
  .replace(STYLE_LINK, () => `<style nonce="__ZELVO_STYLE_NONCE__">\n${css}</style>`)
  .replace(SCRIPT_TAG, () => `<script>\n${js}</script>`);
mkdirSync(path.dirname(out), { recursive: true });
writeFileSync(out, page);
