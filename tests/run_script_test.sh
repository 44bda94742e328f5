#!/usr/bin/env bash
# scripts/run.sh with FILE or - converts without a window, and what it builds and installs
# goes to standard error: standard output holds the converted text, or the output's name, alone.
# Usage: run_script_test.sh SOURCE_DIR
set -euo pipefail
top=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "run.sh: $*" >&2
  exit 1
}
printf 'A\nb' | "$top/scripts/run.sh" - > "$work/out" 2> "$work/err" || fail "- failed: $(cat "$work/err")"
cmp <(printf '\r\nAb\r\n') "$work/out" || fail "standard output holds more than the text: $(head -3 "$work/out")"
printf 'A\nb' > "$work/paper.txt"
"$top/scripts/run.sh" "$work/paper.txt" > "$work/out" 2> "$work/err" || fail "FILE failed: $(cat "$work/err")"
[[ "$(cat "$work/out")" == "$work/paper_lines_removed.txt" ]] || fail "FILE printed: $(head -3 "$work/out")"
echo "run.sh: passed"
