#!/usr/bin/env bash
# Builds the .deb with CPack and checks it as a packager would: lintian finds no error or
# warning; it holds exactly the programs (stripped), their man pages, the desktop entry, icon
# and metainfo under the application id, and the copyright and changelog; the desktop entry and
# the metainfo pass their validators; the programs it unpacks run; installing it leaves the
# default program for text files as it was.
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
[[ "$(dpkg-deb --field "$deb" Depends)" == *libqt6widgets6* ]] ||
  fail "the dependencies were not found by dpkg-shlibdeps"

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

echo "== the default program for text files"
# A data folder of its own, as a desktop reads /usr/share: a real editor's entries from its
# Debian package, then Parafold's as dpkg installs it, each followed by the cache that dpkg's
# trigger makes. Where no default is set, GLib and xdg-mime take the first program the cache
# lists for the type, by the name of its entry.
xdg="$work/xdg"
mkdir -p "$xdg/data/applications" "$xdg/home" "$xdg/config"
mapfile -t editor < <(dpkg -L mousepad 2> /dev/null | grep '^/usr/share/applications/.*\.desktop$')
[[ ${#editor[@]} -gt 0 ]] || fail "no desktop entry of mousepad (scripts/deps.sh test installs it)"
cp "${editor[@]}" "$xdg/data/applications/"
in_xdg() {
  env -i PATH="$root/usr/bin:$PATH" HOME="$xdg/home" XDG_CONFIG_HOME="$xdg/config" \
    XDG_DATA_HOME="$xdg/home/data" XDG_CONFIG_DIRS="$xdg/etc" XDG_DATA_DIRS="$xdg/data" "$@"
}
defaults() {
  update-desktop-database "$xdg/data/applications"
  echo "gio: $(in_xdg gio mime text/plain | sed -n 's/^Default application.*: //p')"
  echo "xdg-mime: $(in_xdg xdg-mime query default text/plain)"
}
before=$(defaults)
cp "$root/usr/share/applications/$id.desktop" "$xdg/data/applications/"
after=$(defaults)
sed 's/^/before: /' <<< "$before"
sed 's/^/after:  /' <<< "$after"
[[ $(grep -c ' org\.xfce\.mousepad\.desktop$' <<< "$before") -eq 2 ]] ||
  fail "the editor is not the default before Parafold is installed"
[[ "$after" == "$before" ]] || fail "installing Parafold changed the default program for text files"
# Offered all the same wherever "Open With" lists every program: shown, and given the file.
! grep -qE '^(NoDisplay|Hidden)=true|^OnlyShowIn=' "$root/usr/share/applications/$id.desktop" ||
  fail "the desktop entry is hidden from program lists"

echo "linux package: passed"
