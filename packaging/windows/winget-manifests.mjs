// packaging/windows/winget-manifests.mjs: writes the Windows package manager's manifests of one release
// (multi-file form: version, installer, default locale ru-RU, locale en-US) into a folder that
// `winget install --manifest <folder>` takes and that winget-pkgs accepts.
//
//   node winget-manifests.mjs --out DIR --version 5.0.0 --installer INSTALLER.exe --installer-url URL
//     --product-name "Zelvo VPN" --publisher diverive --product-code vov.oduzizev.iviroduz
//     --site-url https://zelvovpn.com/ [--release-notes-url URL] [--package-id Diverive.ZelvoVPN]
//
// The installer's SHA-256 is of the file as given (the signed setup). Prints the folder.
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const manifestVersion = "1.12.0";
const schemaBase = "https://aka.ms/winget-manifest";

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i];
    if (!name.startsWith("--") || i + 1 >= argv.length) throw new Error(`unexpected argument ${name}`);
    options[name.slice(2)] = argv[i + 1];
  }
  for (const required of ["out", "version", "installer", "installer-url", "product-name", "publisher", "product-code", "site-url"]) {
    if (!options[required]) throw new Error(`--${required} is required`);
  }
  for (const url of ["installer-url", "site-url", "release-notes-url"]) {
    if (options[url] && !/^https:\/\/[^\s]+$/.test(options[url])) throw new Error(`--${url} must be an https URL`);
  }
  return options;
}

// A YAML document of one flat mapping whose values are strings, lists or mappings of them. Strings
// are written double-quoted with JSON's escapes, which YAML reads the same way.
function yaml(schema, fields) {
  const lines = [`# yaml-language-server: $schema=${schema}`, ""];
  const write = (value, indent) => {
    const pad = " ".repeat(indent);
    for (const [key, item] of Object.entries(value)) {
      if (item === undefined) continue;
      if (Array.isArray(item)) {
        lines.push(`${pad}${key}:`);
        for (const element of item) {
          if (typeof element === "object") {
            const [first, ...rest] = Object.entries(element);
            lines.push(`${pad}- ${first[0]}: ${scalar(first[1])}`);
            for (const [k, v] of rest) {
              if (typeof v === "object") {
                lines.push(`${pad}  ${k}:`);
                write(v, indent + 4);
              } else lines.push(`${pad}  ${k}: ${scalar(v)}`);
            }
          } else lines.push(`${pad}- ${scalar(element)}`);
        }
      } else if (typeof item === "object") {
        lines.push(`${pad}${key}:`);
        write(item, indent + 2);
      } else lines.push(`${pad}${key}: ${scalar(item)}`);
    }
  };
  write(fields, 0);
  return lines.join("\n") + "\n";
}
const scalar = (value) => (typeof value === "number" ? String(value) : JSON.stringify(String(value)));

export function manifests(options, installerBytes) {
  const id = options["package-id"] || "Diverive.ZelvoVPN";
  const common = { PackageIdentifier: id, PackageVersion: options.version };
  const sha256 = createHash("sha256").update(installerBytes).digest("hex").toUpperCase();
  const name = options["product-name"];
  const notes = options["release-notes-url"];
  const locale = (language, type, texts) => ({
    ...common,
    PackageLocale: language,
    Publisher: options.publisher,
    PublisherUrl: options["site-url"],
    PublisherSupportUrl: options["site-url"],
    PackageName: name,
    PackageUrl: options["site-url"],
    License: texts.license,
    ShortDescription: texts.short,
    Description: texts.long,
    // A moniker belongs to the default locale only.
    Moniker: type === "defaultLocale" ? "zelvo-vpn" : undefined,
    Tags: ["vpn", "hiddify", "v2rayn"],
    ReleaseNotesUrl: notes,
    ManifestType: type,
    ManifestVersion: manifestVersion,
  });
  const ru = {
    license: "Проприетарная",
    short: `${name}: вход в аккаунт, подписка и подключение через установленный VPN-клиент`,
    long:
      `${name} показывает состояние подписки на сервис и передаёт ссылку подписки установленному ` +
      "VPN-клиенту (Hiddify, v2rayN, Clash). Работает из области уведомлений и обновляется сам.",
  };
  const en = {
    license: "Proprietary",
    short: `${name}: sign in, see the subscription and connect through an installed VPN client`,
    long:
      `${name} shows the state of the service subscription and hands its link to an installed VPN ` +
      "client (Hiddify, v2rayN, Clash). It lives in the notification area and updates itself.",
  };
  return {
    [`${id}.yaml`]: yaml(`${schemaBase}.version.${manifestVersion}.schema.json`, {
      ...common,
      DefaultLocale: "ru-RU",
      ManifestType: "version",
      ManifestVersion: manifestVersion,
    }),
    [`${id}.installer.yaml`]: yaml(`${schemaBase}.installer.${manifestVersion}.schema.json`, {
      ...common,
      InstallerType: "nullsoft",
      Scope: "user",
      InstallModes: ["interactive", "silent", "silentWithProgress"],
      InstallerSwitches: { Silent: "/S", SilentWithProgress: "/S" },
      // The setup ends with 2, changing nothing, while the launcher it would replace keeps running.
      ExpectedReturnCodes: [{ InstallerReturnCode: 2, ReturnResponse: "packageInUse" }],
      UpgradeBehavior: "install",
      // The page is shown by the Edge WebView2 Runtime; the setup only points at it.
      Dependencies: { PackageDependencies: [{ PackageIdentifier: "Microsoft.EdgeWebView2Runtime" }] },
      // The key of the setup's entry in Settings → Apps.
      ProductCode: options["product-code"],
      AppsAndFeaturesEntries: [
        {
          DisplayName: name,
          Publisher: options.publisher,
          DisplayVersion: options.version,
          ProductCode: options["product-code"],
        },
      ],
      Installers: [{ Architecture: "x64", InstallerUrl: options["installer-url"], InstallerSha256: sha256 }],
      ManifestType: "installer",
      ManifestVersion: manifestVersion,
    }),
    [`${id}.locale.ru-RU.yaml`]: yaml(
      `${schemaBase}.defaultLocale.${manifestVersion}.schema.json`,
      locale("ru-RU", "defaultLocale", ru),
    ),
    [`${id}.locale.en-US.yaml`]: yaml(`${schemaBase}.locale.${manifestVersion}.schema.json`, locale("en-US", "locale", en)),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  try {
    const options = parseArguments(process.argv.slice(2));
    mkdirSync(options.out, { recursive: true });
    for (const [file, text] of Object.entries(manifests(options, readFileSync(options.installer)))) {
      writeFileSync(join(options.out, file), text);
    }
    console.log(options.out);
  } catch (error) {
    console.error(`winget-manifests: ${error.message}`);
    process.exit(1);
  }
}
