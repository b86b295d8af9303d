#!/usr/bin/env bash
# Starts a program of this project with a temporary home, for tests:
#
#   tests/start_program.sh HOME PROGRAM [ARGUMENTS...]
#
# HOME is a folder the caller made (and removes). The program finds it as
# HOME, as XDG_DATA_HOME's parent and, through nss_wrapper, as the current
# user's home in the password database, which programs consult before HOME:
# without it a started program would write documents, prefabs and exports into
# the real home.
set -euo pipefail

if [ $# -lt 2 ] || [ ! -d "$1" ]; then
    echo "usage: $0 HOME PROGRAM [ARGUMENTS...] (HOME an existing folder)" >&2
    exit 2
fi
home="$(cd "$1" && pwd)"
shift

wrapper=""
for candidate in /usr/lib/x86_64-linux-gnu/libnss_wrapper.so /usr/lib/*/libnss_wrapper.so /usr/lib/libnss_wrapper.so; do
    if [ -e "$candidate" ]; then
        wrapper="$candidate"
        break
    fi
done
if [ -z "$wrapper" ]; then
    echo "start_program: no libnss_wrapper.so (package libnss-wrapper): refusing to start with the real home" >&2
    exit 77
fi

nss="$home/.nss"
mkdir -p "$nss" "$home/.local/share"
user="$(id -un)"
group="$(id -gn)"
printf '%s:x:%s:%s:%s:%s:/bin/sh\n' "$user" "$(id -u)" "$(id -g)" "$user" "$home" >"$nss/passwd"
printf '%s:x:%s:\n' "$group" "$(id -g)" >"$nss/group"

# The preloaded wrapper comes before the sanitizer runtime in a sanitized build,
# and the sanitizer refuses the deep-bound libc the wrapper opens by default.
asan="${ASAN_OPTIONS:-}"
exec env LD_PRELOAD="$wrapper${LD_PRELOAD:+:$LD_PRELOAD}" \
    NSS_WRAPPER_PASSWD="$nss/passwd" NSS_WRAPPER_GROUP="$nss/group" NSS_WRAPPER_DISABLE_DEEPBIND=1 \
    HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    ASAN_OPTIONS="${asan:+$asan:}verify_asan_link_order=0" \
    "$@"
