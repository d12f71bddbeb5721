#!/usr/bin/env bash
# The command line of both editions as a table: each row runs one program
# with its arguments and checks the exit status, standard output and
# standard error.  A check is an extended regular expression the stream
# must match, "!RE" one it must not match, "EMPTY" for no output at all, or
# "-" for no check.
source "$(dirname "$0")/lib/engine.bash"
NET="$BUILD_DIR/volarix-installer-net"
[ -x "$NET" ] || skip "programs not built"

mkdir -p "$T/v1/Resources" "$T/empty" "$T/dest"
printf 'one\n' > "$T/v1/Resources/a.txt"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1"
# DVDs that lack one piece each.
mkdir -p "$T/noversion" "$T/nomanifest"
printf 'I\n900 Volarix DVD identification\nDVD\n' > "$T/noversion/dvd_version.txt"
cp "$T/dvd/dvd_version.txt" "$T/nomanifest/"
# A manifest whose file takes more space than any volume has.
need_tools zip
cp -a "$T/dvd" "$T/huge"
unzip -p "$T/dvd/$PRODUCT/directory.txt.zip" directory.txt |
  sed -E 's/^FILE ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+) [0-9]+ /FILE \1 \2 \3 \4 999999999999 /' > "$T/directory.txt"
rm "$T/huge/$PRODUCT/directory.txt.zip"
(cd "$T" && zip -q "huge/$PRODUCT/directory.txt.zip" directory.txt)
# A manifest archive that holds another file than the manifest.
cp -a "$T/dvd" "$T/otherfile"
rm "$T/otherfile/$PRODUCT/directory.txt.zip"
mv "$T/directory.txt" "$T/manifest.txt"
(cd "$T" && zip -q "otherfile/$PRODUCT/directory.txt.zip" manifest.txt)

