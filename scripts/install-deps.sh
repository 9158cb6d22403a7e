#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the program.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  qt6-qpa-plugins libqt6svg6
  fonts-dejavu-core fonts-liberation
  xvfb xdotool x11-utils x11-xserver-utils wmctrl openbox imagemagick
  clang libclang-rt-14-dev
  # the mail core: SQLite driver, GMime, the keychain
  libqt6sql6-sqlite libsqlite3-dev libgmime-3.0-dev qtkeychain-qt6-dev libsecret-1-0
  # real peers for the mail tests and benches
  dovecot-core dovecot-pop3d python3-aiosmtpd openssl gnome-keyring dbus mpop msmtp
  # tools the end-to-end tests read and check with
  libsecret-tools sqlite3 strace
  # Qt's own Russian texts, and assistive technology for the accessibility test
  qt6-translations-l10n at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
