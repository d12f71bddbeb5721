# Shared helpers of the script tests (sourced, not run).
set -euo pipefail
: "${BUILD_DIR:?}" "${SOURCE_DIR:?}"
INSTALLER="$BUILD_DIR/volarix-installer"
WORK=$(mktemp -d /tmp/vxscript-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }
expect_file_has() { grep -qF -- "$2" "$1" || fail "$1 lacks [$2]"; }

# A DVD folder holding only its identification file.
make_id_dvd() {
  mkdir -p "$1"
  printf 'I\n900 test disc\nDVD\nVERSION Volarix 9\n' > "$1/dvd_version.txt"
}
