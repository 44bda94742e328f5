#!/usr/bin/env bash
# Drives parafold-cli as a user would: exit statuses, what goes to which stream, files written.
set -u
cli=$1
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

printf 'The cat\r\nsat.' > a.txt
printf 'A\nb' > 'two words.md'
"$cli" a.txt 'two words.md' > out 2> err
check "two files: status" 0 $?
check "two files: stdout" "$work/a_lines_removed.txt" "$work/$(head -1 out)"
check "two files: second line" "two words_lines_removed.txt" "$(sed -n 2p out)"
check "two files: stderr" "" "$(cat err)"
check "two files: content" "$(printf '\r\nThe catsat.\r\n' | od -c)" "$(od -c < a_lines_removed.txt)"
check "source unchanged" "$(printf 'The cat\r\nsat.' | od -c)" "$(od -c < a.txt)"

"$cli" missing.txt a.txt > out 2> err
check "failure then success: status" 1 $?
check "failure then success: stdout" "a_lines_removed.txt" "$(cat out)"
check "failure then success: stderr" \
  "parafold-cli: Cannot open 'missing.txt' for reading: No such file or directory" "$(cat err)"

if [ -w /dev/full ]; then
  for args in a.txt --help --version; do
    "$cli" $args > /dev/full 2> err
    check "stdout full, $args: status" 1 $?
    check "stdout full, $args: stderr" \
      "parafold-cli: Cannot write 'standard output': No space left on device" "$(cat err)"
  done
fi

printf 'Kept\r\ntext' > self_lines_removed.txt
ln -s self_lines_removed.txt self.txt
"$cli" self.txt > out 2> err
check "source linked to its output: status" 1 $?
check "source linked to its output: stderr" \
  "parafold-cli: Cannot replace 'self_lines_removed.txt': It is the source itself, reached through a link" \
  "$(cat err)"
check "source linked to its output: kept" "$(printf 'Kept\r\ntext' | od -c)" "$(od -c < self.txt)"

printf 'one\r\ntwo\nThree' | "$cli" - > out 2> err
check "stdin: status" 0 $?
check "stdin: output" "$(printf 'onetwo\r\nThree\r\n' | od -c)" "$(od -c < out)"

printf 'x' > ./-
"$cli" -- - > out
check "file named -: status" 0 $?
check "file named -: output" "-_lines_removed.txt" "$(cat out)"

for args in "" "--bogus" "- a.txt"; do
  # shellcheck disable=SC2086
  "$cli" $args > out 2> err
  check "usage error '$args': status" 2 $?
  check "usage error '$args': says so" "parafold-cli: " "$(head -c 14 err)"
done

"$cli" --help > out
check "--help: status" 0 $?
grep -q "^Usage: parafold-cli FILE" out || { echo "FAIL --help text"; failures=$((failures + 1)); }
"$cli" --version > out
check "--version: status" 0 $?
grep -q "^parafold-cli [0-9]" out || { echo "FAIL --version text"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
