#!/usr/bin/env bash
# Runs every benchmark in turn.
set -euo pipefail
here=$(dirname "$0")
for b in expand install mix examine reexamine manifest memory net_install net_compare net_limits net_window frames startup idle window_install; do bash "$here/$b.sh"; done
