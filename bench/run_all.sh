#!/usr/bin/env bash
# Runs every benchmark in turn.
set -euo pipefail
here=$(dirname "$0")
for b in expand install examine net_install; do bash "$here/$b.sh"; done
