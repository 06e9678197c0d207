#!/usr/bin/env bash
# scripts/page-deps.sh: installs the page's build packages (esbuild, TypeScript, Prettier) exactly as
# page/package-lock.json pins them, unless page/node_modules already holds that set.
set -euo pipefail
page="$(cd "$(dirname "$0")/../page" && pwd)"
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is missing: the page is built with Node.js (install nodejs and npm: bash scripts/install-deps.sh)" >&2
  exit 1
fi
# npm ci leaves its own copy of the lock in node_modules; the same lock means nothing to do.
installed="$page/node_modules/.package-lock.json"
if [[ -f "$installed" && "$installed" -nt "$page/package-lock.json" ]] &&
  node -e 'const [a, b] = process.argv.slice(1).map((f) => JSON.parse(require("fs").readFileSync(f, "utf8")).packages);
    for (const k of Object.keys(a)) if (k !== "" && !a[k].optional && (!b[k] || b[k].version !== a[k].version)) process.exit(1);' \
    "$page/package-lock.json" "$installed" 2>/dev/null; then
  exit 0
fi
(cd "$page" && npm ci --no-audit --no-fund --loglevel=error)
