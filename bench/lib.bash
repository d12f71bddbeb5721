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
# secs START END: the seconds between two now() readings
secs() { awk -v a="$1" -v b="$2" 'BEGIN {print b - a}'; }
# curl_config PORT: $B/curl.cfg, one address and output file for each archive
# of the DVD in $B/dvd/vx, served on 127.0.0.1:PORT below /vx/.
curl_config() {
  (cd "$B/dvd/vx" && find . -type f \( -name '*.zip' -o -name '*.7z' \) | sed 's|^\./||') > "$B/list"
  local a
  while IFS= read -r a; do
    printf 'url = "http://127.0.0.1:%s/vx/%s"\noutput = "%s/curl/%s"\n' "$1" "${a// /%20}" "$B" "$a"
  done < "$B/list" > "$B/curl.cfg"
}
# median of the arguments
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

# log_line PATTERN SECONDS: returns as soon as the log $log has a line matching
# PATTERN; ends the benchmark after SECONDS without one.
log_line() {
  local tail_pid found=1
  exec 8< <(exec timeout "$2" tail -n +1 -F "$log" 2>/dev/null)
  tail_pid=$!
  grep -m1 -q "$1" <&8 && found=0
  exec 8<&-
  kill "$tail_pid" 2>/dev/null || true
  [ $found = 0 ] || { echo "timed out waiting for: $1"; exit 1; }
}
