#!/usr/bin/env bash
# parafold-cli.exe under Wine, driven as a Windows user drives it: its options (parsed by the
# same getopt_long as on Linux), a space at joins, names ended by NUL, standard output into a
# file, a later FILE with the output of an earlier one refused, usage errors.
# Usage: cli_test.sh PARAFOLD-CLI.exe. Needs scripts/wine-session.sh's Wine prefix.
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"
cli=$1
: "${WINEPREFIX:?run under scripts/wine-session.sh}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

printf 'It\nis\n\nthe end' > '論文.txt'
wine "$cli" '論文.txt' -s > out 2> err
check "-s after FILE: status" 0 $?
check "-s after FILE: name" "論文_lines_removed.txt" "$(tr -d '\r' < out)"
check "-s after FILE: output" "$(printf '\r\nIt is\r\nthe end\r\n' | od -c)" \
  "$(od -c < '論文_lines_removed.txt')"
check "--space on standard input" "$(printf '\r\nIt is\r\nthe end\r\n' | od -c)" \
  "$(wine "$cli" --space < '論文.txt' | od -c)"

printf 'A\nb' > paper.txt
printf 'C\nd' > paper.csv
wine "$cli" -0 paper.txt paper.csv > out 2> err
check "same output twice: status" 1 $?
check "same output twice: -0 name" "$(printf 'paper_lines_removed.txt\0' | od -c)" "$(od -c < out)"
check "same output twice: stderr" "parafold-cli: Cannot convert 'paper.csv': its output \
'paper_lines_removed.txt' was written from 'paper.txt' in this run" "$(tr -d '\r' < err)"
check "same output twice: first kept" "$(printf '\r\nAb\r\n' | od -c)" \
  "$(od -c < paper_lines_removed.txt)"

# Standard output onto a file: Wine gives streams from a Unix shell no file identity, and the
# check of "input file is output file" must then let the conversion go on. (cmd itself refuses
# `< f >> f` with a sharing violation, so only a Windows program's own handles could meet it.)
printf 'Kept\nline' > same.txt
wine "$cli" < same.txt > other.txt 2> err
check "standard output a file: status" 0 $?
check "standard output a file: stderr" "" "$(cat err)"
check "standard output a file: output" "$(printf '\r\nKeptline\r\n' | od -c)" "$(od -c < other.txt)"

for args in "- -" "--bogus paper.txt"; do
  # shellcheck disable=SC2086
  wine "$cli" $args < /dev/null > out 2> err
  check "usage error '$args': status" 2 $?
  check "usage error '$args': points to --help" "Try 'parafold-cli --help' for more information." \
    "$(tr -d '\r' < err | tail -1)"
done
wine "$cli" --help > out
check "--help: first line" "Usage: parafold-cli [OPTION]... FILE..." "$(tr -d '\r' < out | head -1)"

end_checks
