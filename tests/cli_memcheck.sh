#!/usr/bin/env bash
# Runs parafold-cli under valgrind's memcheck on each of its paths (files, a failure among them,
# standard streams, usage errors): any invalid access, uninitialised read or leak fails.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

memcheck() {  # memcheck EXPECTED-STATUS ARG...
  local expected=$1
  shift
  valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible --log-file=valgrind.log \
    "$cli" "$@" < stdin.txt > /dev/null 2>&1
  local status=$?
  if [ "$status" -ne "$expected" ]; then
    printf 'FAIL parafold-cli %s: status %s, expected %s\n' "$*" "$status" "$expected"
    cat valgrind.log
    failures=$((failures + 1))
  fi
}

# Several buffers' worth, with every kind of line end, and UTF-16 after a byte order mark.
for i in $(seq 4000); do printf 'Line %s of a\r\nsentence cut\nshort\rhere.\r\n\r\n' "$i"; done > text.txt
printf '\xff\xfeA\x00\r\x00\n\x00b\x00\n\x00' > utf16.txt
cp text.txt stdin.txt

memcheck 0 text.txt utf16.txt
memcheck 1 missing.txt text.txt
memcheck 1 .
memcheck 0 -
memcheck 2 --bogus
memcheck 0 --help

if [ "$failures" -ne 0 ]; then
  echo "$failures run(s) not clean"
  exit 1
fi
echo "all runs clean"
