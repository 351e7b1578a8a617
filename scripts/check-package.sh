#!/usr/bin/env bash
# Debian's checks on a built package: lintian with no errors and no warnings,
# desktop-file-validate silent, appstreamcli validate passing.
#   scripts/check-package.sh path/to/rollcall_*.deb
set -euo pipefail
deb=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"

status=0
echo "== lintian"
# Errors and warnings fail; info and pedantic tags are only shown.
lintian --fail-on error,warning --display-info --pedantic "$deb" || status=1

echo "== desktop-file-validate"
for entry in "$scratch"/usr/share/applications/*.desktop; do
  messages=$(desktop-file-validate "$entry" 2>&1) || status=1
  if [ -n "$messages" ]; then echo "$messages"; status=1; fi
done

echo "== appstreamcli validate"
appstreamcli validate --no-net "$scratch"/usr/share/metainfo/*.metainfo.xml || status=1

[ $status -eq 0 ] && echo "package checks passed" || echo "package checks failed"
exit $status
