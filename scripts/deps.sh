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
  libsqlite3-dev libcurl4-openssl-dev libsmbclient-dev libsystemd-dev libxcb1-dev
  ca-certificates openssh-client fonts-liberation2 fonts-dejavu-core
  qt6-wayland
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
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

[ ${#missing[@]} -eq 1 ] && noun=package || noun=packages
echo "Installing ${#missing[@]} $noun: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "Installing packages needs root: run this as root, or install sudo (as root: apt-get install sudo) and add this user to the sudo group (adduser $(id -un) sudo, then log in again)." >&2
    exit 1
  }
  # Said before sudo asks for a password, so that the prompt is not a surprise.
  echo "Installing packages needs root: the package manager runs through sudo, which may ask for the password of $(id -un)."
  # sudo's own reason (a wrong password, no terminal, a sudoers rule) is passed
  # on; its prompts and "Sorry, try again." go to the terminal, not to stderr.
  sudo_said=$(mktemp)
  if ! sudo -v 2>"$sudo_said"; then
    echo "sudo refused, so nothing was installed. sudo said:" >&2
    if [ -s "$sudo_said" ]; then sed 's/^/  /' "$sudo_said" >&2; else echo "  (nothing)" >&2; fi
    echo "Run this as root, or as a user that sudo lets run commands (see the README)." >&2
    rm -f "$sudo_said"
    exit 1
  fi
  cat "$sudo_said" >&2
  rm -f "$sudo_said"
  SUDO="sudo"
fi

# The tests' peers (an SSH server, Samba) would be enabled at boot and started
# at once by their packages. The tests start their own in namespaces and need
# only the programs, so no service starts during the install, and a service the
# install enabled is disabled again; one that was enabled before stays so.
servers=(ssh smbd nmbd samba-ad-dc)
# The links that start a service at boot: systemd's wants-links, SysV's S links.
boot_links() {
  ls -d /etc/systemd/system/*.wants/"$1".service /etc/rc[2-5].d/S[0-9][0-9]"$1" 2>/dev/null || true
}
is_active() {
  [ -d /run/systemd/system ] && systemctl --quiet is-active "$1.service" 2>/dev/null
}
declare -A links_before active_before
for s in "${servers[@]}"; do
  links_before[$s]=$(boot_links "$s")
  active_before[$s]=$(is_active "$s" && echo yes || true)
done
policy=/usr/sbin/policy-rc.d
saved_policy=""
restore_policy() {
  if [ -n "$saved_policy" ]; then
    $SUDO mv -f "$saved_policy" "$policy"
  else
    $SUDO rm -f "$policy"
  fi
}
if [ -e "$policy" ]; then
  saved_policy="$policy.telemond-saved"
  $SUDO mv -f "$policy" "$saved_policy"
fi
trap restore_policy EXIT
# Exit code 101: the package scripts start no service.
printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
$SUDO chmod 755 "$policy"

# The package manager's own progress, read from its status lines
# ("dlstatus:3:12.5:Retrieving file 3 of 40", "pmstatus:libfoo:30.0:Unpacking
# libfoo"), as a line every few seconds; a step that runs long without news
# still gets one. Everything else on its output is dropped, as with -qq.
# $1 names the downloads: the package lists, or the packages.
progress() {
  local line phase pct what shown_phase="" shown_at=$SECONDS rc
  local status='^(dl|pm)status:.*:([0-9]+)(\.[0-9]*)?:(.*)$'
  while :; do
    IFS= read -r -t 5 line && rc=0 || rc=$?
    if [ "$rc" -gt 128 ]; then
      echo "  ${shown_phase:-$1}: still at work ($((SECONDS - start)) s)"
      continue
    fi
    [ "$rc" -eq 0 ] || [ -n "$line" ] || break
    if [[ $line =~ $status ]]; then
      [ "${BASH_REMATCH[1]}" = dl ] && phase=$1 || phase=installing
      pct=${BASH_REMATCH[2]} what=${BASH_REMATCH[4]}
      if [ "$phase" != "$shown_phase" ] || [ $((SECONDS - shown_at)) -ge 5 ]; then
        # Package lists come without a total, so without a percentage.
        [ "$pct" -eq 0 ] && [ "$phase" = "$1" ] && pct="" || pct=" $pct%"
        echo "  $phase$pct: $what ($((SECONDS - start)) s)"
        shown_phase=$phase shown_at=$SECONDS
      fi
    fi
    [ "$rc" -eq 0 ] || break
  done
}
# debconf's note that apt-utils is missing is noise on a minimal system.
errors() { { grep -v '^debconf: delaying package configuration' || true; } >&2; }
# apt-get with its status lines to progress and its errors passed on.
apt_get() {
  local downloads=$1
  shift
  { $SUDO apt-get -qq -o APT::Status-Fd=1 "$@" 2>&1 1>&3 3>&- | errors; } 3>&1 | progress "$downloads"
}
export DEBIAN_FRONTEND=noninteractive
start=$SECONDS
apt_get "package lists" update
apt_get downloading install -y --no-install-recommends "${missing[@]}"
echo "  installed in $((SECONDS - start)) s"
restore_policy
trap - EXIT

# The boot links of a service that the install added.
added_links() {
  boot_links "$1" | grep -vxF -e "${links_before[$1]:-/}" || true
}
for s in "${servers[@]}"; do
  new_links=$(added_links "$s")
  if grep -q '/systemd/' <<<"$new_links"; then
    # systemctl edits the links without a running systemd, and turns the SysV
    # links of the same service into stop links too. (deb-systemd-helper, which
    # the package scripts use, refuses to run outside a package install.)
    $SUDO systemctl --quiet disable "$s.service" >/dev/null 2>&1 || true
  fi
  if grep -q '/rc[2-5].d/' <<<"$(added_links "$s")"; then
    # Only the S links: systemd's links were seen to above.
    $SUDO env _SKIP_SYSTEMD_NATIVE=1 update-rc.d "$s" disable >/dev/null 2>&1 || true
  fi
  if is_active "$s" && [ -z "${active_before[$s]}" ]; then
    $SUDO systemctl stop "$s.service"
    new_links+=" (stopped)"
  fi
  [ -n "$new_links" ] || continue
  left=$(added_links "$s")
  if [ -n "$left" ]; then
    echo "Service $s: still enabled at boot; remove these links by hand: ${left//$'\n'/ }" >&2
  else
    echo "Service $s: not enabled at boot and not running (the tests start their own)."
  fi
done
echo "These packages stay installed: ${missing[*]}"
echo "To remove them: ${SUDO:+sudo }apt-get purge --autoremove ${missing[*]}"
