# Shared by scripts/run and scripts/test: Debian packages, configure and build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${PAWPALIO_BUILD_DIR:-$ROOT/build}"
JOBS="${PAWPALIO_JOBS:-$(nproc)}"

# What the program needs to build and run (Qt SQL's SQLite driver keeps the history;
# libxdamage-dev: the start-up benchmark, built with it, watches the first window's first
# drawing; dpkg-dev's dpkg-shlibdeps lists at install what the installed files need).
BUILD_PACKAGES=(
    g++ cmake ninja-build pkg-config dpkg-dev
    qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite libloudmouth1-dev libssl-dev libarchive-dev
    libsdl2-dev libidn2-dev libsecret-1-dev zlib1g-dev libxdamage-dev
)
# What the tests need on top: two real XMPP servers, two independent XMPP clients (slixmpp,
# and Profanity driven through a terminal screen kept by pyte), certificates;
# a virtual desktop with a notification area, a pointer to click with, a private session bus
# (with a secret store on it), a notification service written in Python; the validators of
# desktop and metainfo files.
TEST_PACKAGES=(
    prosody lua-unbound ejabberd python3 python3-slixmpp profanity python3-pyte openssl
    xvfb trayer x11-utils xdotool dbus-daemon gnome-keyring python3-gi desktop-file-utils
    appstream
)

# What bench/compare needs on top: a virtual screen and the reference unzip.
BENCH_PACKAGES=(
    xvfb x11-utils unzip
)

# Installs whatever of the given Debian packages is missing; a complete machine installs nothing.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg -s "$pkg" >/dev/null 2>&1 ||
           ! dpkg -s "$pkg" 2>/dev/null | grep -q '^Status: install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    # Another apt-get may hold the package lock for a while: wait for it.
    apt-get -o DPkg::Lock::Timeout=600 update -q
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends "${missing[@]}"
    if [[ " ${missing[*]} " == *" ejabberd "* ]]; then
        stop_package_ejabberd
    fi
}

# Installing ejabberd may start its system service (with an Erlang port mapper); the tests
# run servers of their own, on loopback only.
stop_package_ejabberd() {
    local pidfile=/run/ejabberd/ejabberd.pid
    if [ -s "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        invoke-rc.d ejabberd stop || kill "$(cat "$pidfile")" || true
        epmd -kill >/dev/null 2>&1 || true
    fi
}

# Configures (once) and builds everything into $BUILD_DIR.
build_all() {
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@"
    fi
    cmake --build "$BUILD_DIR" -j "$JOBS"
}
