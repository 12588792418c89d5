#!/usr/bin/env bash
# Checks that every C and C++ file git tracks is laid out as .clang-format
# says, with the clang-format that scripts/install-deps.sh installs.
#   scripts/check-format.sh         lists the files that differ (status 1)
#   scripts/check-format.sh --fix   formats them in place
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=clang-format-14
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check-format: $CLANG_FORMAT is missing: run scripts/install-deps.sh" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
[ ${#files[@]} -eq 0 ] && exit 0

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P 4 "$CLANG_FORMAT" -i
  exit 0
fi

# Each file that differs gives one or more "file:line:col: warning:" lines.
if ! report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P 4 "$CLANG_FORMAT" --dry-run 2>&1); then
  echo "$report" >&2
  echo "check-format: $CLANG_FORMAT failed" >&2
  exit 2
fi
mapfile -t drift < <(sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: warning: .*\[-Wclang-format-violations\]$/\1/p' <<<"$report" | sort -u)
if [ ${#drift[@]} -eq 0 ]; then
  echo "check-format: ${#files[@]} files match .clang-format"
  exit 0
fi

echo "check-format: ${#drift[@]} of ${#files[@]} files do not match .clang-format:" >&2
printf '  %s\n' "${drift[@]}" >&2
echo "Format them with:" >&2
echo "  $CLANG_FORMAT -i ${drift[*]}" >&2
echo "(or every file at once: scripts/check-format.sh --fix)" >&2
exit 1
