#!/usr/bin/env bash
# Converts huge generated files with parafold-cli and checks each output against a streaming
# reference (soak_tool join), byte for byte by SHA-256, and its peak memory (under 8 MiB); then
# the same files with -p (paragraphs), its peak memory under 16 MiB and its output no shorter than
# the text less its line ends.
#   scripts/soak.sh [MIB]
# MIB (default 1024) sizes the cases: prose of 4 MIB + MIB/4 (over 4 GiB by default), one line
# of MIB, one group of MIB, UTF-16 of MIB. Needs three times the largest case in free disk
# under build/soak-files; each case's files are removed once it is checked. Takes some minutes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-1024}
"$top/scripts/deps.sh" build test
(cd "$top" && cmake --preset default > /dev/null)
cmake --build "$top/build" --target parafold-cli soak_tool > /dev/null
cli=$top/build/bin/parafold-cli
tool=$top/build/bin/soak_tool
work=$top/build/soak-files
mkdir -p "$work"
trap 'rm -f "$work"/*' EXIT
limit_kib=8192
failures=0

field() {  # field NAME FILE: a value from /usr/bin/time -v
  sed -n "s/^\s*$1: //p" "$2"
}

printf '%-6s %11s  %-64s %7s %7s %8s  %s\n' case bytes sha256 cli-s cat-s rss-KiB result
soak() {  # soak KIND MIB
  local kind=$1 size=$(($2 * 1024 * 1024))
  local in=$work/$kind.txt out=$work/${kind}_lines_removed.txt
  [[ $kind == utf16 ]] && size=$((size + 1))  # and an odd last byte
  "$tool" generate "$kind" "$size" > "$in"
  local expected actual
  expected=$("$tool" join < "$in" | sha256sum | cut -c1-64)
  /usr/bin/time -v -o "$work/time.txt" "$cli" "$in" > /dev/null
  actual=$(sha256sum < "$out" | cut -c1-64)
  local seconds rss
  seconds=$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' "$work/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  rss=$(field 'Maximum resident set size (kbytes)' "$work/time.txt")
  /usr/bin/time -f %e -o "$work/cat.txt" cat "$in" > "$work/copy.txt"
  local result=ok
  [[ "$actual" == "$expected" ]] || result="WRONG OUTPUT (reference $expected)"
  ((rss < limit_kib)) || result="$result, RSS over $limit_kib KiB"
  [[ "$result" == ok ]] || failures=$((failures + 1))
  printf '%-6s %11s  %-64s %7s %7s %8s  %s\n' "$kind" "$(stat -c %s "$in")" "$actual" "$seconds" \
    "$(cat "$work/cat.txt")" "$rss" "$result"
  rm -f "$out" "$work/copy.txt"

  # -p: memory, and no text lost (every byte but line ends and hyphens at joins is kept, and
  # these texts hold no hyphen at a line end).
  /usr/bin/time -v -o "$work/time.txt" "$cli" -p "$in" > /dev/null
  rss=$(field 'Maximum resident set size (kbytes)' "$work/time.txt")
  seconds=$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' "$work/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  local text kept
  text=$(tr -d '\r\n' < "$in" | wc -c)
  kept=$(tr -d '\r\n' < "$out" | wc -c)
  result=ok
  ((kept >= text)) || result="TEXT LOST ($kept of $text bytes)"
  ((rss < 2 * limit_kib)) || result="$result, RSS over $((2 * limit_kib)) KiB"
  [[ "$result" == ok ]] || failures=$((failures + 1))
  printf '%-6s %11s  %-64s %7s %7s %8s  %s\n' "$kind -p" "$(stat -c %s "$in")" "(paragraphs)" \
    "$seconds" "" "$rss" "$result"
  rm -f "$in" "$out"
}

soak text $((4 * mib + mib / 4))
soak line "$mib"
soak group "$mib"
soak utf16 "$mib"
exit $((failures > 0))
