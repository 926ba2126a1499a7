#!/usr/bin/env bash
# The Debian package as a user installs it: built from the build directory
# with cpack, then checked by lintian, which must report no error and no
# warning, and none of its hardening tags (fortified calls, bind-now, PIE,
# stack protector). Skipped (77) without lintian or dpkg-deb.
set -euo pipefail
build=$(cd "${1:?the build directory}" && pwd)
command -v lintian >/dev/null && command -v dpkg-deb >/dev/null || { echo "lintian is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
# The listing is read whole: grep -q would stop early and break dpkg-deb's pipe.
contents=$(dpkg-deb -c "$deb")
grep -q '/usr/share/doc/bbs-sysop-tools/copyright$' <<<"$contents" || { echo "no copyright file"; exit 1; }
# Info tags are asked for too, for the hardening ones; lintian's own notes
# (such as running as root) are not tags.
report=$(lintian --info --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EWI]: ' || true)
echo "$report"
if grep -qE '^[EW]: |hardening-' <<<"$report"; then
  echo "lintian: errors, warnings or hardening tags above"
  exit 1
fi
echo "lintian: $(basename "$deb") has no error, warning or hardening tag"
