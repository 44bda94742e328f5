#!/usr/bin/env bash
# Builds the .deb with CPack and checks it as a packager would: lintian finds no error or
# warning; it holds exactly the programs (stripped), their man pages, the desktop entry, icon
# and metainfo under the application id, and the copyright and changelog; the desktop entry and
# the metainfo pass their validators; the programs it unpacks run.
# Usage: linux_package_test.sh CPACK CPACK_CONFIG WORK_DIR APP_ID
set -euo pipefail
cpack=$1 config=$2 work=$(realpath -m "$3") id=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$config" -B "$work" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "no single .deb: $(ls "$work")"
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Depends

echo "== contents"
expected="usr/bin/parafold
usr/bin/parafold-cli
usr/share/applications/$id.desktop
usr/share/doc/parafold/changelog.gz
usr/share/doc/parafold/copyright
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/parafold-cli.1.gz
usr/share/man/man1/parafold.1.gz
usr/share/metainfo/$id.metainfo.xml"
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
diff -u <(echo "$expected") <(echo "$actual") || fail "the package holds other files"
depends=$(dpkg-deb --field "$deb" Depends)
[[ "$depends" == *libqt6widgets6* && "$depends" == *libacl1* ]] ||
  fail "the dependencies were not found by dpkg-shlibdeps: $depends"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in parafold parafold-cli; do
  file "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
  "$root/usr/bin/$program" --version | head -1 | grep -qx "$program (Parafold) [0-9.]*" ||
    fail "$program --version"
  zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q '^\.SH SYNOPSIS' ||
    fail "the man page of $program has no synopsis"
done
printf 'A\nb' | "$root/usr/bin/parafold-cli" | cmp - <(printf '\r\nAb\r\n') ||
  fail "the packaged parafold-cli converts wrongly"

echo "== lintian"
# Informational tags are printed but pass; errors and warnings fail.
lintian --display-info "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log" || true
! grep -qE '^[EW]: ' "$work/lintian.log" || fail "lintian reports errors or warnings"

echo "== desktop entry and metainfo"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
grep -qx "Exec=parafold %f" "$root/usr/share/applications/$id.desktop" || fail "Exec line"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "metainfo"
echo "linux package: passed"
