// The Windows package manager's manifests that the release writes (packaging/windows/winget-manifests.mjs),
// read back as YAML and validated against the published JSON Schema files kept in
// packaging/windows/winget-schema/.
import { strict as assert } from "node:assert";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import Ajv from "ajv";
import addFormats from "ajv-formats";
import { parse } from "yaml";

const repo = fileURLToPath(new URL("../..", import.meta.url));
const script = join(repo, "packaging/windows/winget-manifests.mjs");
const schemaFolder = join(repo, "packaging/windows/winget-schema");

// The schema marks return codes with a "long" format of its own: a range it also states.
const ajv = new Ajv({ allErrors: true, strict: true, formats: { long: true } });
addFormats(ajv);
const schemas = {};
for (const file of readdirSync(schemaFolder).filter((name) => name.endsWith(".json"))) {
  const schema = JSON.parse(readFileSync(join(schemaFolder, file), "utf8"));
  schemas[schema.properties.ManifestType.const] = ajv.compile(schema);
}
const problems = (manifest) => {
  const validate = schemas[manifest.ManifestType];
  assert.ok(validate, `no schema for the manifest type ${manifest.ManifestType}`);
  return validate(manifest) ? [] : validate.errors.map((e) => `${e.instancePath} ${e.message}`);
};

const scratch = mkdtempSync(join(tmpdir(), "winget-"));
after(() => rmSync(scratch, { recursive: true, force: true }));
const installer = join(scratch, "zelvo-vpn-5.0.1-setup.exe");
writeFileSync(installer, "MZ stand-in for the signed setup");
const installerSha256 = createHash("sha256").update(readFileSync(installer)).digest("hex").toUpperCase();

function write(extra = []) {
  const out = mkdtempSync(join(scratch, "out-"));
  execFileSync("node", [
    script,
    "--out", out,
    "--version", "5.0.1",
    "--installer", installer,
    "--installer-url", "https://zelvovpn.com/download/zelvo-vpn-5.0.1-setup.exe",
    "--product-name", "Zelvo VPN",
    "--publisher", "diverive",
    "--product-code", "vov.oduzizev.iviroduz",
    "--site-url", "https://zelvovpn.com/",
    ...extra,
  ]);
  const manifests = {};
  for (const file of readdirSync(out)) manifests[file] = parse(readFileSync(join(out, file), "utf8"));
  return manifests;
}

describe("winget manifests", () => {
  const withNotes = write(["--release-notes-url", "https://zelvovpn.com/news/5.0.1"]);
  const id = "Diverive.ZelvoVPN";

  test("the four files of one version, each valid against its published schema", () => {
    assert.deepEqual(Object.keys(withNotes).sort(), [
      `${id}.installer.yaml`,
      `${id}.locale.en-US.yaml`,
      `${id}.locale.ru-RU.yaml`,
      `${id}.yaml`,
    ]);
    for (const [file, manifest] of Object.entries(withNotes)) {
      assert.deepEqual(problems(manifest), [], file);
      assert.equal(manifest.PackageIdentifier, id, file);
      assert.equal(manifest.PackageVersion, "5.0.1", file);
      assert.equal(manifest.ManifestVersion, "1.12.0", file);
    }
    for (const file of readdirSync(schemaFolder).filter((name) => name.endsWith(".json"))) {
      assert.ok(readFileSync(join(schemaFolder, file), "utf8").includes('"$id": "https://aka.ms/winget-manifest.'), file);
    }
  });

  test("the installer: nullsoft, per user, silent with /S, the setup's URL and digest, the uninstall key", () => {
    const manifest = withNotes[`${id}.installer.yaml`];
    assert.equal(manifest.InstallerType, "nullsoft");
    assert.equal(manifest.Scope, "user");
    assert.deepEqual(manifest.InstallerSwitches, { Silent: "/S", SilentWithProgress: "/S" });
    assert.equal(manifest.ProductCode, "vov.oduzizev.iviroduz");
    assert.deepEqual(manifest.Installers, [
      {
        Architecture: "x64",
        InstallerUrl: "https://zelvovpn.com/download/zelvo-vpn-5.0.1-setup.exe",
        InstallerSha256: installerSha256,
      },
    ]);
    assert.deepEqual(manifest.ExpectedReturnCodes, [{ InstallerReturnCode: 2, ReturnResponse: "packageInUse" }]);
  });

  test("Russian is the default locale, English the other; the release notes only when given", () => {
    assert.equal(withNotes[`${id}.yaml`].DefaultLocale, "ru-RU");
    const ru = withNotes[`${id}.locale.ru-RU.yaml`];
    const en = withNotes[`${id}.locale.en-US.yaml`];
    assert.equal(ru.ManifestType, "defaultLocale");
    assert.equal(en.ManifestType, "locale");
    assert.match(ru.ShortDescription, /подписка/);
    assert.equal(ru.ReleaseNotesUrl, "https://zelvovpn.com/news/5.0.1");
    assert.equal(en.ReleaseNotesUrl, "https://zelvovpn.com/news/5.0.1");
    const withoutNotes = write();
    for (const manifest of Object.values(withoutNotes)) {
      assert.deepEqual(problems(manifest), []);
      assert.equal("ReleaseNotesUrl" in manifest, false);
    }
  });

  test("the schemas refuse what winget would refuse", () => {
    const installerManifest = withNotes[`${id}.installer.yaml`];
    const cases = [
      ["no digest", { ...installerManifest, Installers: [{ Architecture: "x64", InstallerUrl: "https://x.example/a.exe" }] }],
      ["an unknown installer type", { ...installerManifest, InstallerType: "nsis" }],
      ["a digest that is not 64 hex digits", { ...installerManifest, Installers: [{ ...installerManifest.Installers[0], InstallerSha256: "00" }] }],
      ["a default locale without its licence", { ...withNotes[`${id}.locale.ru-RU.yaml`], License: undefined }],
      ["a package identifier without a dot", { ...withNotes[`${id}.yaml`], PackageIdentifier: "ZelvoVPN" }],
    ];
    for (const [what, manifest] of cases) {
      assert.notDeepEqual(problems(JSON.parse(JSON.stringify(manifest))), [], what);
    }
  });

  test("an installer URL that is not https is refused before anything is written", () => {
    assert.throws(
      () => write(["--installer-url", "http://zelvovpn.com/setup.exe"]),
      (error) => String(error.stderr).includes("--installer-url must be an https URL"),
    );
  });
});
