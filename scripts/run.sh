#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
# Usage: bash scripts/run.sh [--wayland] [document]
#   --wayland  the Wayland program (morvalent-wayland) instead of morvalent; it needs a
#              running Wayland compositor, and says so without one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

name=morvalent
target=()
if [ "${1:-}" = --wayland ]; then
    shift
    name=morvalent-wayland
    target=(--target morvalent_wayland)
fi

morvalent_install_packages
build="$MORVALENT_ROOT/build/release"
# A unity build: the program builds in about half the time.
morvalent_configure "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALENT_TESTS=OFF -DCMAKE_UNITY_BUILD=ON
cmake --build "$build" "${target[@]}"

program="$build/$name"
if [ ! -x "$program" ]; then
    echo "The build did not make $program." >&2
    exit 1
fi
# The program opens only an absolute path; a document named from here is made one.
if [ $# -eq 1 ] && [ -f "$1" ]; then
    set -- "$(realpath -- "$1")"
fi
exec "$program" "$@"
