#!/usr/bin/env bash
# The Debian package: built by CPack, its dependencies the Debian packages the
# programs load, unpacked into a fresh directory tree with dpkg (dpkg -x, no
# system change), its configuration step registering the FreeTDS driver in a
# scratch unixODBC configuration, and the unpacked programs running: the
# server answers a query through tsql, the window starts, quillmoor-check
# checks against the unpacked server.
#   package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill -TERM $server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
deb=$(ls "$work"/out/quillmoor_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in tdsodbc unixodbc fonts-wine fonts-wqy-microhei libqt6widgets6 libqt6gui6 libqt6core6 libodbc2 \
    libsqlite3-0 libgssapi-krb5-2; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Every dependency is a Debian package (installed here, as the build needs them all).
for package in $(sed 's/([^)]*)//g; s/,/ /g' <<<"$depends"); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || fail "$package is not installed"
done

root=$work/root
dpkg -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
[ "$("$root/usr/bin/quillmoor-server" --version)" = "quillmoor-server 0.1" ] || fail "unpacked server --version"
grep -q 'ExecStart=.*"/usr/bin/quillmoor-server"' "$root/usr/lib/systemd/user/quillmoor-server.service" ||
  fail "the unit does not name /usr/bin/quillmoor-server"

# The configuration step against an empty unixODBC configuration, twice.
mkdir "$work/odbc"
touch "$work/odbc/odbcinst.ini"
ODBCSYSINI=$work/odbc sh "$work/control/postinst" configure
ODBCSYSINI=$work/odbc odbcinst -q -d -n FreeTDS | grep -q '^Driver=.*libtdsodbc.so$' || fail "postinst registered no driver"
cp "$work/odbc/odbcinst.ini" "$work/first.ini"
ODBCSYSINI=$work/odbc sh "$work/control/postinst" configure
cmp -s "$work/odbc/odbcinst.ini" "$work/first.ini" || fail "a second configure changed the registration"

# The unpacked server on a free loopback port.
"$root/usr/bin/quillmoor-server" --data-dir "$work/data" --listen 127.0.0.1:0 >"$work/server.out" 2>&1 &
server=$!
line=
for _ in $(seq 100); do
  line=$(grep -m1 '^listening on ' "$work/server.out" || true)
  [ -n "$line" ] && break
  kill -0 $server 2>/dev/null || break
  sleep 0.1
done
[ -n "$line" ] || fail "the unpacked server did not start: $(cat "$work/server.out")"
port=${line##*:}
answer=$(printf "SELECT N'quillmoor-ok' AS answer\ngo\nexit\n" | tsql -H 127.0.0.1 -p "$port" -U "$(id -un)" -P "" 2>&1)
grep -q '^quillmoor-ok$' <<<"$answer" || fail "no answer from the unpacked server: $answer"

# The unpacked window starts and keeps running until it is stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/quillmoor" >"$work/window.out" 2>&1 || status=$?
[ "$status" = 124 ] || fail "the unpacked window ended with $status: $(cat "$work/window.out")"
mkdir "$work/check"
"$(dirname "$0")/installed-check.sh" "$root/usr/bin" "$root/usr/share/quillmoor/quillmoor-check.schema.json" "$work/check"
echo "package $(basename "$deb") unpacks and runs"
