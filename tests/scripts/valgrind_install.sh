#!/usr/bin/env bash
# The unattended road under valgrind's memcheck: a fresh install and an
# update of a small DVD, with every error fatal.  Skipped without valgrind
# and in the sanitizer build (the two do not mix).
source "$(dirname "$0")/lib/engine.bash"
need_tools valgrind
grep -q asan <<< "$(ldd "$INSTALLER")" && skip "the sanitizer build"

for n in 1 2; do
  for f in a b c; do put "$T/v$n/Resources/$f.txt" "$f$n"; done
  put "$T/v$n/Global Scenery/+40/g.dat" "scenery $n"
done
put "$T/v1/Resources/gone.txt" "gone"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd1" "$T/v1"
"$MKDVD" --quiet --name="$PRODUCT" "$T/dvd" "$T/v1" "$T/v2"

under_valgrind() {  # DVD DEST
  set +e
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    "$INSTALLER" --unattended --dvd="$1" -path "$2" > "$T/out" 2>&1 < /dev/null
  STATUS=$?
  set -e
}
under_valgrind "$T/dvd1" "$T/inst/"
expect_status 0 "fresh install under valgrind"
under_valgrind "$T/dvd" "$T/inst/"
expect_status 0 "update under valgrind"
verify_tree "$T/dvd" "$T/inst/"
echo "valgrind install: ok"
