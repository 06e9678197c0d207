#!/usr/bin/env bash
# scripts/build-windows-deps.sh: builds the Windows libraries the program links (static, x86_64,
# MinGW-w64 posix threads) from Debian's own source packages and prints the prefix they are in.
#
# The prefix lives outside the clone and is named after this script's and the toolchain file's
# contents, so every clone and CI run on a machine shares it, and any change here builds afresh:
#   ${ZELVO_WIN_DEPS_CACHE:-/var/cache/zelvo-win-deps}/<hash>
# (falls back to ~/.cache/zelvo-win-deps when /var/cache is not writable).
#
# What is built: the Brotli decoder, libsodium (Ed25519 verification), libcurl with Schannel
# (https only), libqrencode, GoogleTest (from /usr/src/googletest); nlohmann/json is header-only
# and copied from Debian's package. Sources come from bookworm's deb-src through a private apt
# configuration; the system's apt setup is not touched.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
jobs="${ZELVO_JOBS:-2}"

digest="$(cat "$0" "$toolchain" | sha256sum | cut -c1-16)"
cache="${ZELVO_WIN_DEPS_CACHE:-/var/cache/zelvo-win-deps}"
if ! mkdir -p "$cache" 2>/dev/null || [[ ! -w "$cache" ]]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-win-deps"
  mkdir -p "$cache"
fi
prefix="$cache/$digest"
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

# One builder at a time per prefix; a second caller waits and then finds it complete.
exec 9>"$cache/$digest.lock"
flock 9
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

work="$(mktemp -d)"
# An unfinished prefix is removed, so nobody mistakes it for a usable one.
trap 'rm -rf "$work"; [[ -f "$prefix/.complete" ]] || rm -rf "$prefix"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
log="$work/build.log"
step() { echo "== windows deps: $*" >&2; }
# Build output goes to a log that is shown only when a step fails.
quiet() { "$@" >>"$log" 2>&1 || { tail -n 60 "$log" >&2; echo "failed: $*" >&2; exit 1; }; }

step "Debian source packages (bookworm deb-src)"
apt_root="$work/apt"
mkdir -p "$apt_root/etc/sources.list.d" "$apt_root/etc/apt.conf.d" "$apt_root/etc/preferences.d" \
  "$apt_root/etc/trusted.gpg.d" "$apt_root/lists/partial" "$apt_root/cache/archives/partial"
touch "$apt_root/etc/sources.list"
cat >"$apt_root/etc/sources.list.d/debian-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_options=(-q -o "Dir::Etc=$apt_root/etc" -o "Dir::State::Lists=$apt_root/lists" -o "Dir::Cache=$apt_root/cache"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
quiet apt-get "${apt_options[@]}" update
mkdir "$work/src"
(cd "$work/src" && quiet apt-get "${apt_options[@]}" source brotli libsodium curl)
# qrencode's Debian diff is missing from the mirror, and it only carries packaging: the upstream
# tarball of the same source package is enough.
(cd "$work/src" && quiet apt-get "${apt_options[@]}" source --tar-only qrencode && quiet tar -xf qrencode_*.orig.tar.*)
source_dir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }

cmake_cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)

step "Brotli decoder"
brotli="$(source_dir brotli)"
mkdir "$work/brotli"
for file in "$brotli"/c/common/*.c "$brotli"/c/dec/*.c; do
  quiet "$host-gcc-posix" -O2 -I"$brotli/c/include" -c "$file" -o "$work/brotli/$(basename "$(dirname "$file")")_$(basename "$file" .c).o"
done
quiet "$host-ar" rcs "$prefix/lib/libbrotlidec.a" "$work"/brotli/*.o
cp -r "$brotli/c/include/brotli" "$prefix/include/"
cat >"$prefix/lib/pkgconfig/libbrotlidec.pc" <<EOF
prefix=$prefix
Name: libbrotlidec
Description: Brotli decoder (static, with its common part)
Version: $(basename "$brotli" | cut -d- -f2)
Libs: -L\${prefix}/lib -lbrotlidec
Cflags: -I\${prefix}/include
EOF

step "libsodium (minimal: Ed25519 verification)"
sodium="$(source_dir libsodium)"
(cd "$sodium" && quiet ./autogen.sh -s &&
  quiet ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static --enable-minimal \
    --disable-pie CC="$host-gcc-posix" &&
  quiet make -j"$jobs" && quiet make install)

step "libcurl (Schannel, https only)"
curl="$(source_dir curl)"
quiet cmake -S "$curl" -B "$work/curl-build" "${cmake_cross[@]}" -DBUILD_CURL_EXE=OFF -DCURL_STATICLIB=ON \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
  -DENABLE_UNICODE=ON
quiet cmake --build "$work/curl-build" -j "$jobs"
quiet cmake --install "$work/curl-build"

step "libqrencode"
qrencode="$(source_dir qrencode)"
quiet cmake -S "$qrencode" -B "$work/qrencode-build" "${cmake_cross[@]}" -DWITH_TOOLS=NO -DWITH_TESTS=NO \
  -DWITHOUT_PNG=ON
quiet cmake --build "$work/qrencode-build" -j "$jobs"
quiet cmake --install "$work/qrencode-build"

step "GoogleTest (/usr/src/googletest)"
quiet cmake -S /usr/src/googletest -B "$work/googletest-build" "${cmake_cross[@]}" -DBUILD_GMOCK=ON \
  -Dgtest_force_shared_crt=ON
quiet cmake --build "$work/googletest-build" -j "$jobs"
quiet cmake --install "$work/googletest-build"

step "nlohmann/json (header-only)"
cp -r /usr/include/nlohmann "$prefix/include/"
if [[ -d /usr/share/cmake/nlohmann_json ]]; then
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi

touch "$prefix/.complete"
echo "$prefix"
