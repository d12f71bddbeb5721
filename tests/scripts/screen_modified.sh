#!/usr/bin/env bash
# An update that asks about files the user changed, with real input: the
# terms declined (the press ends there: no question, nothing installed, the
# terms come back on the next Install), a cancel, then every other answer:
# overwrite every file of a folder, keep every file of a folder, overwrite
# one file, keep one file, delete one file.
set -u
. "$(dirname "$0")/lib/screen.bash"
screen_setup "$0" "${1:-}"

files="a/m1 a/m2 a/m3 b/n1 b/n2 c/k1 c/k2 gone/g"
for f in $files; do put "$work/v1/$PRODUCT/Resources/$f.txt" "old $f"; done
for f in $files; do [ "$f" = gone/g ] || put "$work/v2/$PRODUCT/Resources/$f.txt" "new $f"; done
make_dvd "$work/dvd" "$work/v1/$PRODUCT" "$work/v2/$PRODUCT"
dest="$work/dest/"
mkdir -p "$dest" && cp -r "$work/v1/$PRODUCT/." "$dest"
for f in $files; do put "$dest/Resources/$f.txt" "mine $f"; done

ask() {  # ask FILE N ANSWER: the Nth question about FILE, answered (0: left open)
  local kind="I am about to install:"
  [ "$1" = gone/g ] && kind="I am about to DELETE:"
  wait_log "screen: question $kind ${dest}Resources/$1.txt" 10 "$2"
  sleep 0.3
  [ "$3" = 0 ] || answer_question "$3"
}
unchanged() {
  for f in $files; do
    [ "$(cat "$dest/Resources/$f.txt")" = "mine $f" ] || fail "$f changed $1"
  done
}

start_main -path "$dest" --dvd="$work/dvd"
wait_log "screen: L3 (13) Click Install to begin."
click_install
decline_terms
wait_log "screen: switch to 0" 10
sleep 1
grep -q "^screen: question " "$LOG" && fail "declined terms still asked about changed files"
grep -q "^screen: status (46) I am installing this now...$" "$LOG" && fail "declined terms installed"
unchanged "after the terms were declined"

click_install
wait_log "screen: switch to 1" 10 2
sleep 0.3
click_on 500 300 430 21  # accept
ask a/m1 1 3
sleep 0.5
unchanged "after a cancel"
grep -q "^screen: status (46) I am installing this now...$" "$LOG" && fail "a cancel installed"

# Accepted once: the terms are not shown again.
click_install
ask a/m1 2 4  # every file of a/ without more questions
shot "$shots/question.png"
ask b/n1 1 5  # keep every file of b/
ask c/k1 1 1
ask c/k2 1 2
ask gone/g 1 1
shot "$shots/question_delete.png"
wait_log "screen: status (13) Installation Complete!" 30
[ "$(grep -c "^screen: switch to 1$" "$LOG")" = 2 ] || fail "the terms were shown again"
[ "$(grep -c "^screen: question " "$LOG")" = 6 ] || fail "questions asked: $(grep -c "^screen: question " "$LOG")"
wait_log "screen: switch to 995"
xdotool key Return
wait_log "screen: L1 (46) Installation Complete!"
exit_normally

for f in a/m1 a/m2 a/m3 c/k1; do
  [ "$(cat "$dest/Resources/$f.txt")" = "new $f" ] || fail "$f was not overwritten"
done
for f in b/n1 b/n2 c/k2; do
  [ "$(cat "$dest/Resources/$f.txt")" = "mine $f" ] || fail "$f was not kept"
done
[ ! -e "$dest/Resources/gone/g.txt" ] || fail "gone/g.txt was not deleted"

# Closing the window while a question is open ends the program normally,
# as a cancel: the kept files stay as they are.
start_main -path "$dest" --dvd="$work/dvd"
wait_log "screen: L3 (13) Click Install to begin."
sleep 0.3
click_install
accept_terms
ask b/n1 1 0
close_installer
for f in b/n1 b/n2 c/k2; do
  [ "$(cat "$dest/Resources/$f.txt")" = "mine $f" ] || fail "$f changed after the window was closed"
done
echo PASS
