#!/usr/bin/env bash
# Installs everything needed to build, run and test Telemond on Debian 12.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libgl-dev \
  libsqlite3-dev libcurl4-openssl-dev libsmbclient-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  python3 python3-aiosmtpd python3-impacket iproute2 util-linux openssl samba \
  libsystemd-dev dbus-daemon openssh-client openssh-server systemd \
  clang-format fonts-dejavu-core fonts-liberation2 >/dev/null
