#!/usr/bin/env bash
# make_sample.sh OUT_DIR: a sample Volarix product in two versions, a DVD of
# the newer one made by mkdvd, and the older version already installed, so
# that the installer has an update to do.
#
# OUT_DIR (created when missing, refused when not empty) receives:
#   DVD/         the DVD of version 2; its manifest knows version 1's files
#   Volarix 9/   version 1, installed by the installer from a DVD of version 1
#                alone, then one file changed by the "user", so that the
#                update asks whether to replace it
# and the script ends with three lines: "DVD: ...", "Destination: ..." and
# "Modified: ..." (the changed file).  The programs come from BUILD_DIR
# (default: build/ of this repository).
#
# The product holds about 300 files (text, binary, a Linux, a Windows and a
# Mac executable, "Global Scenery" tiles that mkdvd packs as 7z) and the four
# folders by which an existing installation is recognised.  Version 2
# changes, adds and removes files, drops a whole aircraft (its folders are
# emptied) and replaces the executables.
set -euo pipefail

out=${1:?usage: make_sample.sh OUT_DIR}
BUILD_DIR=$(cd "${BUILD_DIR:-$(dirname "$0")/../../build}" && pwd)
MKDVD="$BUILD_DIR/mkdvd"
INSTALLER="$BUILD_DIR/volarix-installer"
for p in "$MKDVD" "$INSTALLER"; do
  [ -x "$p" ] || { echo "make_sample: $p is not built" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ -z "$(ls -A "$out")" ] || { echo "make_sample: $out is not empty" >&2; exit 1; }

PRODUCT="Volarix 9"
MODIFIED="Resources/settings/joystick axes.txt"
# Which files belong to one operating system (the rest are for all of them).
PLATFORMS=(--platform=3:Volarix-x86_64 --platform=2:Volarix.exe '--platform=1:Volarix.app/*'
  '--platform=3:*/lin.xpl' '--platform=2:*/win.xpl' '--platform=1:*/mac.xpl')

work=$(mktemp -d /tmp/vx-sample-XXXXXX)
trap 'rm -rf "$work"' EXIT

# write_texts ROOT: reads plan lines "KIND<TAB>LINES<TAB>PATH" and writes each
# text file below ROOT.  KIND is prose, table or keys; the content is
# pseudo-random, seeded by the path, so the same plan gives the same bytes.
write_texts() {
  local root=$1 plan
  plan=$(cat)
  mkdir -p "$root"
  cut -f3 <<< "$plan" | sed -n 's|/[^/]*$||p' | sort -u | (cd "$root" && xargs -d '\n' mkdir -p)
  awk -F'\t' -v root="$root" '
    function rnd() { seed = (seed * 16807) % 2147483647; return seed / 2147483647 }
    function word() { return words[int(rnd() * nwords) + 1] }
    BEGIN {
      nwords = split("aircraft altitude approach runway heading flaps throttle rudder " \
        "elevator aileron trim glide slope beacon tower clearance taxi climb descent cruise " \
        "fuel mixture propeller turbine pressure airspeed vector wind gust ceiling visibility " \
        "frequency transponder waypoint airway holding pattern flare touchdown rollout", words, " ")
      chars = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-_./"
    }
    {
      seed = 7
      for (i = 1; i <= length($3); i++) seed = (seed * 31 + index(chars, substr($3, i, 1))) % 2147483647
      file = root "/" $3
      for (n = 1; n <= $2; n++) {
        if ($1 == "table") {
          printf "%5d %10.5f %11.5f %7d\n", n, rnd() * 180 - 90, rnd() * 360 - 180, int(rnd() * 40000) > file
        } else if ($1 == "keys") {
          printf "P %s/_%s/%d %.4f\n", word(), word(), n, rnd() * 1000 > file
        } else {
          line = word(); m = 6 + int(rnd() * 10)
          for (k = 1; k < m; k++) line = line " " word()
          print line "." > file
        }
      }
      close(file)
    }' <<< "$plan"
}

# put_random FILE SIZE [ZEROS]: SIZE random bytes, then ZEROS zero bytes (so
# that the scenery tiles compress to about their random part).
put_random() {
  mkdir -p "$(dirname "$1")"
  { head -c "$2" /dev/urandom; head -c "${3:-0}" /dev/zero; } > "$1"
}

# aircraft_plan NAME: the text files of one aircraft; aircraft_binaries DIR NAME: the rest.
aircraft_plan() {
  local a="Aircraft/$1"
  printf 'keys\t300\t%s/%s.acf\n' "$a" "$1"
  printf 'keys\t60\t%s/cockpit/panel.txt\n' "$a"
  printf 'table\t200\t%s/objects/fuselage.obj\n' "$a"
  printf 'table\t150\t%s/objects/wing.obj\n' "$a"
  printf 'prose\t20\t%s/Readme.txt\n' "$a"
  printf 'prose\t5\t%s/liveries/Default/livery.txt\n' "$a"
  printf 'prose\t5\t%s/liveries/Red Stripe/livery.txt\n' "$a"
}
aircraft_binaries() {
  put_random "$1/Aircraft/$2/sounds/engine.wav" 30000
  put_random "$1/Aircraft/$2/textures/paint.png" 40000
  put_random "$1/Aircraft/$2/textures/panel.png" 20000
}

AIRCRAFT=("Trainer 150" "Cub Sport" "Regional Jet 700" "Heavy Jumbo" "Helicopter R22"
  "Seaplane Beaver" "Business Jet")