DVD="$INSTALLER"
U="--unattended"
# status | program | arguments (word-split; no spaces inside) | stdout | stderr
CASES="
0  |DVD|--version                                   |volarix-installer: .*DVD edition   |EMPTY
0  |NET|--version                                   |volarix-installer-net: .*net edition|EMPTY
0  |DVD|--help                                      |--dvd=FOLDER                       |EMPTY
0  |DVD|--help                                      |!--servers                         |-
0  |NET|--help                                      |--servers=FILE                     |EMPTY
0  |NET|-h                                          |!--dvd                             |-
0  |DVD|--cmnds=all                                 |sim/operation/none                 |EMPTY
64 |DVD|$U --bogus -path $T/dest/                   |EMPTY                              |unknown option \"--bogus\"
64 |DVD|$U -path $T/dest/ --dvd=$T/dvd --bogus=1    |EMPTY                              |^Usage: Volarix
64 |DVD|$U --servers=$T/s.txt                       |EMPTY                              |unknown option \"--servers=
64 |NET|$U --dvd=$T/dvd                             |EMPTY                              |unknown option \"--dvd=
64 |DVD|--dry_run --dvd=$T/dvd                      |EMPTY                              |--dry_run works only with --unattended
64 |DVD|-path $T/dest/ --verify                     |EMPTY                              |--verify works only with --unattended
64 |DVD|--repair --dvd=$T/dvd                       |EMPTY                              |--repair works only with --unattended
64 |NET|--uninstall -path $T/dest/                  |EMPTY                              |--uninstall works only with --unattended
64 |DVD|--json --dry_run                            |EMPTY                              |--dry_run works only with --unattended
64 |DVD|$U --json --dvd=$T/dvd -path $T/dest/       |EMPTY                              |--json works only with --dry_run, --verify or --uninstall
64 |DVD|$U --json --repair --dvd=$T/dvd            |EMPTY                              |--json works only with
64 |DVD|$U --verify=quick --dvd=$T/dvd             |EMPTY                              |--verify takes no value or =full, not =quick
64 |DVD|$U --verify --uninstall -path $T/dest/     |EMPTY                              |choose one of --verify, --repair and --uninstall
64 |DVD|$U --repair --modified=overwrite           |EMPTY                              |--repair keeps every file you changed: it takes no --modified=overwrite
1  |DVD|$U --uninstall --dvd=$T/missing -path $T/dest/|EMPTY                            |Nothing is recorded as installed in $T/dest/
1  |NET|$U --uninstall --json -path $T/dest/        |EMPTY                              |Nothing is recorded as installed in $T/dest/
1  |DVD|$U --dvd=$T/dvd -path $T/dest/ --modified=x|-                                  |Unknown --modified=x
2  |DVD|$U --dvd=$T/missing -path $T/dest/         |-                                  |I looked in $T/missing/ \(from --dvd\): there is no such folder
2  |DVD|$U --dvd=$T/empty -path $T/dest/           |-                                  |I looked in $T/empty/ .*holds no \"dvd_version.txt\"
2  |DVD|$U --dvd=$T/noversion -path $T/dest/       |-                                  |has no VERSION line
2  |DVD|$U --dvd=$T/nomanifest -path $T/dest/      |-                                  |has no manifest: $T/nomanifest/$PRODUCT/directory.txt.zip is missing
2  |DVD|$U --dvd=$T/otherfile -path $T/dest/       |-                                  |I tried to read a directory file that does not exist!
1  |DVD|$U --dvd=$T/huge -path $T/dest/            |-                                  |It needs [0-9.]+ [A-Za-z]+ in $T/dest/, which has [0-9.]+ [A-Za-z]+ free
0  |DVD|$U --dvd=$T/dvd -path $T/dest/ --dry_run   |into $T/dest/; nothing was changed |EMPTY
0  |DVD|$U --dry_run -path $T/dest/ --dvd=$T/dvd   |into $T/dest/; nothing was changed |EMPTY
0  |DVD|$U --dvd=$T/dvd --dry_run -path $T/dest/   |into $T/dest/; nothing was changed |EMPTY
0  |DVD|$U --dvd=$T/dvd --dry_run --json -path $T/dest/|^\{\"action\":\"install\",\"path\":\"$T/dest/Resources/a.txt\",\"kb\":[0-9]+\}|EMPTY
1  |DVD|$U --dvd=$T/dvd --verify -path $T/dest/    |^missing   $T/dest/Resources/a.txt  |EMPTY
0  |DVD|$U --dvd=$T/dvd --repair --dry_run -path $T/dest/|^install .*$T/dest/Resources/a.txt|EMPTY
"

# check STREAM_FILE CHECK LABEL
check() {
  local text
  text=$(cat "$1")
  case "$2" in
    -) ;;
    EMPTY) [ -z "$text" ] || fail "$3: expected no output, got [$text]" ;;
    !*) ! grep -qE -- "${2#!}" <<< "$text" || fail "$3: [${2#!}] should not appear in [$text]" ;;
    *) grep -qE -- "$2" <<< "$text" || fail "$3: [$2] not in [$text]" ;;
  esac
}

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }

rows=0
while IFS='|' read -r want prog args out err; do
  [ -n "$(trim "$want")" ] || continue
  want=$(trim "$want") prog=$(trim "$prog") out=$(trim "$out") err=$(trim "$err")
  label="$prog $(trim "$args")"
  set +e
  # shellcheck disable=SC2086  # the arguments are split on purpose
  "${!prog}" $args > "$T/stdout" 2> "$T/stderr" < /dev/null
  STATUS=$?
  set -e
  [ "$STATUS" = "$want" ] || { cat "$T/stdout" "$T/stderr"; fail "$label: status $STATUS, wanted $want"; }
  check "$T/stdout" "$out" "$label (stdout)"
  check "$T/stderr" "$err" "$label (stderr)"
  rows=$((rows + 1))
done <<< "$CASES"
[ -z "$(ls -A "$T/dest")" ] || fail "a refused or dry run wrote into the destination"
echo "command line: ok ($rows cases)"
