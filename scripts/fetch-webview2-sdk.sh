#!/usr/bin/env bash
# scripts/fetch-webview2-sdk.sh: restores the pinned Microsoft.Web.WebView2 package (the SDK header
# WebView2.h and Microsoft's WebView2Loader.dll) with NuGet's ordinary client, checks it against
# the SHA-256 committed below, and prints the package's root folder as the last line of stdout.
#
# The package is restored by `dotnet restore` of a throw-away project into a cache outside the
# clone, shared by every clone and CI run on the machine:
#   ${ZELVO_WIN_DEPS_CACHE:-/var/cache/zelvo-win-deps}/nuget
# (falls back to ~/.cache/zelvo-win-deps/nuget when /var/cache is not writable).
#
# Nothing from the package is used before the .nupkg's SHA-256 matches, and the files the build
# takes from the folder (the two headers and the x64 loader) must be byte for byte the ones inside
# that verified .nupkg, so a cache changed after the restore is refused too.
set -euo pipefail

version=1.0.3719.77
nupkg_sha256=2f6be3a10a1a8d6d1fde986af4131dab344f8181fffe75590824e0f4b037ed73
# The files the build uses, relative to the package root.
used_files=(build/native/include/WebView2.h build/native/include/WebView2EnvironmentOptions.h
  build/native/x64/WebView2Loader.dll)

fail() { echo "fetch-webview2-sdk: $*" >&2; exit 1; }

if ! command -v dotnet >/dev/null 2>&1; then
  fail "dotnet is missing: install the .NET SDK (package dotnet-sdk-8.0 or newer) and run this again"
fi
command -v unzip >/dev/null 2>&1 || fail "unzip is missing: apt-get install unzip"

cache="${ZELVO_WIN_DEPS_CACHE:-/var/cache/zelvo-win-deps}"
if ! mkdir -p "$cache" 2>/dev/null || [[ ! -w "$cache" ]]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-win-deps"
  mkdir -p "$cache"
fi
packages="$cache/nuget"
root="$packages/microsoft.web.webview2/$version"
nupkg="$root/microsoft.web.webview2.$version.nupkg"

# Checks the package and the files taken from it; says what is wrong on stderr.
verify() {
  [[ -f "$nupkg" ]] || return 1
  local actual file
  actual="$(sha256sum "$nupkg" | cut -d' ' -f1)"
  if [[ "$actual" != "$nupkg_sha256" ]]; then
    echo "fetch-webview2-sdk: $nupkg has SHA-256 $actual, expected $nupkg_sha256" >&2
    return 2
  fi
  for file in "${used_files[@]}"; do
    if ! unzip -p "$nupkg" "$file" 2>/dev/null | cmp -s - "$root/$file"; then
      echo "fetch-webview2-sdk: $root/$file differs from the verified package" >&2
      return 2
    fi
  done
}

# One restore at a time per cache; a second caller waits and then finds the package there.
exec 9>"$cache/nuget.lock"
flock 9

status=0
verify 2>/dev/null || status=$?
if [[ "$status" -ne 0 ]]; then
  # Missing or not what was pinned: restore afresh.
  rm -rf "$root"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cat >"$work/webview2-sdk.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <!-- Only restores the pinned package; nothing is built. -->
  <PropertyGroup>
    <TargetFramework>net$(dotnet --version | cut -d. -f1).0</TargetFramework>
    <DisableImplicitNuGetFallbackFolder>true</DisableImplicitNuGetFallbackFolder>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="[$version]" />
  </ItemGroup>
</Project>
EOF
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
  export DOTNET_CLI_HOME="$work/home" NUGET_PACKAGES="$packages"
  if ! dotnet restore "$work/webview2-sdk.csproj" --packages "$packages" >"$work/restore.log" 2>&1; then
    cat "$work/restore.log" >&2
    fail "dotnet restore of Microsoft.Web.WebView2 $version failed"
  fi
  verify || { rm -rf "$root"; fail "the restored Microsoft.Web.WebView2 $version is not the pinned one; removed"; }
fi
echo "$root"
