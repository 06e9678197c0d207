// Every program the side-by-side benchmark starts, relative to the build folder. compare.sh builds
// the target named after each file and checks that each is there, so a program added to the
// benchmark cannot be missing from a fresh build.
//   node compare_programs.mjs   prints one path a line
import { fileURLToPath } from 'node:url';

export const programs = {
  launcher: 'zelvo-vpn',
  reference: 'bench/reference_window',
  serving: 'bench/serving_compare',
  bridgeHandling: 'bench/bridge_handling',
  closeWindow: 'test-tools/x_close_window',
  trayHost: 'test-tools/fake_desktop_services',
};

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  console.log(Object.values(programs).join('\n'));
}