# version_1 DIR: the first version of the product.
version_1() {
  local d=$1 a i
  {
    for a in "${AIRCRAFT[@]}"; do aircraft_plan "$a"; done
    for i in $(seq 1 100); do printf 'table\t61\tAirfoils/NACA %04d.afl\n' $((i * 7 + 1000)); done
    printf 'prose\t400\tInstructions/Manual.html\n'
    printf 'prose\t40\tInstructions/Quick Start.txt\n'
    for a in English Deutsch Français; do
      for i in 1 2 3 4 5 6; do printf 'prose\t60\tInstructions/%s/Chapter %d.txt\n' "$a" "$i"; done
    done
    printf 'keys\t40\tOutput/situations/Demo Flight.sit\n'
    printf 'table\t3000\tResources/default data/earth_nav.dat\n'
    printf 'table\t4000\tResources/default data/apt.dat\n'
    printf 'table\t2000\tResources/default data/earth_fix.dat\n'
    printf 'keys\t24\t%s\n' "$MODIFIED"
    printf 'keys\t200\tResources/settings/key commands.txt\n'
    printf 'keys\t50\tResources/settings/rendering.txt\n'
    for i in $(seq 1 12); do printf 'keys\t80\tResources/shaders/pass%02d.glsl\n' "$i"; done
    for a in en de fr es it; do printf 'keys\t100\tResources/text/strings_%s.txt\n' "$a"; done
    printf 'prose\t10\tCustom Scenery/README.txt\n'
    printf 'table\t300\tCustom Scenery/Demo Airport/Earth nav data/apt.dat\n'
    printf 'prose\t8\tGlobal Scenery/README.txt\n'
    printf 'keys\t20\tVolarix.app/Contents/Info.plist\n'
    printf 'prose\t100\tLicense.txt\n'
  } | write_texts "$d"
  for a in "${AIRCRAFT[@]}"; do aircraft_binaries "$d" "$a"; done
  for a in English Deutsch Français; do
    for i in 1 2 3; do put_random "$d/Instructions/$a/images/figure $i.png" 6000; done
  done
  for i in 1 2 3; do put_random "$d/Resources/fonts/font$i.ttf" 30000; done
  for i in $(seq 1 12); do put_random "$d/Resources/sounds/sound$i.wav" 15000; done
  for i in $(seq 1 20); do put_random "$d/Resources/bitmaps/icon$i.png" 5000; done
  for a in lin win mac; do put_random "$d/Resources/plugins/Weather/$a.xpl" 40000; done
  for i in 0 1 2 3 4 5; do put_random "$d/Global Scenery/+40-080/+4$i-07$i.dsf" 60000 140000; done
  put_random "$d/Volarix-x86_64" 150000
  put_random "$d/Volarix.exe" 150000
  put_random "$d/Volarix.app/Contents/MacOS/Volarix" 150000
  chmod 755 "$d/Volarix-x86_64" "$d/Volarix.app/Contents/MacOS/Volarix"
}

# version_2 OLD NEW: a copy of OLD with files changed, added and removed.
version_2() {
  local d=$2 f n=0 i
  cp -a "$1" "$d"
  # Every ninth text file, the settings file the user will change among them, gets a new line.
  while IFS= read -r f; do
    n=$((n + 1))
    if [ $((n % 9)) = 4 ] || [ "$f" = "$d/$MODIFIED" ]; then printf 'revised in version 2\n' >> "$f"; fi
  done < <(find "$d" -type f \( -name '*.txt' -o -name '*.afl' -o -name '*.acf' -o -name '*.dat' \) | sort)
  rm -r "$d/Aircraft/Trainer 150"
  for i in 5 25 45 65 85; do rm "$d/Airfoils/NACA $((i * 7 + 1000)).afl"; done
  rm "$d/Global Scenery/+40-080/+45-075.dsf"
  {
    aircraft_plan "Glider 21"
    for i in $(seq 101 108); do printf 'table\t61\tAirfoils/NACA %04d.afl\n' $((i * 7 + 1000)); done
    printf "prose\t30\tInstructions/What's New.txt\n"
  } | write_texts "$d"
  aircraft_binaries "$d" "Glider 21"
  for i in 2 7; do put_random "$d/Resources/sounds/sound$i.wav" 15000; done
  put_random "$d/Global Scenery/+40-080/+41-071.dsf" 60000 140000
  put_random "$d/Global Scenery/+50-010/+50-010.dsf" 60000 140000
  put_random "$d/Volarix-x86_64" 160000
  put_random "$d/Volarix.exe" 160000
  put_random "$d/Volarix.app/Contents/MacOS/Volarix" 160000
}

mkdir -p "$work/home"
version_1 "$work/v1"
version_2 "$work/v1" "$work/v2"
"$MKDVD" --quiet --name="$PRODUCT" "${PLATFORMS[@]}" "$work/dvd1" "$work/v1"
"$MKDVD" --quiet --name="$PRODUCT" "${PLATFORMS[@]}" "$out/DVD" "$work/v1" "$work/v2"

# The older installation, made by the installer itself (so that only the
# Linux files are there), with its log and settings kept in the scratch home.
dest="$out/$PRODUCT/"
if ! (cd "$work" && HOME="$work/home" "$INSTALLER" --unattended --dvd="$work/dvd1" -path "$dest" \
  > "$work/install_out" 2>&1 < /dev/null); then
  cat "$work/install_out" >&2
  echo "make_sample: installing version 1 failed" >&2
  exit 1
fi
printf 'axis 3 = throttle, reversed (my own setup)\n' >> "$dest$MODIFIED"

echo "Sample: $(find "$work/v1" -type f | wc -l) files in version 1, $(find "$work/v2" -type f | wc -l) in version 2"
echo "DVD: $out/DVD"
echo "Destination: $dest"
echo "Modified: $dest$MODIFIED"
