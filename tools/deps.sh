#!/usr/bin/env bash
# Installs the Debian packages the build needs and cross-builds protobuf,
# Abseil, ICU (common library, static), GoogleTest, Google Benchmark and
# FarmHash for x86-64 Windows from Debian's source packages into a cache
# prefix outside the checkout. It also builds Abseil natively with
# ThreadSanitizer (in <prefix>/host-tsan) for the host-tsan preset.
#
# The prefix is keyed by the library versions and by this script's content,
# so a second run with an unchanged script does nothing. Prints the prefix on
# its last line of standard output.
#
#   tools/deps.sh            install packages (as root) and build the prefix
#   tools/deps.sh --prefix   only print the prefix path
set -euo pipefail

PROTOBUF_VERSION=3.21.12
ABSEIL_VERSION=20220623.1
ICU_VERSION=72.1
GTEST_VERSION=1.12.1
FARMHASH_VERSION=0~git20190513.0d859a8
BENCHMARK_VERSION=1.7.1

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script_sum=$(cat "${BASH_SOURCE[0]}" "$here/icu_uts46_data.sh" | sha256sum | cut -c1-12)
key="pb${PROTOBUF_VERSION}-absl${ABSEIL_VERSION}-icu${ICU_VERSION}-gtest${GTEST_VERSION}-bm${BENCHMARK_VERSION}-farmhash${FARMHASH_VERSION#0~git}-${script_sum}"
cache_root=${TALLYHOST_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tallyhost-deps}
prefix="$cache_root/$key"

if [[ "${1:-}" == "--prefix" ]]; then
  echo "$prefix"
  exit 0
fi

log() { echo "deps: $*" >&2; }

packages=(
  cmake ninja-build pkg-config dpkg-dev xz-utils ca-certificates
  g++ g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 wine wine64
  protobuf-compiler libprotobuf-dev libabsl-dev libicu-dev icu-devtools
  libgtest-dev libgmock-dev libbenchmark-dev libfarmhash-dev python3 openssl
  python3-protobuf clang libclang-rt-14-dev
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -ne 0 ]]; then
    log "missing packages (run as root to install): ${missing[*]}"
    exit 1
  fi
  log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Source packages need a deb-src entry for the configured Debian suites.
