#!/usr/bin/env bash
# The net edition against the DVD edition: a fresh unattended install of the
# same generated product (FILES files, default 600) from nginx on loopback,
# over plain HTTP and over HTTPS (a test CA made by openssl, trusted through
# SSL_CERT_FILE), beside the DVD edition's unattended install from the DVD
# folder on disk, and curl --parallel (4) fetching the archives alone over
# HTTP.  Alternately, ROUNDS times; prints the medians and the ratios
# (goals: HTTP at most 1.1 x the DVD edition, HTTPS at most 1.2 x).
here=$(cd "$(dirname "$0")" && pwd)
FILES=${FILES:-600}
source "$here/lib.bash"
source "$here/../tests/scripts/lib/nginx.bash"
at_exit 'rm -rf "$B"'  # before start_nginx, whose own exit handler runs first
gen_product "$B/product"
"$BUILD_DIR/mkdvd" --quiet --name=vx --product="$PRODUCT" "$B/dvd" "$B/product"
make_test_certs "$B/certs" > /dev/null || { echo "openssl could not make the certificates"; exit 1; }
export SSL_CERT_FILE="$B/certs/ca.pem" SSL_CERT_DIR="$B/certs/none"
start_nginx "$B/nginx" "$B/dvd" "server { listen 127.0.0.1:@PORT2@ ssl; root $B/dvd;
  ssl_certificate $B/certs/good.pem; ssl_certificate_key $B/certs/good.key; }"
list() {  # list HOST FILE
  printf 'I\n900 servers\nSERVERS\nSERVER %s /vx/ Loopback\nVERSION %s\n' "$1" "$PRODUCT" > "$2"
}
list "127.0.0.1:$PORT" "$B/plain.txt"
list "https://127.0.0.1:$PORT2" "$B/tls.txt"
curl_config "$PORT"
export HOME="$B/home"
mkdir -p "$HOME"
timed() {  # timed COMMAND...: runs it into a fresh $B/dest; prints the seconds
  rm -rf "$B/dest" "$B/curl"; sync
  local t0 t1
  t0=$(now)
  "$@" > "$B/out" 2>&1 || { cat "$B/out" >&2; exit 1; }
  t1=$(now)
  secs "$t0" "$t1"
}
net() { "$BUILD_DIR/volarix-installer-net" --unattended --servers="$1" -path "$B/dest/"; }
dvd=(); plain=(); tls=(); fetch=()
for _ in $(seq 1 "$ROUNDS"); do
  dvd+=("$(timed "$BUILD_DIR/volarix-installer" --unattended --dvd="$B/dvd" -path "$B/dest/")")
  plain+=("$(timed net "$B/plain.txt")")
  tls+=("$(timed net "$B/tls.txt")")
  fetch+=("$(timed curl --parallel --parallel-max 4 --create-dirs --no-progress-meter -K "$B/curl.cfg")")
done
size=$(du -sb "$B/dvd/vx" | cut -f1)
md=$(median "${dvd[@]}")
echo "net against DVD edition: $(wc -l < "$B/list") archives, $((size / 1000000)) MB, $ROUNDS rounds, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  DVD edition unattended, from disk  median $md s"
echo "  net edition, HTTP                  median $(median "${plain[@]}") s   ratio $(ratio "$(median "${plain[@]}")" "$md") (goal <= 1.1)"
echo "  net edition, HTTPS                 median $(median "${tls[@]}") s   ratio $(ratio "$(median "${tls[@]}")" "$md") (goal <= 1.2)"
echo "  curl --parallel (4), fetch only    median $(median "${fetch[@]}") s   ratio $(ratio "$(median "${fetch[@]}")" "$md")"
