# Shared helpers of the unattended end-to-end tests: a scratch folder, product
# trees, DVDs made by mkdvd, runs of the installer, and a check of an installed
# tree against the manifest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

: "${BUILD_DIR:?BUILD_DIR must be set}"
INSTALLER="$BUILD_DIR/volarix-installer"
MKDVD="$BUILD_DIR/mkdvd"
[ -x "$INSTALLER" ] && [ -x "$MKDVD" ] || skip "programs not built"
need_tools unzip

make_scratch
T=$SCRATCH
RUN_OUT="$T/out"  # expect_status shows it
cd "$T"           # alerts leave their report files in the working folder
export HOME="$T/home"
mkdir -p "$HOME"
PRODUCT="Volarix 10"

# run_installer DVD DEST [options...]: runs the unattended road; output in $T/out.
run_installer() {
  local dvd=$1 dest=$2
  shift 2
  set +e
  "$INSTALLER" --unattended --dvd="$dvd" -path "$dest" "$@" > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
}

# current_entries DVD: "signature<TAB>relative path" of every history's current entry.
current_entries() {
  unzip -p "$1/$PRODUCT/directory.txt.zip" directory.txt | tr -d '\r' | awk '
    /^[ \t]*DIR[ \t]/ { sub(/^[ \t]*DIR[ \t]+/, ""); dir = $0; next }
    /^[ \t]*FILE[ \t]/ {
      line = $0; sub(/^[ \t]*FILE[ \t]+/, "", line)
      for (i = 0; i < 5; i++) sub(/^[^ \t]+[ \t]+/, "", line)
      sig = line; sub(/[ \t].*/, "", sig); name = line; sub(/^[^ \t]+[ \t]+/, "", name)
      path = dir name
      if (path != last && last != "") print cur
      last = path; rel = path; sub(/^[^\/]*\//, "", rel); cur = sig "\t" rel
    }
    END { if (last != "") print cur }'
}

# verify_tree DVD DEST: every current file has the manifest's MD5, every GONE file is absent.
verify_tree() {
  local dvd=$1 dest=$2 sig rel
  : > "$T/checklist"
  while IFS=$'\t' read -r sig rel; do
    if [ "$sig" = GONE ]; then
      [ ! -e "$dest$rel" ] || fail "$dest$rel should be gone"
    else
      printf '%s  %s\n' "$sig" "$dest$rel" >> "$T/checklist"
    fi
  done < <(current_entries "$dvd")
  md5sum -c --quiet "$T/checklist" > "$T/md5_out" 2>&1 || { head "$T/md5_out"; fail "files differ from the manifest in $dest"; }
}

# fresh_dest: $T/d/inst/ holds a copy of version 1 ($T/v1) and nothing else is in $T/d.
fresh_dest() { rm -rf "$T/d" && mkdir -p "$T/d" && cp -a "$T/v1" "$T/d/inst"; }

# snapshot DIR: every entry with its modification time and inode.
snapshot() { (cd "$1" && find . -printf '%p %T@ %i %s\n' | sort); }

# make_version N [BIG]: $T/vN, 2,000 small text files in 20 folders and ten
# random files of BIG bytes (default 400000).
make_version() {
  local v="$T/v$1" d f
  for d in $(seq 0 19); do
    mkdir -p "$v/Resources/d$d"
    for f in $(seq 0 99); do printf 'version %s folder %s file %s\n' "$1" "$d" "$f" > "$v/Resources/d$d/f$f.txt"; done
  done
  for f in $(seq 0 9); do head -c "${2:-400000}" /dev/urandom > "$v/Resources/big$f.bin"; done
}