enable_sources() {
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ ||
     grep -qs '^deb-src' /etc/apt/sources.list; then
    return 0
  fi
  [[ $(id -u) -eq 0 ]] || { log "no deb-src entry and not root"; exit 1; }
  local src=/etc/apt/sources.list.d/debian.sources
  if [[ -f $src ]]; then
    sed 's/^Types: deb$/Types: deb-src/' "$src" > /etc/apt/sources.list.d/tallyhost-src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/tallyhost-src.list
  fi
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

fetch_sources() {
  local dir=$1
  mkdir -p "$dir"
  (cd "$dir" && apt-get source --download-only -qq protobuf abseil icu googletest farmhash benchmark \
     >/dev/null 2>&1)
  local want
  for want in "protobuf_${PROTOBUF_VERSION}.orig" "abseil_${ABSEIL_VERSION}.orig" \
              "icu_${ICU_VERSION}.orig" "googletest_${GTEST_VERSION}.orig" \
              "farmhash_${FARMHASH_VERSION}.orig" "benchmark_${BENCHMARK_VERSION}.orig"; do
    compgen -G "$dir/$want.tar.*" >/dev/null ||
      { log "source package $want not found"; exit 1; }
  done
}

jobs=$(nproc)
toolchain="$here/../cmake/mingw-w64-x86_64.cmake"

cmake_build() {
  local name=$1 srcdir=$2; shift 2
  log "building $name"
  cmake -S "$srcdir" -B "$work/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" \
    -DTALLYHOST_DEPS_PREFIX="$stage" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_CXX_STANDARD=17 -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 ||
    { tail -50 "$work/$name.log" >&2; exit 1; }
  cmake --build "$work/build-$name" -j "$jobs" >>"$work/$name.log" 2>&1 ||
    { tail -50 "$work/$name.log" >&2; exit 1; }
  cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1
}

build_icu() {
  local src="$work/icu/source"
  log "building ICU host tools"
  mkdir -p "$work/icu-host" "$work/icu-win"
  (cd "$work/icu-host" &&
   "$src/configure" --disable-tests --disable-samples --disable-extras \
     --disable-icuio --disable-layoutex >"$work/icu-host.log" 2>&1 &&
   make -j "$jobs" >>"$work/icu-host.log" 2>&1) ||
    { tail -50 "$work/icu-host.log" >&2; exit 1; }
  log "building ICU for Windows"
  (cd "$work/icu-win" &&
   CFLAGS="-O2" CXXFLAGS="-O2 -std=c++17" CPPFLAGS="-DU_STATIC_IMPLEMENTATION" \
   "$src/configure" --host=x86_64-w64-mingw32 --with-cross-build="$work/icu-host" \
     --enable-static --disable-shared --disable-tests --disable-samples \
     --disable-extras --disable-icuio --disable-layoutex --disable-tools \
     --with-data-packaging=static --prefix="$stage" \
     CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
     >"$work/icu-win.log" 2>&1 &&
   mkdir -p lib &&
   make -j "$jobs" -C common >>"$work/icu-win.log" 2>&1 &&
   make -C common install >>"$work/icu-win.log" 2>&1) ||
    { tail -50 "$work/icu-win.log" >&2; exit 1; }
  "$here/icu_uts46_data.sh" "$work/icu-host" "$src/data/in/icudt72l.dat" "$stage" >>"$work/icu-win.log" 2>&1 ||
    { tail -50 "$work/icu-win.log" >&2; exit 1; }
}

# Abseil for the native ThreadSanitizer build: Debian's is not instrumented,
# so every absl::Mutex would look like a race.
build_tsan_abseil() {
  log "building Abseil with ThreadSanitizer"
  local build="$work/build-abseil-tsan"
  cmake -S "$work/abseil-${ABSEIL_VERSION}" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$stage/host-tsan" \
    -DCMAKE_CXX_STANDARD=17 -DABSL_PROPAGATE_CXX_STD=ON -DABSL_BUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON >"$work/abseil-tsan.log" 2>&1 &&
  cmake --build "$build" -j "$jobs" >>"$work/abseil-tsan.log" 2>&1 &&
  cmake --install "$build" >>"$work/abseil-tsan.log" 2>&1 ||
    { tail -50 "$work/abseil-tsan.log" >&2; exit 1; }
}

build_farmhash() {
  log "building FarmHash"
  local src="$work/farmhash-${FARMHASH_VERSION}/src"
  x86_64-w64-mingw32-g++-posix -O2 -std=c++17 -c "$src/farmhash.cc" -o "$work/farmhash.o"
  x86_64-w64-mingw32-ar rcs "$stage/lib/libfarmhash.a" "$work/farmhash.o"
  cp "$src/farmhash.h" "$stage/include/"
}

main() {
  install_packages
  if [[ -f "$prefix/.complete" ]]; then
    log "up to date: $prefix"
    echo "$prefix"
    return 0
  fi
  enable_sources

  work=$(mktemp -d "${TMPDIR:-/tmp}/tallyhost-deps.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  stage="$prefix.partial"
  rm -rf "$stage"
  mkdir -p "$stage"

  fetch_sources "$work/src"
  for t in "$work"/src/*.orig.tar.{gz,xz}; do tar xf "$t" -C "$work"; done

  cmake_build abseil "$work/abseil-${ABSEIL_VERSION}" \
    -DABSL_PROPAGATE_CXX_STD=ON -DABSL_BUILD_TESTING=OFF
  cmake_build protobuf "$work/protobuf-${PROTOBUF_VERSION}" \
    -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF \
    -Dprotobuf_BUILD_LIBPROTOC=OFF -Dprotobuf_WITH_ZLIB=OFF \
    -Dprotobuf_MSVC_STATIC_RUNTIME=OFF
  cmake_build googletest "$work/googletest-release-${GTEST_VERSION}" \
    -Dgtest_disable_pthreads=OFF
  cmake_build benchmark "$work/benchmark-${BENCHMARK_VERSION}" \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON
  build_icu
  build_farmhash
  build_tsan_abseil

  rm -rf "$prefix"
  mv "$stage" "$prefix"
  touch "$prefix/.complete"
  log "built $prefix"
  echo "$prefix"
}

main "$@"
