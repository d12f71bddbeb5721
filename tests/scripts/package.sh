#!/usr/bin/env bash
# The Debian package (root only): scripts/package builds it, lintian finds no
# error in it (its warnings are printed), dpkg installs it with every file in
# place, the installed net edition runs from /usr/bin, reads its server list
# in /etc and, run by root or by another user, logs to the home folder; dpkg
# removes it (keeping the edited list) and purges it without a trace.  The
# package is built in BUILD_DIR/package (kept, so that a second run only
# rebuilds what changed).
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
: "${BUILD_DIR:?}" "${SOURCE_DIR:?}"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
# The package is built apart from BUILD_DIR: one run per suite is enough.
grep -q '^VOLARIX_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" && skip "tested in the normal build"
need_tools dpkg dpkg-deb lintian setpriv
pkg=volarix-installer
pkg_state() { dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true; }
case "$(pkg_state)" in
  "" | not-installed) ;;
  *) skip "$pkg is installed already; this test would replace it" ;;
esac
files=(/usr/bin/volarix-installer /usr/bin/volarix-installer-net
  /usr/share/applications/volarix-installer.desktop
  /usr/share/applications/volarix-installer-net.desktop
  /usr/share/icons/hicolor/64x64/apps/volarix-installer.png
  /usr/share/man/man1/volarix-installer.1.gz /usr/share/man/man1/volarix-installer-net.1.gz
  /etc/volarix-installer/servers.txt /usr/share/doc/volarix-installer/copyright
  /usr/share/doc/volarix-installer/changelog.Debian.gz)
for f in "${files[@]}"; do
  [ ! -e "$f" ] || skip "$f exists already; this test would replace it"
done
make_scratch
WORK=$SCRATCH
# A log some other run left in /usr/bin must stay as it is.
bin_log() { [ ! -e /usr/bin/Log.txt ] || stat -c '%s %Y %i' /usr/bin/Log.txt; }
bin_log_before=$(bin_log)

"$SOURCE_DIR/scripts/package" "$BUILD_DIR/package" > "$WORK/package_out" 2>&1 ||
  { tail -n 30 "$WORK/package_out"; fail "scripts/package"; }
deb=$(tail -n 1 "$WORK/package_out")
[ -f "$deb" ] || fail "scripts/package did not name its package: $deb"

lintian "$deb" > "$WORK/lintian" 2>&1 || true
if grep -q '^E: ' "$WORK/lintian"; then
  cat "$WORK/lintian"
  fail "lintian reports errors"
fi
grep '^[WI]: ' "$WORK/lintian" | sed 's/^/lintian: /' || true
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)
grep -q "^/etc/volarix-installer/servers.txt$" <<< "$conffiles" || fail "the server list is not a conffile"

at_exit "dpkg -P $pkg > /dev/null 2>&1"
dpkg -i "$deb" > "$WORK/dpkg_out" 2>&1 || { cat "$WORK/dpkg_out"; fail "dpkg -i"; }
for f in "${files[@]}"; do [ -f "$f" ] || fail "$f not installed"; done
expect_eq "$(readlink /usr/share/man/man1/volarix-installer-net.1.gz)" "volarix-installer.1.gz" \
  "net edition's manual page"

# Installed system-wide, the net edition logs to the home folder, whoever runs it.
mkdir -m 777 "$WORK/root_home" "$WORK/user_home"
chmod 755 "$WORK"
expect_eq "$(HOME="$WORK/root_home" /usr/bin/volarix-installer-net --version)" \
  "volarix-installer-net: the Volarix 9 installer, net edition" "--version"
grep -q -- "--servers=FILE" <<< "$(HOME="$WORK/root_home" /usr/bin/volarix-installer-net --help)" ||
  fail "--help of the installed net edition"
# Without --servers or a list beside it, the net edition reads the list in
# /etc: one naming a closed local port fails at once, naming that server.
printf 'I\n900 edited\nSERVERS\nSERVER 127.0.0.1:9 /v/ Edited list\nVERSION Volarix 9\n' \
  > /etc/volarix-installer/servers.txt
set +e
HOME="$WORK/user_home" setpriv --reuid=nobody --regid=nogroup --clear-groups \
  /usr/bin/volarix-installer-net --unattended -path "$WORK/user_home/dest/" \
  > "$WORK/net_out" 2>&1 < /dev/null
STATUS=$?
set -e
RUN_OUT=$WORK/net_out expect_status 2 "the net edition with the edited /etc list"
grep -qF "Edited list (127.0.0.1:9): " "$WORK/net_out" ||
  { cat "$WORK/net_out"; fail "the /etc list was not read"; }
for home in root_home user_home; do
  grep -q "^log.txt for Volarix" "$WORK/$home/Log.txt" || fail "no log in $home"
done
if [ "$(bin_log)" != "$bin_log_before" ]; then
  [ -n "$bin_log_before" ] || rm -f /usr/bin/Log.txt
  fail "the net edition wrote /usr/bin/Log.txt"
fi

dpkg -r "$pkg" > "$WORK/dpkg_out" 2>&1 || { cat "$WORK/dpkg_out"; fail "dpkg -r"; }
grep -qF "Edited list" /etc/volarix-installer/servers.txt ||
  fail "dpkg -r removed the edited conffile"
dpkg -P "$pkg" > "$WORK/dpkg_out" 2>&1 || { cat "$WORK/dpkg_out"; fail "dpkg -P"; }
for f in "${files[@]}" /etc/volarix-installer /usr/share/doc/volarix-installer; do
  [ ! -e "$f" ] || fail "$f left after purging"
done
case "$(pkg_state)" in
  "" | not-installed) ;;
  *) fail "dpkg still has $pkg: $(pkg_state)" ;;
esac
echo "package: ok"
