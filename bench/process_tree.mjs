// A program's process tree (the launcher or a WebKit window with its web and network processes)
// and its proportional memory, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

// Every process below `pid`, itself included.
export function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* ended meanwhile */ }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

// The summed PSS of `pids`, in MiB; a process that has ended counts nothing.
export function pssMiB(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      kib += Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
    } catch { /* ended meanwhile */ }
  }
  return kib / 1024;
}

// The memory of `pid` alone, in MiB: `pss`, and `dirty`: its private dirty pages (the heaps, the
// libraries' relocated data), which no other process shares, so programs elsewhere on the machine
// that map the same libraries do not move it (they do move PSS and private clean pages).
function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? 0) / 1024;
  return { pss: field('Pss'), dirty: field('Private_Dirty') };
}

// The memory of a program's process tree split by role, in MiB: `ui` is the program itself (`pid`),
// `web` and `network` WebKit's web and network processes (by their command names), `other`
// anything else below it (a sandbox helper, say); `total` sums them all. PSS per role, and the same
// for private dirty memory under `dirty`.
export function pssByRole(pid) {
  const roles = { ui: 0, web: 0, network: 0, other: 0 };
  const dirtyRoles = { ...roles };
  for (const member of processTree(pid)) {
    let comm, memory;
    try {
      comm = readFileSync(`/proc/${member}/comm`, 'utf8').trim();
      memory = memoryOf(member);
    } catch { continue; }  // ended meanwhile
    const role = member === pid ? 'ui'
      : comm.startsWith('WebKitWebProces') ? 'web'
        : comm.startsWith('WebKitNetworkPr') ? 'network' : 'other';
    roles[role] += memory.pss;
    dirtyRoles[role] += memory.dirty;
  }
  const sum = (r) => r.ui + r.web + r.network + r.other;
  return { ...roles, total: sum(roles), dirty: { ...dirtyRoles, total: sum(dirtyRoles) } };
}

// Where one process's PSS lies, in MiB, from /proc/<pid>/smaps: `heap` (anonymous memory: malloc's
// arenas, other allocators' pools, stacks), `graphics` (the GL/EGL/DRM driver's libraries and
// buffers), `webEngine` (WebKit's and JavaScriptCore's libraries), `libraries` (every other shared
// library), `files` (other mapped files: ICU data, fonts, caches). `total` sums them.
export function pssByKind(pid) {
  const kinds = { heap: 0, graphics: 0, webEngine: 0, libraries: 0, files: 0 };
  let kind = 'heap';
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const header = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/);
    if (header) {
      const path = header[1];
      if (path === '' || path.startsWith('[')) kind = 'heap';
      else if (/\/dev\/dri|libLLVM|libgallium|_dri\.so|libGLX|libEGL|libGL|libgbm|libdrm|libglapi|mesa/i.test(path)
        || path.startsWith('/memfd:')) kind = 'graphics';
      else if (/libwebkit2gtk|libjavascriptcoregtk|libWPE|webkit/i.test(path)) kind = 'webEngine';
      else if (/\.so(\.|$)/.test(path)) kind = 'libraries';
      else kind = 'files';
      continue;
    }
    const pss = line.match(/^Pss:\s+(\d+) kB/);
    if (pss) kinds[kind] += Number(pss[1]) / 1024;
  }
  return { ...kinds, total: Object.values(kinds).reduce((a, b) => a + b, 0) };
}
