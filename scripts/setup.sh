# Shared by scripts/run, scripts/test and scripts/screenshots: installs what is missing
# on a Debian machine, then configures and builds. Sourced, not run.

VELMORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELMORA_BUILD=${VELMORA_BUILD:-$VELMORA_ROOT/build}

# Debian packages the build and the tests need.
VELMORA_PACKAGES=(cmake make g++ qt6-base-dev qt6-translations-l10n libgtest-dev poppler-utils
    fonts-dejavu-core fonts-liberation2 clang libclang-rt-14-dev util-linux time pkg-config libsodium-dev libssl-dev libzxcvbn-dev libarchive-dev age
    libssh-dev libbotan-2-dev openssh-client
    man-db appstream desktop-file-utils shared-mime-info libglib2.0-bin xdg-utils
    dpkg-dev file lintian
    xdotool x11-apps # for trying the wizard by keyboard on xvfb-run: keys sent, screens taken
    xvfb xauth openbox # a real X server with a window manager for the keyboard test of the wizard
    dbus-daemon) # a bus of its own for the test of showing results in the file manager

velmora_install_packages() {
    local missing=()
    local package
    for package in "${VELMORA_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}

# velmora_build_in FOLDER [CMAKE ARGUMENTS...]: configures and builds into FOLDER.
velmora_build_in() {
    local folder=$1
    shift
    cmake -S "$VELMORA_ROOT" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
        cmake --build "$folder" --parallel "$(nproc)"
}

velmora_build() {
    velmora_build_in "$VELMORA_BUILD"
}
