# Runs the installer (arguments: the program, then its arguments) under the
# current X server until its start-up is over, then closes its window as a
# window manager does and returns the program's exit status.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/window_helpers.bash"
need_tools xdotool cc
BUILD_DIR=$(dirname "$1")
shift
work=$(mktemp -d /tmp/volarix_run_XXXXXX)
pid=0
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
start_installer "$@"
close_installer
