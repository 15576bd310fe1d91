#!/usr/bin/env bash
# Installs the Debian 12 packages Telemond needs.
#   deps.sh          what building and running the program needs
#   deps.sh --tests  that, plus what the tests and benchmarks need: the test
#                    frameworks and the peers the tests start (SSH and SMB
#                    servers, a D-Bus daemon, an SMTP sink, ...)
# The package manager is left alone when everything is already installed.
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev libcurl4-openssl-dev libsmbclient-dev libsystemd-dev
  ca-certificates openssh-client fonts-liberation2 fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-format fonts-dejavu-core
  python3 python3-aiosmtpd python3-impacket iproute2 util-linux openssl
  samba dbus-daemon openssh-server systemd
)

packages=("${run_packages[@]}")
case "${1:-}" in
  --tests) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "Packages: all installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Packages missing (${missing[*]}); run as root or install sudo." >&2; exit 1; }
  SUDO="sudo"
fi
echo "Installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# debconf's note that apt-utils is missing is noise on a minimal system.
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" 2>&1 >/dev/null |
  { grep -v '^debconf: delaying package configuration' || true; } >&2
