#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: every piece in its place, the
# desktop entry, the metainfo and the unit pass their validators, the man
# pages render without warnings, the installed programs answer --help and
# --version and refuse an unknown argument, and the installed quillmoor-check
# runs against the installed server.
#   install-tree.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
id=org.quillmoor.Quillmoor
for file in bin/quillmoor lib/quillmoor/quillmoor-window.so bin/quillmoor-server bin/quillmoor-check \
    share/quillmoor/quillmoor-check.schema.json \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man1/quillmoor.1 share/man/man1/quillmoor-server.1 share/man/man1/quillmoor-check.1 \
    lib/systemd/user/quillmoor-server.service share/doc/quillmoor/screenshot.png; do
  [ -f "$prefix/$file" ] || fail "missing $file"
done
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
grep -qx 'Categories=Development;Database;' "$prefix/share/applications/$id.desktop" || fail "categories"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null || fail "metainfo"
(cd "$prefix" && systemd-analyze verify --man=no lib/systemd/user/quillmoor-server.service) || fail "systemd unit"
grep -q "ExecStart=.*\"$prefix/bin/quillmoor-server\" --data-dir \"\$\${XDG_DATA_HOME:-\$\$HOME/.local/share}/quillmoor/server\"" \
  "$prefix/lib/systemd/user/quillmoor-server.service" || fail "the unit does not start the installed server on the XDG data directory"
for page in quillmoor quillmoor-server quillmoor-check; do
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

[ "$("$prefix/bin/quillmoor-server" --version)" = "quillmoor-server 0.1" ] || fail "server --version"
"$prefix/bin/quillmoor-server" --help | grep -q -- '--data-dir DIR' || fail "server --help"
if "$prefix/bin/quillmoor-server" --frobnicate 2>"$prefix/err"; then fail "server took --frobnicate"; fi
grep -q "unknown argument '--frobnicate'" "$prefix/err" || fail "server's message for --frobnicate"

# Without a display: help, the version and refusing an argument need none.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/quillmoor" --version)" = "quillmoor 0.1" ] || fail "--version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/quillmoor" --help)
grep -q -- '--connection-string <text>' <<<"$help" || fail "--help lacks --connection-string"
grep -q -- '--platform <platformName' <<<"$help" || fail "--help lacks Qt's own options"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quillmoor" --frobnicate 2>"$prefix/err" || status=$?
[ "$status" = 2 ] || fail "quillmoor --frobnicate ended with $status"
grep -q '^quillmoor: unknown argument: --frobnicate$' "$prefix/err" || fail "quillmoor's message for --frobnicate"
mkdir "$prefix/work"
"$(dirname "$0")/installed-check.sh" "$prefix/bin" "$prefix/share/quillmoor/quillmoor-check.schema.json" "$prefix/work"
echo "install tree complete and valid"
