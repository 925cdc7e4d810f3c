#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. The remote-mode tests run against a private
# Firebird server that lives only as long as this script; under CI they must not be skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
source scripts/fbserver.sh
trap fbserver_stop EXIT
trap 'exit 130' INT TERM HUP
fbserver_start_for_tests || exit 1
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
