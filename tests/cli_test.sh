#!/usr/bin/env bash
# Drives parafold-cli as a user would: exit statuses, what goes to which stream, files written.
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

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

for args in "-" "" "--" "-0 -"; do
  # With no FILE, as with -, standard input is converted to standard output; options first.
  # shellcheck disable=SC2086
  printf 'one\r\ntwo\nThree' | "$cli" $args > out 2> err
  check "stdin '$args': status" 0 $?
  check "stdin '$args': output" "$(printf 'onetwo\r\nThree\r\n' | od -c)" "$(od -c < out)"
  check "stdin '$args': stderr" "" "$(cat err)"
done

# Options stand anywhere among the FILEs; -0 ends each name with a NUL instead of a newline.
"$cli" a.txt -0 'two words.md' > out
check "-0: status" 0 $?
check "-0: names" "$(printf '%s\0%s\0' a_lines_removed.txt 'two words_lines_removed.txt' | od -c)" \
  "$(od -c < out)"

printf 'x' > ./-
"$cli" -- - > out
check "file named -: status" 0 $?
check "file named -: output" "-_lines_removed.txt" "$(cat out)"

# -s puts one space at each join, in files and on standard input alike, unless the line so far
# is empty or ends with a space, a tab or a hyphen.
printf 'it\nis\n\nthe file-\nname and \nthen\ttab\t\nend' > spaced.txt
expected=$(printf 'it is\r\nthe file-name and then\ttab\tend\r\n' | od -c)
"$cli" -s spaced.txt > out
check "-s FILE: status" 0 $?
check "-s FILE: output" "$expected" "$(od -c < spaced_lines_removed.txt)"
check "-s FILE: default has no spaces" "$(printf 'itis\r\nthe file-name and then\ttab\tend\r\n' | od -c)" \
  "$("$cli" < spaced.txt | od -c)"
check "--space on standard input" "$expected" "$("$cli" --space < spaced.txt | od -c)"
rm spaced*

# -p restores paragraphs (the README's example): a hyphen-split word is joined whole, a line that
# runs on past a full line is joined even where it starts with a capital, a paragraph stays one.
printf 'Long-term monitoring of seabird colonies is\nexpensive and often disruptive. We de-
scribe a solar-powered sensor that records\nAtlantic colonies.\n\nResults\n' > paper.txt
expected=$(printf 'Long-term monitoring of seabird colonies is expensive and often disruptive. %s\r\n\r\nResults\r\n' \
  'We describe a solar-powered sensor that records Atlantic colonies.' | od -c)
"$cli" -p paper.txt > out 2> err
check "-p FILE: status" 0 $?
check "-p FILE: stdout" "paper_lines_removed.txt" "$(cat out)"
check "-p FILE: stderr" "" "$(cat err)"
check "-p FILE: output" "$expected" "$(od -c < paper_lines_removed.txt)"
check "--paragraphs on standard input" "$expected" "$("$cli" --paragraphs < paper.txt | od -c)"
: > empty.txt
"$cli" -p empty.txt > /dev/null
check "-p empty FILE: empty output" "0" "$(wc -c < empty_lines_removed.txt)"
check "-p empty standard input: empty output" "0" "$("$cli" -p < /dev/null | wc -c)"
# Longer than what is learnt from, so that it is read in many pieces, on a second thread where
# there are two processors: the same text as a file, on standard input and on one processor, and
# nothing but line ends and spaces changed.
awk 'BEGIN { for (i = 0; i < 40000; i++) printf "Line %d of the text goes on and\r\non to the end of its sentence.\r\n\r\n", i }' \
  > long.txt
"$cli" -p long.txt > /dev/null
check "-p long FILE: status" 0 $?
check "-p long FILE: paragraphs" "40000" "$(grep -c 'and on to the end' long_lines_removed.txt)"
check "-p long FILE: nothing else changed" "$(tr -d ' \r\n' < long.txt | md5sum)" \
  "$(tr -d ' \r\n' < long_lines_removed.txt | md5sum)"
