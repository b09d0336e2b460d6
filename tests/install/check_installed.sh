#!/usr/bin/env bash
# Checks an installed tree away from the build tree: the layout, the run
# paths, the installed oa-host's --help, and an offscreen open of the installed
# module against the test server.
#   check_installed.sh PREFIX      (OA_TEST_SOCKET names the test server)
# Used by install_test.sh (a staged `cmake --install`) and by .ci/run (the
# unpacked Debian package).
set -euo pipefail
prefix=$1
: "${OA_TEST_SOCKET:?the test server is not running (tools/test starts it)}"
work=$(mktemp -d /tmp/oa-installed.XXXXXX)
database=oa_installed_$$
sql() { mariadb --no-defaults -S "$OA_TEST_SOCKET" -uroot "$@"; }
cleanup() { sql -e "DROP DATABASE IF EXISTS $database" || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAILED ($prefix): $*" >&2; exit 1; }

# The layout: the program in bin, the libraries in <libdir>/oa-host, the data in share/oa-host.
host="$prefix/bin/oa-host"
[ -x "$host" ] || fail "no bin/oa-host"
module=$(find "$prefix" -path '*/oa-host/lib008_02.so' | head -1)
[ -n "$module" ] || fail "no lib008_02.so in a folder oa-host"
libraries=$(dirname "$module")
# (The open below needs every host library the module loads.)
[ -f "$prefix/share/oa-host/help/008_02.html" ] || fail "no help text in share/oa-host/help"
[ -f "$libraries/report-template.json" ] || fail "no report template beside the libraries"

# The desktop program: launcher, icons, manual page, copyright and changelog.
desktop="$prefix/share/applications/oa-host.desktop"
[ -f "$desktop" ] || fail "no launcher share/applications/oa-host.desktop"
desktop-file-validate "$desktop" || fail "the launcher does not validate"
grep -qx 'Exec=oa-host' "$desktop" || fail "the launcher does not start oa-host"
autostart="$prefix/share/oa-host/autostart/oa-host-remind.desktop"
desktop-file-validate "$autostart" || fail "the reminders' autostart entry is missing or does not validate"
grep -qx 'Exec=oa-host --remind' "$autostart" || fail "the autostart entry does not run oa-host --remind"
[ -f "$prefix/share/icons/hicolor/scalable/apps/oa-host.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/oa-host.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is $(file -b "$png")"
done
manual="$prefix/share/man/man1/oa-host.1.gz"
[ -f "$manual" ] || fail "no manual page share/man/man1/oa-host.1.gz"
# The manual page lists every option of --help (read whole first: grep -q
# ending a pipe early would fail it under pipefail).
zcat "$manual" | sed 's/\\-/-/g' > "$work/oa-host.1"
OA_LIBRARY_PATH='' "$host" --help > "$work/help-options.txt"
for option in $(grep -oE '^ +(-[a-z?], )?--[a-z-]+' "$work/help-options.txt" | grep -oE -- '--[a-z-]+'); do
  grep -q -- "$option" "$work/oa-host.1" || fail "the manual page lacks $option"
done
docs="$prefix/share/doc/oa-schedule-reminder"
head -1 "$docs/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "no machine-readable copyright file"
zcat "$docs/changelog.gz" | sed -n 1p | grep -q "^oa-schedule-reminder ($("$host" --version | head -1 | cut -d' ' -f2))" ||
  fail "the changelog does not start with this version"

# The run paths lead to the installed libraries, never to the build tree.
for file in "$host" "$module" "$libraries"/libsvc_*.so; do
  ldd "$file" | grep -E 'lib(platform|svc)_' | grep -v "=> $prefix/" && fail "$file finds a library outside $prefix"
done
OA_LIBRARY_PATH='' "$host" --help > "$work/help.txt" || fail "oa-host --help ended with $?"
grep -q -- '--module' "$work/help.txt" || fail "oa-host --help printed no options"

# The first run creates the host's tables; the database has no staff and the
# operator no right yet, so nothing opens: oa-host says so and ends with 3.
# With the right "02" the schedule window opens, its picture is saved, and
# oa-host ends normally when it closes.
run() { QT_QPA_PLATFORM=offscreen OA_LIBRARY_PATH='' timeout 120 "$host" --socket "$OA_TEST_SOCKET" --user root \
          --database "$database" --operator demo --menu 001 --open "$@"; }
status=0
run 2> "$work/first.txt" || status=$?
[ "$status" -eq 3 ] || fail "the first open ended with $status, not 3"
grep -q '没有职工数据' "$work/first.txt" || fail "the first open did not say that there is no staff data"
sql "$database" -e "INSERT INTO host_operator_rights VALUES ('demo', '001', '02,03,04,05')"
OA_HOST_TRACE="$work/trace" run --screenshot "$work/window.png" || fail "the open ended with $?"
[ -s "$work/window.png" ] || fail "the schedule window was not shown"
grep -q $'\t008_1001_002\tdemo\t' "$work/trace" || fail "the module traced no open"
echo "installed tree $prefix: oa-host --help and an offscreen open of the installed module work"
