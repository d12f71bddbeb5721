#!/usr/bin/env bash
# Net edition benchmark: a fresh unattended install of the net edition from
# nginx on loopback (downloads, expansion and the signature check of every
# file) against curl fetching the same archives over four parallel
# connections (curl --parallel --parallel-max 4), which only downloads.
# Alternately, ROUNDS times; prints the medians and the ratio.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.bash"
source "$here/../tests/scripts/lib/nginx.bash"
trap 'stop_nginx; rm -rf "$B"' EXIT
gen_product "$B/product"
# The archives sit below /vx/ on the server (a base path is one word).
"$BUILD_DIR/mkdvd" --quiet --name=vx --product="$PRODUCT" "$B/dvd" "$B/product"
start_nginx "$B/nginx" "$B/dvd"
printf 'I\n900 servers\nSERVERS\nSERVER 127.0.0.1:%s /vx/ Loopback\nVERSION %s\n' "$PORT" "$PRODUCT" \
  > "$B/servers.txt"
curl_config "$PORT"
export HOME="$B/home"
mkdir -p "$HOME"
net=(); fetch=()
for r in $(seq 1 "$ROUNDS"); do
  rm -rf "$B/dest" "$B/curl"; sync
  t0=$(now)
  "$BUILD_DIR/volarix-installer-net" --unattended --servers="$B/servers.txt" -path "$B/dest/" \
    > "$B/out" || { cat "$B/out"; exit 1; }
  t1=$(now); net+=("$(secs "$t0" "$t1")")
  t0=$(now)
  curl --parallel --parallel-max 4 --create-dirs --no-progress-meter -K "$B/curl.cfg" || exit 1
  t1=$(now); fetch+=("$(secs "$t0" "$t1")")
done
size=$(du -sb "$B/curl" | cut -f1)
echo "net install: $(wc -l < "$B/list") archives, $((size / 1000000)) MB downloaded, $ROUNDS rounds"
echo "  net edition unattended install   median $(median "${net[@]}") s"
echo "  curl --parallel (4), fetch only  median $(median "${fetch[@]}") s"
echo "  ratio install / curl = $(ratio "$(median "${net[@]}")" "$(median "${fetch[@]}")")"
