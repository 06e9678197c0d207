// node tests/win32/demo_control.mjs PORT METHOD PATH [JSON_FILE]: one call to the demo service's test
// endpoints (/__test/PATH) on localhost, trusting the test root; prints the answer's body, fails on a
// status outside 200 to 299.
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [port, method, path, bodyFile] = process.argv.slice(2);
const ca = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'demo', 'certs', 'test-ca.pem'));
const body = bodyFile ? readFileSync(bodyFile) : null;
const req = request({ host: 'localhost', port: Number(port), method, path: `/__test/${path}`, ca,
  headers: body ? { 'Content-Type': 'application/json' } : {} }, (res) => {
  const chunks = [];
  res.on('data', (d) => chunks.push(d));
  res.on('end', () => {
    process.stdout.write(Buffer.concat(chunks));
    process.exitCode = res.statusCode >= 200 && res.statusCode < 300 ? 0 : 1;
  });
});
req.on('error', (error) => {
  console.error(error.message);
  process.exitCode = 1;
});
req.end(body);
