# Runs the installer (arguments: the program, then its arguments) under the
# current X server until its start-up is over, then closes its window as a
# window manager does and returns the program's exit status.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/window.bash"
need_tools xdotool cc
BUILD_DIR=$(dirname "$1")
shift
make_scratch
work=$SCRATCH
pid=0
at_exit '[ "$pid" = 0 ] || kill "$pid" 2>/dev/null'  # kill 0 would end the whole group
start_installer "$@"
close_installer
