#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
source scripts/fbserver.sh
fbserver_start
trap fbserver_stop EXIT
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
