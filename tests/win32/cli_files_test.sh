#!/usr/bin/env bash
# parafold-cli.exe under Wine on files made from the Linux side, as a Windows program meets them
# on a Linux share: a source that links to its own output is refused and keeps its text, so is a
# symbolic link at the output path to the source, and a hard link there is replaced while the
# source keeps its own. (Wine makes no symbolic link itself, so they are made here.) Traced
# by strace, the program flushes its result to disk when it replaces an earlier output, and only
# then. Usage: cli_files_test.sh PARAFOLD-CLI.exe. Needs scripts/wine-session.sh's Wine prefix.
set -u
cli=$1
: "${WINEPREFIX:?run under scripts/wine-session.sh}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

printf 'Only\r\ncopy\r\n' > p_lines_removed.txt
ln -s p_lines_removed.txt p.txt
wine "$cli" p.txt > out 2> err
check "source linked to its output: status" 1 $?
check "source linked to its output: says why" \
  "parafold-cli: Cannot replace 'p_lines_removed.txt': It is the source itself, reached through a link" \
  "$(tr -d '\r' < err)"
check "source linked to its output: text kept" "$(printf 'Only\r\ncopy\r\n' | od -c)" "$(od -c < p.txt)"

printf 'A\r\nb' > h.txt
ln h.txt h_lines_removed.txt
wine "$cli" h.txt > out 2> err
check "hard link at the output: status" 0 $?
check "hard link at the output: source kept" "$(printf 'A\r\nb' | od -c)" "$(od -c < h.txt)"
check "hard link at the output: result" "$(printf '\r\nAb\r\n' | od -c)" "$(od -c < h_lines_removed.txt)"
# Wine shows a Linux symbolic link as the file it points to, so one at the output path that
# points to the source looks like the source's only name: refused, and both stay as they were.
# (On Windows such a link is replaced; Wine makes none itself to test that.)
printf 'C\r\nd' > s.txt
ln -s s.txt s_lines_removed.txt
wine "$cli" s.txt > out 2> err
check "symbolic link at the output: status" 1 $?
check "symbolic link at the output: says why" \
  "parafold-cli: Cannot replace 's_lines_removed.txt': It is the source itself, reached through a link" \
  "$(tr -d '\r' < err)"
check "symbolic link at the output: source kept" "$(printf 'C\r\nd' | od -c)" "$(od -c < s.txt)"
check "symbolic link at the output: link kept" "s.txt" "$(readlink s_lines_removed.txt)"
check "no file left behind" \
  "err h.txt h_lines_removed.txt out p.txt p_lines_removed.txt s.txt s_lines_removed.txt" \
  "$(LC_ALL=C ls -A | tr '\n' ' ' | sed 's/ $//')"

# Wine's flush is an fsync in the program's own process (the rename happens in wineserver).
printf 'A\r\nb' > f.txt
flushes() {  # flushes LOG: how many flushes the traced run made
  grep -cE '^[0-9]+ +(fsync|fdatasync)\(' "$1"
}
# Whether strace can trace here at all is asked of a program of the system's own, so that a
# failing run of parafold-cli under it still fails the test.
if strace -f -qq -o /dev/null true 2> err; then
  strace -f -qq -o first.log -e trace=fsync,fdatasync wine "$cli" f.txt > out 2> err
  check "new output: status" 0 $?
  check "new output: flushes" 0 "$(flushes first.log)"
  strace -f -qq -o second.log -e trace=fsync,fdatasync wine "$cli" f.txt > out 2> err
  check "replaced output: status" 0 $?
  check "replaced output: flushes" 1 "$(flushes second.log)"
else
  skipped="the flush checks: strace cannot trace here: $(head -1 err)"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
if [ -n "${skipped-}" ]; then
  echo "all other checks passed; SKIP $skipped"
  exit 77
fi
echo "all checks passed"
