#!/usr/bin/env bash
# Configures and builds into build/ (warnings are errors when CI is set): the targets named as
# arguments, or everything without arguments. scripts/build.sh programs builds only the programs.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DOSTREL_WERROR=$werror >/dev/null
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build build -j"$(nproc)" "${targets[@]}"
