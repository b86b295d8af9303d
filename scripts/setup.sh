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
    clang-14 libclang-rt-14-dev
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

# Compiler cache outside the clone, shared by every clone of the tree.
export CCACHE_BASEDIR="$MORVALENT_ROOT"
export CCACHE_NOHASHDIR=1

# morvalent_configure <build dir> [cmake options...]
morvalent_configure() {
    local dir="$1"; shift
    cmake -S "$MORVALENT_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}
