#!/usr/bin/env bash
# Fails when a C++ source differs from what .clang-format makes of it, and names the files.
#   check_format.sh SOURCE_DIR [CLANG_FORMAT]
set -euo pipefail
cd "${1:?source folder}"
clang_format="${2:-clang-format}"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
existing=()
for f in "${sources[@]}"; do
  [ -f "$f" ] && existing+=("$f") # a file deleted but not yet committed is skipped
done
[ ${#existing[@]} -gt 0 ] || { echo "no sources found in $PWD" >&2; exit 1; }

# One run over all files; every deviation is reported as "file:line:col: error: ...".
if ! report="$(printf '%s\0' "${existing[@]}" | xargs -0 "$clang_format" --dry-run --Werror 2>&1)"; then
  echo "Not formatted as .clang-format says (run clang-format -i on them):"
  grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning)' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /'
  exit 1
fi
echo "${#existing[@]} sources follow .clang-format"
