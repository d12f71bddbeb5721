# Shared parts of the benchmarks: a generated product and DVD, timing, medians.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}
ROUNDS=${ROUNDS:-3}
FILES=${FILES:-2000}
B=$(mktemp -d /tmp/vx-bench-XXXXXX)
trap 'rm -rf "$B"' EXIT
cd "$B"  # the installer's report files, if any, stay in the scratch folder
PRODUCT="Volarix 10"

# gen_product DIR: FILES files, about 300 MB: mostly small text files, a tenth
# of them 1 MB of incompressible data, and a "Global Scenery" folder of 7z files.
gen_product() {
  local dir=$1 i text
  text=$(head -c 6000 /dev/urandom | base64 -w 100)
  for i in $(seq 1 "$FILES"); do
    local d="$dir/Resources/d$((i % 40))"
    [ -d "$d" ] || mkdir -p "$d"
    if [ $((i % 10)) = 0 ]; then
      head -c 1000000 /dev/urandom > "$d/blob$i.bin"
    else
      printf '%s\nfile %s\n%s\n' "$text" "$i" "$text" > "$d/text$i.txt"
    fi
  done
  mkdir -p "$dir/Global Scenery/+40+010"
  for i in $(seq 1 20); do head -c 4000000 /dev/urandom > "$dir/Global Scenery/+40+010/tile$i.dsf"; done
}

now() { date +%s.%N; }
# median of the arguments
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
