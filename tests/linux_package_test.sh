#!/usr/bin/env bash
# Builds the .deb files with CPack and checks them as a packager would: one for each PACKAGE
# given, and lintian finds no error or warning in any; no ELF file keeps the compilers'
# .comment or .note. parafold holds exactly the programs (stripped), their man pages (with examples, related
# pages and where to report bugs, and clean under mandoc's lint), the desktop entry, icon
# and metainfo under the application id, and the copyright and changelog; the desktop entry and
# the metainfo pass their validators; the programs it unpacks run; installing it leaves the
# default program for text files as it was; the window has its icon with and without Qt's SVG
# plugins, the class its desktop entry names, and a recommended font for its Japanese texts;
# without a display it says so, or how it is used, instead of aborting.
# Usage: linux_package_test.sh CPACK CPACK_CONFIG WORK_DIR APP_ID PACKAGE...
set -euo pipefail
cpack=$1 config=$2 work=$(realpath -m "$3") id=$4
packages=("${@:5}")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# What this machine cannot check: the test goes on, and ends as skipped (77) when all else passed.
skipped=()
skip() {
  echo "SKIP: $*"
  skipped+=("$*")
}

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$config" -B "$work" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$config")
arch=$(dpkg --print-architecture)
diff -u <(printf "%s_${version}_$arch.deb\n" "${packages[@]}" | LC_ALL=C sort) \
  <(cd "$work" && ls -- *.deb | LC_ALL=C sort) || fail "not one .deb for each package"
for package in "${packages[@]}"; do
  deb="$work/${package}_${version}_$arch.deb"
  echo "== $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Section Depends
  dpkg-deb -x "$deb" "$work/root-$package"
  while read -r elf; do
    notes=$(readelf -S --wide "$elf" | grep -oE ' \.(comment|note) ' || true)
    [[ -z "$notes" ]] || fail "${elf#"$work/root-"} keeps its section(s)" $notes
  done < <(find "$work/root-$package" -type f -exec sh -c \
    'for f; do [ "$(head -c4 "$f" | od -An -tx1 | tr -d " ")" = 7f454c46 ] && echo "$f"; done' sh {} +)
done

echo "== lintian"
# Informational tags are printed but pass; errors and warnings fail.
lintian --display-info "$work"/*.deb 2>&1 | grep -v 'running with root privileges' |
  tee "$work/lintian.log" || true
! grep -qE '^[EW]: ' "$work/lintian.log" || fail "lintian reports errors or warnings"

deb="$work/parafold_${version}_$arch.deb"

echo "== contents"
expected="usr/bin/parafold
usr/bin/parafold-cli
usr/share/applications/$id.desktop
usr/share/doc/parafold/changelog.gz
usr/share/doc/parafold/copyright
usr/share/icons/hicolor/128x128/apps/$id.png
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/24x24/apps/$id.png
usr/share/icons/hicolor/256x256/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/64x64/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/parafold-cli.1.gz
usr/share/man/man1/parafold.1.gz
usr/share/metainfo/$id.metainfo.xml"
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
diff -u <(echo "$expected") <(echo "$actual") || fail "the package holds other files"
depends=$(dpkg-deb --field "$deb" Depends)
[[ "$depends" == *libqt6widgets6* && "$depends" == *libacl1* ]] ||
  fail "the dependencies were not found by dpkg-shlibdeps: $depends"

root="$work/root-parafold"
for program in parafold parafold-cli; do
  file "$root/usr/bin/$program" | grep ', stripped' > /dev/null || fail "$program is not stripped"
  "$root/usr/bin/$program" --version | sed -n 1p | grep -x "$program (Parafold) [0-9.]*" > /dev/null ||
    fail "$program --version"
  page="$root/usr/share/man/man1/$program.1.gz"
  for section in SYNOPSIS EXAMPLES '"SEE ALSO"' '"REPORTING BUGS"'; do
    zcat "$page" | grep -x "\.SH $section" > /dev/null || fail "the man page of $program has no $section"
  done
  # Warnings included: a date mandoc cannot read is one.
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || true
  [[ -z "$lint" ]] || fail "mandoc finds faults in the man page of $program: $lint"
  # Within 80 columns, with none to spare so that no terminal wraps.
  long=$("$root/usr/bin/$program" --help | awk 'length > 79')
  [[ -z "$long" ]] || fail "$program --help has lines over 79 characters: $long"
  # help2man takes an option's tag up to two spaces (or a line end): each option of --help
  # must come out as its own entry, tagged with the option alone.
  tags=$(zcat "$page" | sed -n '/^\.TP$/{n;s/\\f[BIRP]//g;s/\\-/-/g;p}')
  while read -r tag; do
    [[ "$tag" =~ ^(-[[:alnum:]](, )?)?(--[a-z][a-z-]*(=[A-Z]+)?)?$ ]] ||
      fail "$program --help: no two spaces after the option in '$tag'"
    grep -qxF -- "$tag" <<< "$tags" || fail "the man page of $program has no entry '$tag': $tags"
  done < <("$root/usr/bin/$program" --help | sed -n 's/^ \{1,10\}\(-.*\)/\1/p' | sed 's/  .*//')
