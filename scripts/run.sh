#!/usr/bin/env bash
# Installs what rollcall needs, builds it and starts it on the sample class list.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target rollcall

# The list is read from the current directory; keep a list the user has already edited.
cd build/default/app
[ -e 名单.txt ] || cp ../../../sample/名单.txt .
exec ./rollcall
