#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails, naming the files, when a source file of the project does not say
# its licence (SPDX-License-Identifier: MIT) in its first lines, after a
# #! line or an XML declaration. Fixtures and fuzz inputs are data, not
# source, and are left out.
# Usage: check_licence_lines.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
tag='SPDX-License-Identifier: MIT'
missing=()
while IFS= read -r -d '' file; do
  case $file in
    *.cpp | *.h | *.in | *.rc) want="// $tag" ;;
    *.sh | *.py | *.cmake | */CMakeLists.txt | CMakeLists.txt | .ci/run) want="# $tag" ;;
    *.manifest | *.md) want="<!-- $tag -->" ;;
    *.rar) continue ;;  # fuzz/known holds inputs too
    *) missing+=("$file (no rule for its kind)"); continue ;;
  esac
  head -n 3 "$file" | grep -qxF -- "$want" || missing+=("$file")
done < <(find src tests fuzz bench scripts cmake CMakeLists.txt .ci/run \
  \( -path tests/fixtures -o -path fuzz/corpus \) -prune -o -type f -print0 | sort -z)
if [ ${#missing[@]} -gt 0 ]; then
  printf 'No line "%s" in:\n' "$tag" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "Every source file names its licence"
