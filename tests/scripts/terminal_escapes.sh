#!/usr/bin/env bash
# Names on a DVD are outside input, and they are printed: a name holding
# escape sequences (a new terminal title, colours, a cleared screen, in C0 and
# in C1 form) must reach the terminal and the log as visible "\xNN" text,
# in every road that prints names: the dry run, an installation, a failure
# alert, --verify and --uninstall.
source "$(dirname "$0")/lib/engine.bash"

esc=$(printf '\033') bel=$(printf '\007') csi=$(printf '\302\233')
name="t${esc}]0;PWNED${bel}${esc}[31m red${csi}2J.txt"
shown_name='t\x1b]0;PWNED\x07\x1b[31m red\xc2\x9b2J.txt'
put "$T/v1/Resources/$name" "hostile name"
put "$T/v1/Resources/plain.txt" "plain"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1"

expect_no_controls() {  # LABEL FILE...: no ESC, BEL or C1 control byte, and the name shown escaped
  local f
  for f in "${@:2}"; do
    LC_ALL=C grep -q $'[\033\007]\|\302[\200-\237]' "$f" && { cat -v "$f"; fail "$1: a control byte reached $f"; }
  done
  grep -qF -- "$shown_name" "$2" || { cat -v "$2"; fail "$1: the name is not shown escaped"; }
}

run_installer "$T/dvd" "$T/d/" --dry_run
expect_status 0 "dry run"
expect_no_controls "dry run" "$T/out" "$HOME/Log.txt"

# A failed expansion's alert names the file.
cp -a "$T/dvd" "$T/bad"
printf 'not a zip' > "$T/bad/$PRODUCT/$PRODUCT/Resources/$name.zip"
run_installer "$T/bad" "$T/d/"
expect_status 1 "failed file"
expect_no_controls "failed file" "$T/out" "$HOME/Log.txt"

run_installer "$T/dvd" "$T/d/"
expect_status 0 "install"
[ "$(cat "$T/d/Resources/$name")" = "hostile name" ] || fail "the file of that name was not installed"
printf 'edited' > "$T/d/Resources/$name"
run_installer "$T/dvd" "$T/d/" --verify
expect_status 1 "verify"
expect_no_controls "verify" "$T/out"
run_installer "$T/dvd" "$T/d/" --uninstall
expect_status 0 "uninstall"
expect_no_controls "uninstall" "$T/out"
echo "terminal escapes: ok"
