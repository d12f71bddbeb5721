#!/usr/bin/env bash
# Reading the manifest: LINES FILE lines (default 300,000) in 1,000 folders,
# two versions of each file every tenth line, parsed by the installer's
# reader (bench_manifest, which excludes the examination); goal 150 ms.
source "$(dirname "$0")/lib.bash"
LINES=${LINES:-300000}
awk -v n="$LINES" 'BEGIN {
  print "I"; print "900 benchmark manifest"; print "INSTALLER"
  sig = "0123456789abcdef0123456789abcdef"
  for (i = 0; i < n; i++) {
    if (i % 300 == 0) printf "DIR Volarix 10/Resources/folder %d/\n", i / 300
    printf "FILE 0 0 0 %d %d %s file %d.txt\n", i % 997, i % 1999, sig, (i % 10 == 1) ? i - 1 : i
  }
}' > "$B/directory.txt"
echo "manifest: $(du -h "$B/directory.txt" | cut -f1)B, goal 150 ms"
"$BUILD_DIR/bench_manifest" "$B/directory.txt" "$ROUNDS"