done
printf 'A\nb' | "$root/usr/bin/parafold-cli" | cmp - <(printf '\r\nAb\r\n') ||
  fail "the packaged parafold-cli converts wrongly"

in_list() {  # in_list WORD LIST...: whether WORD is among the LIST
  local word=$1 item
  shift
  for item; do [[ "$item" == "$word" ]] && return 0; done
  return 1
}
files_of() {  # files_of PACKAGE: the files and links of its .deb, without folders
  dpkg-deb --fsys-tarfile "$work/${1}_${version}_$arch.deb" | tar -t | grep -v '/$' |
    sed 's|^\./||' | LC_ALL=C sort
}
# A C program built against the unpacked -dev package as pkg-config gives it, run on the
# unpacked library: it converts as parafold-cli does.
if in_list libparafold-dev "${packages[@]}"; then
  echo "== the shared library"
  lib=libparafold1 dev=libparafold-dev
  in_list $lib "${packages[@]}" || fail "libparafold-dev without $lib"
  # The library package holds the library under its full version and the link named by its
  # SONAME; the -dev package the link name, the headers and the pkg-config file.
  real=$(files_of $lib | grep -E '^usr/lib/(.*/)?libparafold\.so\.[0-9]+\.[0-9]+\.[0-9]+$') ||
    fail "$lib holds no libparafold.so.X.Y.Z: $(files_of $lib)"
  soname=$(readelf -d "$work/root-$lib/$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
  echo "SONAME $soname"
  [[ "$soname" == libparafold.so.${version%%.*} ]] || fail "the library's SONAME is '$soname'"
  libdir=$(dirname "$real")
  diff -u <(printf '%s\n' "$libdir/$soname" "$real" usr/share/doc/$lib/changelog.gz \
    usr/share/doc/$lib/copyright | LC_ALL=C sort) <(files_of $lib) || fail "$lib holds other files"
  [[ "$(readlink "$work/root-$lib/$libdir/$soname")" == "$(basename "$real")" ]] ||
    fail "$soname does not link to $(basename "$real")"
  [[ "$(readlink "$work/root-$dev/$libdir/libparafold.so")" == "$soname" ]] ||
    fail "$dev has no link libparafold.so to $soname"
  ! files_of $dev | grep -vE "^(usr/include/parafold/[a-z_]+\.h|$libdir/libparafold\.so|$libdir/pkgconfig/parafold\.pc|usr/share/doc/$dev/(changelog\.gz|copyright))$" ||
    fail "$dev holds other files"
  # Debian's shared library policy: the shlibs file names the package, ldconfig runs through
  # dpkg's trigger, and no maintainer script does it again.
  shlibs=$(dpkg-deb --info "$work/${lib}_${version}_$arch.deb" shlibs)
  echo "shlibs: $shlibs"
  [[ "$shlibs" == "libparafold ${version%%.*} $lib (>= $version)" ]] || fail "the shlibs file"
  dpkg-deb --info "$work/${lib}_${version}_$arch.deb" triggers | grep -x 'activate-noawait ldconfig' > /dev/null ||
    fail "$lib does not activate the ldconfig trigger"
  ! dpkg-deb --info "$work/${lib}_${version}_$arch.deb" | grep -E ' (postinst|postrm|preinst|prerm)$' > /dev/null ||
    fail "$lib has maintainer scripts"
  [[ "$(dpkg-deb --field "$work/${dev}_${version}_$arch.deb" Depends)" == *"$lib (= $version)"* ]] ||
    fail "$dev does not depend on $lib of its own version"
  # Both unpacked into one tree, as installing them puts them in one.
  both="$work/root-$lib-$dev"
  dpkg-deb -x "$work/${lib}_${version}_$arch.deb" "$both"
  dpkg-deb -x "$work/${dev}_${version}_$arch.deb" "$both"
  # The file names the folders it is installed in: read as from a root of its own.
  [[ "$(PKG_CONFIG_LIBDIR="$both/$libdir/pkgconfig" pkg-config --variable=prefix parafold)" == /usr ]] ||
    fail "pkg-config's file does not give the .deb's prefix, /usr"
  flags=$(PKG_CONFIG_LIBDIR="$both/$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$both" \
    pkg-config --cflags --libs parafold) || fail "pkg-config does not know parafold"
  echo "pkg-config: $flags"
  cat > "$work/use_library.c" << 'END'
#include <parafold/parafold_c.h>
#include <stdio.h>
int main(void) {
  static const char text[] = "A\nb";
  size_t size;
  parafold_restorer* restorer = parafold_new(PARAFOLD_JOIN, PARAFOLD_CRLF, NULL, 1);
  const char* result = restorer ? parafold_restore(restorer, text, sizeof text - 1, &size) : NULL;
  if (result == NULL) return fprintf(stderr, "%s\n", parafold_last_error(restorer)), 1;
  fwrite(result, 1, size, stdout);
  parafold_free(restorer);
  return 0;
}
END
  # shellcheck disable=SC2086
  cc -Wall -Werror -o "$work/use_library" "$work/use_library.c" $flags ||
    fail "a C program does not build against $dev"
  loaded=$(LD_LIBRARY_PATH="$both/$libdir" ldd "$work/use_library" 2>&1) || true
  grep -F "$both/$libdir/$soname" <<< "$loaded" > /dev/null ||
    fail "the C program does not load the packaged library: $loaded"
  LD_LIBRARY_PATH="$both/$libdir" "$work/use_library" | cmp - <(printf '\r\nAb\r\n') ||
    fail "the packaged library converts wrongly"
  echo "a C program built with pkg-config's flags ran on the packaged library"
fi
if in_list python3-parafold "${packages[@]}"; then
  echo "== the Python module"
  py=python3-parafold
  site=usr/lib/python3/dist-packages
  ! files_of $py | grep -vE "^($site/parafold/[A-Za-z_.0-9-]+\.(py|so)|usr/share/doc/$py/(changelog\.gz|copyright))$" ||
    fail "$py holds other files: $(files_of $py)"
  [[ "$(dpkg-deb --field "$work/${py}_${version}_$arch.deb" Depends)" == *"python3 (>= "* ]] ||
    fail "$py does not depend on python3"
  # Debian's own interpreter, which reads dist-packages, imports it from the package's tree.
  PYTHONPATH="$work/root-$py/$site" /usr/bin/python3 -c '
import sys, parafold
assert parafold.__file__.startswith(sys.argv[1]), parafold.__file__
sys.stdout.buffer.write(parafold.restore(b"A\nb", mode="join", line_ends="crlf"))
' "$work/root-$py/" | cmp - <(printf '\r\nAb\r\n') || fail "the packaged Python module"
  echo "the packaged module imports and converts"
fi

echo "== desktop entry and metainfo"
desktop="$root/usr/share/applications/$id.desktop"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop entry"
grep -qx "Exec=parafold %f" "$desktop" || fail "Exec line"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "metainfo (appstreamcli)"
appstream-util validate --nonet "$metainfo" || fail "metainfo (appstream-util)"
# One home page for the package and the metainfo.
homepage=$(dpkg-deb --field "$deb" Homepage)
echo "Homepage: $homepage"
[[ "$homepage" == https://* ]] || fail "the package names no home page"
grep -qF "<url type=\"homepage\">$homepage</url>" "$metainfo" ||
  fail "the metainfo's home page is not the package's, $homepage"
# Software centres read the types from the metainfo: it may claim none that the desktop entry
# leaves out, or they would offer Parafold to open those files.
desktop_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n')
while read -r type; do
  grep -qxF "$type" <<< "$desktop_types" ||
    fail "the metainfo claims $type, which the desktop entry leaves out"
done < <(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo")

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


echo "== the window without a display"
no_display() {  # no_display EXPECTED_STATUS ARGUMENT...: one message, that status, no abort
  local expected=$1 status=0
  shift
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/parafold" "$@" > "$work/out" \
    2> "$work/err" < /dev/null || status=$?
  echo "  parafold $*: status $status: $(head -1 "$work/err")"
  [[ $status -eq $expected ]] || fail "parafold $* without a display: status $status, not $expected"
  [[ -s "$work/err" && ! -s "$work/out" ]] || fail "parafold $* without a display: no message"
}
unset DISPLAY
no_display 2 --bogus
no_display 2 one.txt two.txt
no_display 1
[[ $(wc -l < "$work/err") -eq 1 ]] || fail "more than one line without a display: $(cat "$work/err")"
# A display that is named but not there.
n=99
while [[ -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
DISPLAY=:$n no_display 1
[[ $(wc -l < "$work/err") -eq 1 ]] || fail "more than one line for a missing display: $(cat "$work/err")"

echo "== the window"
cd "$work"  # where the open dialog starts
shots="$work/shots"
mkdir -p "$shots" "$work/runtime" "$work/config"
chmod 700 "$work/runtime"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$work/display" 2> /dev/null &
xvfb=$!
app=
stop() {
  [[ -z "$app" ]] || kill "$app" 2> /dev/null || true
  kill "$xvfb" 2> /dev/null && wait "$xvfb" 2> /dev/null
}
trap stop EXIT
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME
caption='^Remove extra new lines from a text file converted from PDF$'

open_window() {  # open_window [COMMAND...]: starts the packaged window through COMMAND
  "$@" "$root/usr/bin/parafold" > "$work/app.log" 2>&1 &
  app=$!
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "$caption" 2> /dev/null | head -1) || true
    [[ -n "$window" ]] && return 0
    sleep 0.1
  done
  cat "$work/app.log"
  fail "the packaged window did not open"
}
close_window() {
  kill "$app"
  wait "$app" 2> /dev/null || true
  app=
}
has_icon() { [[ "$(xprop -id "$window" _NET_WM_ICON)" == *'Icon ('* ]]; }

open_window
sleep 0.5
import -window "$window" "$shots/window.png"
has_icon || fail "the window has no icon"
# Docks link a window to its launcher by the class in WM_CLASS.
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$id.desktop")
echo "WM_CLASS class: $wm_class, StartupWMClass: $startup_class"
[[ -n "$wm_class" && "$wm_class" == "$startup_class" ]] ||
  fail "the window's class '$wm_class' is not the desktop entry's '$startup_class'"
close_window

# Without Qt's SVG plugins, as where libqt6svg6 is not installed: each is covered by an empty
# file in a mount namespace of the program's own.
mapfile -t svg_plugins < <(dpkg -L libqt6svg6 2> /dev/null | grep '/plugins/.*\.so$')
if ! unshare -m true 2> /dev/null; then
  skip "the window without Qt's SVG plugins: no mount namespace here"
else
  # The program comes last; unshare and bash each become the next one, so $app is the window's.
  open_window unshare -m bash -c \
    'for f in "${@:1:$#-1}"; do mount --bind /dev/null "$f"; done; exec "${@: -1}"' \
    hide "${svg_plugins[@]}"
  has_icon || fail "without Qt's SVG plugins the window has no icon"
  close_window
  echo "the window has its icon with and without Qt's SVG plugins (${#svg_plugins[@]} hidden)"
fi

echo "== a font for the Japanese texts of the open dialog"
recommends=$(dpkg-deb --field "$deb" Recommends)
echo "Recommends: $recommends"
font_package=$(grep -oE 'fonts-(vlgothic|noto-cjk)' <<< "$recommends" | head -1) ||
  fail "the package recommends no font with Japanese letters"
dpkg -s "$font_package" > /dev/null 2>&1 || fail "$font_package is not installed here"
fonts_conf() {  # fonts_conf NAME PACKAGE...: a fontconfig set-up with those packages' fonts only
  local name=$1
  shift
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
    dpkg -L "$@" | grep -E '\.(ttf|otf|ttc)$' | xargs -n1 dirname | sort -u | sed 's|.*|<dir>&</dir>|'
    echo "<cachedir>$work/fontcache</cachedir></fontconfig>"
  } > "$work/$name.conf"
  echo "$work/$name.conf"
}
without=$(fonts_conf without fonts-dejavu-core)
with=$(fonts_conf with fonts-dejavu-core "$font_package")
# Every letter of the dialog's type list, as fontconfig asks for it.
letters=$(printf '%s' 'テキストファイルすべての' | iconv -f UTF-8 -t UTF-16BE | od -An -v -tx1 |
  tr -s ' ' '\n' | sed '/^$/d' | paste -d '' - - | tr '\n' ' ')
[[ -z "$(FONTCONFIG_FILE=$without fc-list ":charset=$letters" family)" ]] ||
  fail "DejaVu alone has the Japanese letters, so the check below shows nothing"
[[ -n "$(FONTCONFIG_FILE=$with fc-list ":charset=$letters" family)" ]] ||
  fail "$font_package lacks letters of the open dialog"
for fonts in without with; do
  open_window env FONTCONFIG_FILE="$work/$fonts.conf"
  xdotool mousemove --window "$window" 620 32 click 1  # Browse
  dialog=
  for _ in $(seq 200); do
    dialog=$(xdotool search --onlyvisible --pid "$app" 2> /dev/null | grep -vx "$window" | head -1) || true
    [[ -n "$dialog" ]] && break
    sleep 0.1
  done
  [[ -n "$dialog" ]] || fail "Browse opened no dialog"
  sleep 1
  import -window "$dialog" "$shots/dialog-$fonts-cjk-font.png"
  close_window
done
difference=$(compare -metric AE "$shots/dialog-without-cjk-font.png" \
  "$shots/dialog-with-cjk-font.png" null: 2>&1) || true
[[ "$difference" != 0 ]] || fail "the dialog looks the same with and without $font_package"
echo "the dialog with and without $font_package: shots in $shots"

if [[ ${#skipped[@]} -gt 0 ]]; then
  printf 'linux package: all else passed, but skipped %s\n' "${skipped[@]}"
  exit 77
fi
echo "linux package: passed"
