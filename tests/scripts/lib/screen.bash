# Shared by the screen_*.sh tests (sourced, not run): the installer's main
# screen under a private X server, driven with real input and followed
# through the log lines of --log_screen, screenshots and pixel colours.
. "$(dirname "${BASH_SOURCE[0]}")/ui.bash"

# Re-runs the calling script under Xvfb (see ui_setup); then DVDs are made
# with $MKDVD and the product folder of every test DVD is $PRODUCT.
screen_setup() {  # the script's "$0" and "$1"
  ui_setup "$1" "${2:-}"
  MKDVD="$BUILD_DIR/mkdvd"
  PRODUCT="Volarix 10"
  program="$BUILD_DIR/volarix-installer"
  LOG="$HOME/Log.txt"  # the net edition logs next to its executable instead
  [ -x "$MKDVD" ] || skip "mkdvd is not built"
}

# random_tree DIR COUNT BYTES: COUNT files of random bytes in five folders
# below DIR/Resources.
random_tree() {
  for i in $(seq 1 "$2"); do
    mkdir -p "$1/Resources/d$((i % 5))"
    head -c "$3" /dev/urandom > "$1/Resources/d$((i % 5))/f$i.bin"
  done
}

# make_dvd DVD TREE...: a DVD of the given versions, oldest first.
make_dvd() {
  local dvd=$1
  shift
  "$MKDVD" --quiet --name="$PRODUCT" "$dvd" "$@" || fail "mkdvd $dvd"
}

# start_main ARGS...: the installer (ARGS first, so that -path can lead) with
# --log_screen, behind the command in the array launch when set; waits for
# its window and its first status line.
launch=()
start_main() {
  rm -f "$LOG"  # the waits below must not read the last run's log
  "${launch[@]}" "$program" "$@" --log_screen >"$work/out.txt" 2>&1 &
  pid=$!
  await_window grep -q "^screen: status " "$LOG"
  origin_for 1024 768
}

# log_copies LINE COUNT: whether the log holds COUNT copies of a whole line;
# the test fails when the program has ended without them.
log_copies() {
  [ "$(grep -cxF -- "$1" "$LOG" 2>/dev/null)" -ge "$2" ] 2>/dev/null && return 0
  kill -0 "$pid" 2>/dev/null || fail "the program ended without the log line: $1"
  return 1
}

# wait_log LINE [SECONDS] [COUNT]: waits for COUNT copies (default 1) of a
# whole log line.  SECONDS is how long the step takes on an idle machine; the
# wait allows ten times as much, and at least two minutes, for a loaded one.
wait_log() {
  local bound=$((${2:-20} * 10))
  [ "$bound" -ge 120 ] || bound=120
  wait_until "$bound" log_copies "$1" "${3:-1}" || fail "log line missing (copy ${3:-1}): $1"
}

# Exit, and the program ends normally.
exit_normally() {
  click_exit
  wait_end
  [ "$rc" -eq 0 ] || fail "exit status $rc after Exit"
}

# Clicks at an interface point of a screen whose panel is W x H.
click_on() {  # W H X Y
  origin_for "$1" "$2"
  click_at "$3" "$4"
}

# The main screen's controls, at their centres.
click_install() { click_on 1024 768 741 89; }
click_exit() { click_on 1024 768 985 89; }
click_destination() { click_on 1024 768 73 89; }
click_destination_text() { click_on 1024 768 300 89; }
# The terms screen's buttons; the modified-file question's five buttons by answer.
decline_terms() { wait_log "screen: switch to 1" 10 && click_on 500 300 342 21; }
accept_terms() { wait_log "screen: switch to 1" 10 && click_on 500 300 430 21; }
answer_question() {  # 1 this file, 2 keep, 3 cancel, 4 every file, 5 keep every file
  local xs=(0 96 96 584 308 308) ys=(0 53 28 28 53 28)
  click_on 700 146 "${xs[$1]}" "${ys[$1]}"
}

# text_hue FILE X Y W H: the hue of the text in a window region (y down):
# red or green when some pixel leans clearly that way, else neutral.  The
# log's "(N)" gives the palette number; this checks what was drawn.
text_hue() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '$1 - $2 > 120 && $1 - $3 > 120 { red++ }
         $2 - $1 > 60 && $2 - $3 > 60 { green++ }
         END { print (red > 5 ? "red" : green > 5 ? "green" : "neutral") }'
}

# mean_colour FILE X Y W H: "r g b" averaged over a window region (y down).
mean_colour() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -resize '1x1!' -depth 8 txt:- |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# The Install button's tint in a screenshot: red or green.
install_tint() {
  mean_colour "$1" 700 668 83 22 | awk '{ print ($1 > $2 + 10) ? "red" : ($2 > $1 + 10) ? "green" : "plain" }'
}

# shot FILE: a screenshot once the frame whose lines were just logged is on
# the screen (lines are logged while a frame is drawn, before it is shown).
shot() {
  sleep 0.3
  screenshot "$1"
}

# install_refused SHOT: Install is disabled, drawn red (screenshot SHOT) and
# a click on it does nothing; then Exit ends the program normally.
install_refused() {
  wait_log "screen: Install disabled"
  shot "$1"
  [ "$(install_tint "$1")" = red ] || fail "Install should be drawn red"
  click_install
  sleep 0.5
  grep -q "^screen: switch to 1$" "$LOG" && fail "a disabled Install opened the terms"
  exit_normally
}

# same_files TREE DEST: every file of TREE is in DEST with the same bytes.
same_files() {
  local f
  while read -r f; do
    cmp -s "$1/$f" "$2/$f" || fail "$2/$f differs from the DVD's version"
  done < <(cd "$1" && find . -type f)
}
