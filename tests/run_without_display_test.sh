#!/usr/bin/env bash
# scripts/run.sh with no display: one line that says so and names parafold-cli, a non-zero
# status, and no build started.
# Usage: run_without_display_test.sh SOURCE_DIR
set -uo pipefail
output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1/scripts/run.sh" 2>&1)
status=$?
fail() {
  echo "run.sh without a display: $1" >&2
  printf '%s\n' "$output" >&2
  exit 1
}
[[ $status -ne 0 ]] || fail "exit status 0"
[[ $(printf '%s\n' "$output" | wc -l) -eq 1 ]] || fail "more than one line"
[[ "$output" == *"No display"* && "$output" == *parafold-cli* ]] || fail "unclear message"
echo "run.sh without a display: passed"
