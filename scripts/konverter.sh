#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests) and starts Konverter, which takes
# patients and measurements of the separate ABI system and of the previous version over into an
# OstrelQZ database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh programs
if [ ! -x build/converter/Konverter ]; then
  echo "build/converter/Konverter was not built; see the build output above." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Konverter is built, but there is no display to show its window on (neither DISPLAY nor" >&2
  echo "WAYLAND_DISPLAY is set). Run it on a desktop session." >&2
  exit 1
fi
exec build/converter/Konverter "$@"
