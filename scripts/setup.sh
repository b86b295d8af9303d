# Shared by run.sh and test.sh: installs the Debian packages the project needs
# and configures a build tree. Sourced, not run.

MORVALENT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

MORVALENT_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libtinyxml2-dev libtinyxml-dev libjsoncpp-dev
    locales-all
    juce-modules-source
    libpng-dev libcairo2-dev libpixman-1-dev
    zlib1g-dev libjpeg62-turbo-dev libfreetype-dev libasound2-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev
    fonts-dejavu-core
    fonts-noto-color-emoji
    python3-fonttools
    pipewire pipewire-bin wireplumber libpipewire-0.3-dev dbus-daemon alsa-utils
    qemu-system-x86 busybox-static
    clang-14 libclang-rt-14-dev mold
    pipewire-alsa
    libharfbuzz-dev libfontconfig-dev
    xvfb x11-utils xdotool
    libwayland-dev wayland-protocols libdecor-0-dev libdecor-0-plugin-1-cairo libxkbcommon-dev libdbus-1-dev
    weston wayland-utils xkb-data
    kwin-wayland
    python3-dbus python3-gi
    libnss-wrapper
)

# Installs only what is missing, and says nothing when all is present.
morvalent_install_packages() {
    local missing=() p
    for p in "${MORVALENT_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# Compiler cache outside the clone, shared by every clone of the tree. The test
# executables use a precompiled header, which the cache takes only when told to.
export CCACHE_BASEDIR="$MORVALENT_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

# morvalent_configure <build dir> [cmake options...]
morvalent_configure() {
    local dir="$1"; shift
    cmake -S "$MORVALENT_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# The test command's tree, shared by the suite and the fuzz targets (scripts/fuzz.sh):
# clang with AddressSanitizer and UndefinedBehaviorSanitizer, libFuzzer's coverage in
# every library. -O0 with line tables only: reports still name file and line, and with
# the precompiled headers a file compiles in under half the time it takes at -O1. A unity
# build (eight files of a target at a time) parses their shared headers once: the tree
# builds in about a third of the CPU time.
MORVALENT_SANITIZED_BUILD="$MORVALENT_ROOT/build/test"
morvalent_configure_sanitized() {
    morvalent_configure_clang "$MORVALENT_SANITIZED_BUILD" -O0 -DMORVALENT_BENCH=ON
}

# The tree of long fuzz runs (scripts/fuzz.sh): the same sanitizers and coverage at -O1, fuzz
# targets only. At -O0 every inlined library call is a call with its coverage hooks: an input of
# the DSP patch target took about twice as long. Short runs (CI's) reuse the test tree instead.
MORVALENT_FUZZ_BUILD="$MORVALENT_ROOT/build/fuzz"
morvalent_configure_fuzz() {
    morvalent_configure_clang "$MORVALENT_FUZZ_BUILD" -O1 -DMORVALENT_JUCE=OFF
}

# morvalent_configure_clang <build dir> <optimisation> [cmake options...]: a unity build with
# clang 14, AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage, line tables only.
morvalent_configure_clang() {
    local dir="$1" level="$2"; shift 2
    morvalent_configure "$dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=$level -gline-tables-only" \
        "-DCMAKE_CXX_FLAGS_DEBUG=$level -gline-tables-only" -DMORVALENT_SANITIZE="address;undefined" \
        -DMORVALENT_FUZZ=ON -DMORVALENT_TESTS=ON -DCMAKE_UNITY_BUILD=ON "$@"
}

# morvalent_phase <name> <command...>: runs the command and adds its seconds to the phase's
# line in $MORVALENT_PHASES (a file that .ci/run names), so a run can show where its time went.
morvalent_phase() {
    local name="$1" start=$SECONDS status=0
    shift
    "$@" || status=$?
    if [ -n "${MORVALENT_PHASES:-}" ]; then
        printf '%s\t%s\n' "$name" "$((SECONDS - start))" >>"$MORVALENT_PHASES"
    fi
    return "$status"
}
