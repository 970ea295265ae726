# Debian packages the suite needs to build, test and run; sourced by ./run and ./test.
QM58X_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libudev-dev libusb-1.0-0-dev
  xvfb xauth libbenchmark-dev
  dpkg-dev file appstream desktop-file-utils
  # Debian's package checker, which tst_package runs on every package it builds
  lintian
  # the desktop checks (tests/desktop): a window manager, window search, xprop and xwininfo
  openbox xdotool x11-utils
)
# The face of the application font, named once in cmake/Font.cmake.
QM58X_PACKAGES+=("$(sed -n 's/^set(QM58X_FONT_PACKAGE "\(.*\)")$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../cmake/Font.cmake")")

qm58x_install_packages() {
  local missing=()
  local p
  for p in "${QM58X_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}
