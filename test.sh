#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest, headless.
#   ./test.sh          the normal build (build/test)
#   ./test.sh --asan   the whole suite built with AddressSanitizer, UndefinedBehaviorSanitizer and
#                      LeakSanitizer (build/asan); any report fails the test that caused it
# Other arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")"

build=build/test
cmake_args=()
for arg in "$@"; do
  case "$arg" in
    --asan) build=build/asan; cmake_args+=(-DVT2M_SANITIZE=ON) ;;
    *) cmake_args+=("$arg") ;;
  esac
done
./scripts/install-deps.sh

# A compiler cache, where the machine has one, makes rebuilds after small changes quick.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