check "-p long, standard input" "$(md5sum < long_lines_removed.txt)" "$("$cli" -p < long.txt | md5sum)"
if command -v taskset > /dev/null; then
  check "-p long, one processor" "$(md5sum < long_lines_removed.txt)" \
    "$(taskset -c 0 "$cli" -p < long.txt | md5sum)"
fi
rm paper* empty* long*

# Several FILEs that need the same dictionary open its word list as often as one FILE does.
if command -v strace > /dev/null && strace -f -qq -o /dev/null true 2> /dev/null; then
  for i in 1 2 3; do printf 'The work is slow and labour-\nintensive, as an ex-\nample shows.\n' > "split$i.txt"; done
  word_lists() { strace -f -qq -e trace=openat -o trace "$cli" -p "$@" > /dev/null; grep -c '\.dic", .*= [0-9]' trace; }
  one=$(word_lists split1.txt)
  if [ "$one" -gt 0 ]; then
    check "-p three FILEs: the dictionary is loaded once" "$one" "$(word_lists split1.txt split2.txt split3.txt)"
  else
    echo "skip: -p three FILEs: no dictionary of the text's language is installed"
  fi
  rm split* trace
else
  echo "skip: -p three FILEs: strace cannot trace here"
fi

# A later FILE whose output this run already wrote is not converted: the first result stays.
printf 'A\nb' > paper.txt
printf 'C\nd' > paper.csv
"$cli" paper.txt paper.csv > out 2> err
check "same output twice: status" 1 $?
check "same output twice: stdout" "paper_lines_removed.txt" "$(cat out)"
check "same output twice: stderr" "parafold-cli: Cannot convert 'paper.csv': its output \
'paper_lines_removed.txt' was written from 'paper.txt' in this run" "$(cat err)"
check "same output twice: first result kept" "$(printf '\r\nAb\r\n' | od -c)" \
  "$(od -c < paper_lines_removed.txt)"
"$cli" paper.csv > out
check "a later run replaces it: status" 0 $?
check "a later run replaces it" "$(printf '\r\nCd\r\n' | od -c)" "$(od -c < paper_lines_removed.txt)"
rm paper*

# Names that would break a line or drive the terminal are listed quoted; with -0, as they are.
printf 'x' > $'new\nline.txt'
printf 'x' > $'esc\033[2J.txt'
printf 'x' > "it's \$1.txt"
"$cli" $'new\nline.txt' $'esc\033[2J.txt' "it's \$1.txt" > out 2> /dev/null
check "names quoted: list" "'new'\$'\\n''line_lines_removed.txt'
'esc'\$'\\033''[2J_lines_removed.txt'
it's \$1_lines_removed.txt" "$(cat out)"
"$cli" -0 $'new\nline.txt' $'esc\033[2J.txt' > out
check "names with -0" "$(printf 'new\nline_lines_removed.txt\0esc\033[2J_lines_removed.txt\0' | od -c)" \
  "$(od -c < out)"
rm new* esc* it*

# Standard output appended to the file standard input reads: refused, the file kept.
printf 'Kept\nline' > same.txt
"$cli" - < same.txt >> same.txt 2> err
check "input is output: status" 1 $?
check "input is output: stderr" "parafold-cli: -: input file is output file" "$(cat err)"
check "input is output: file kept" "$(printf 'Kept\nline' | od -c)" "$(od -c < same.txt)"
"$cli" < same.txt >> other.txt
check "input is another file: status" 0 $?
rm same.txt other.txt

# A FILE that is the regular file standard output writes to is refused, with the others still
# converted: its text would take in the output names. Appended to, or written in place.
printf 'A\r\nb' > f.txt
printf 'C\r\nd' > g.txt
"$cli" f.txt g.txt >> f.txt 2> err
check "FILE is output, appended: status" 1 $?
check "FILE is output, appended: stderr" "parafold-cli: 'f.txt': input file is output file" "$(cat err)"
check "FILE is output, appended: the others go on" "$(printf 'A\r\nbg_lines_removed.txt\n' | od -c)" \
  "$(od -c < f.txt)"
check "FILE is output, appended: no output" "" "$(ls f_lines_removed.txt 2> /dev/null)"
"$cli" g.txt 1<> g.txt 2> err
check "FILE is output, in place: status" 1 $?
check "FILE is output, in place: file kept" "$(printf 'C\r\nd' | od -c)" "$(od -c < g.txt)"
ln -s g.txt link.txt
"$cli" link.txt >> g.txt 2> err
check "FILE is output through a link: stderr" "parafold-cli: 'link.txt': input file is output file" \
  "$(cat err)"
rm f.txt g.txt g_lines_removed.txt link.txt

# An empty FILE names no file, as the system says.
"$cli" '' a.txt > out 2> err
check "empty FILE: status" 1 $?
check "empty FILE: stderr" "parafold-cli: Cannot open '' for reading: No such file or directory" \
  "$(cat err)"
check "empty FILE: the next one converted" "a_lines_removed.txt" "$(cat out)"

# PARAFOLD_KERNEL: a bad name is said once, quoted as a name is, and nothing is converted; an
# empty one is taken as unset.
rm a_lines_removed.txt
PARAFOLD_KERNEL=$'no\033[2Jsuch' "$cli" a.txt 'two words.md' > out 2> err
check "bad kernel: status" 1 $?
check "bad kernel: said once" \
  "parafold-cli: PARAFOLD_KERNEL='no'\$'\\033''[2Jsuch': no such kernel (there are ... plain)" \
  "$(sed 's/(there are .*plain)$/(there are ... plain)/' err)"
check "bad kernel: nothing converted" "" "$(cat out; ls a_lines_removed.txt 2> /dev/null)"
PARAFOLD_KERNEL=$'no\033[2Jsuch' "$cli" - < a.txt > out 2> err
check "bad kernel, standard input: status" 1 $?
check "bad kernel, standard input: said once" "1" "$(grep -c PARAFOLD_KERNEL err)"
PARAFOLD_KERNEL= "$cli" a.txt > out 2> err
check "empty kernel: status" 0 $?
check "empty kernel: stderr" "" "$(cat err)"

# A usage error converts nothing, says what is wrong and points to --help.
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  "$cli" $args < /dev/null > out 2> err
  check "usage error '$args': status" 2 $?
  check "usage error '$args': message" \
    "parafold-cli: $message"$'\n'"Try 'parafold-cli --help' for more information." "$(cat err)"
  check "usage error '$args': stdout" "" "$(cat out)"
done << 'CASES'
--bogus a.txt|unrecognized option '--bogus'
-x a.txt|invalid option -- 'x'
--space=1 a.txt|option '--space' doesn't allow an argument
- a.txt|'-' converts standard input and takes no FILE beside it
a.txt -|'-' converts standard input and takes no FILE beside it
- -|'-' may be given only once
CASES
check "usage errors convert nothing" "" "$(ls | grep -v -e '^a' -e '^two' -e '^self' -e '^-' -e '^out' -e '^err')"

"$cli" --help > out
check "--help: status" 0 $?
check "--help: usage lines" "Usage: parafold-cli [OPTION]... FILE..."$'\n'"  or:  parafold-cli [OPTION]... -" \
  "$(head -2 out)"
"$cli" --version a.txt > out
check "--version: status" 0 $?
grep -q "^parafold-cli (Parafold) [0-9]" out || { echo "FAIL --version text"; failures=$((failures + 1)); }
grep -q "License MIT" out || { echo "FAIL --version names no licence"; failures=$((failures + 1)); }

end_checks
