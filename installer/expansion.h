// The expansion of entries' archives into the destination: as jobs on the
// worker pool when it is running, collected on the main thread, or at once
// without a pool.  In the DVD edition the expansions of the next histories to
// install run ahead of their turn (several at once unless the DVD is an
// optical disc); each leaves its file under a temporary name, and the main
// thread puts it in place at its turn, in list order, so the destination and
// the log change as they would one file at a time.  A run that ends or stops
// drops what ran ahead.  The expansion itself is a pure function of its job;
// its log lines and alert are raised afterwards on the main thread
// (report_expansion).  A failure sets install_failed, counts in work_totals
// and raises a t_alert.
// Links an archive makes wait under a temporary name until the end of the
// work, when their content is checked (settle_pending_links).
// The bytes a running expansion has written so far count in expanded_kb_now,
// so that the progress moves within a large file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "QKutils/Files/archive.h"
#include "installer/manifest.h"

// Expands archive into destination's folder; on failure sets install_failed
// and raises the alert, and returns false.  want_signature, when set, is the
// MD5 the expanded file must have.
bool expand_file(const std::string& archive, const std::string& destination,
                 const std::string& want_signature = "");
// The expansion of one entry's archive: it must hold exactly the file named
// by destination's last component, of at most max_size bytes (0: unbounded),
// and no link it makes may lead out of dest_dir_path.
expand_outcome expand_file_job(const std::string& archive, const std::string& destination,
                               const std::string& want_signature, uint64_t max_size = 0);
// The expansion-failure alert; sets install_failed and counts the failure.
void alert_expansion_failure(int r, const std::string& archive, const std::string& destination);
// The log lines, alert and archive deletion that follow an expansion;
// returns whether the expansion succeeded.
bool report_expansion(const expand_outcome& outcome, const std::string& archive,
                      const std::string& destination);

// How long a stream's turn may wait for its running expansion, in
// milliseconds (0: look only).  The window's work slice sets what is left of
// it; a loop without a window can wait longer.
extern int work_wait_ms;
// Waits for every running expansion: the one whose turn had come is put in
// place and its log lines written, those ahead of their turn are dropped (a
// run that stops leaves no job, no temporary and no file half-written);
// returns how many were put in place.
int settle_expansions();
// Every active stream is waiting for its running expansion.
bool work_waits_on_expansions();

// The archive extension of a manifest path: ".7z" for scenery, else ".zip".
std::string extension_for(const std::string& path);
// The DVD edition's archive of an entry: dvd_path + version_name + "/" +
// path + extension.
std::string dvd_source(const ManifestEntry& e);
// The kilobytes expanded so far: kb_expanded (the handled histories) plus
// what the expansions submitted and not yet collected have written, each at
// most its entry's disk_kb, and the sum at most total_disk_kb (unless the
// handled histories alone pass it).  It never decreases while the work runs:
// a collected expansion adds its whole disk_kb, succeeded or not, as its
// partial bytes leave the sum; only expansions dropped when a run stops take
// theirs out.
double expanded_kb_now();
// For tests: when set, called on the worker after every chunk an expansion on
// the pool has written (after the count expanded_kb_now reads), with the
// bytes written so far.
extern std::function<void(uint64_t)> expansion_written_hook;

// Whether stream s's expansion job is running (submitted, not collected).
bool expansion_running(int s);
// Expands an entry's archive into place: on the worker pool, so that the
// frames go on while it runs (the stream stays on its history until the job
// is collected), or here when there is no pool.  True once it is reported.
bool expansion_turn(int s, ManifestEntry& e, const std::string& local, const std::string& archive);

// Puts the links that waited in place once they read as the manifest says,
// and refuses the rest, also one that no longer reads right once the others
// are in place (it is removed); drop_pending_links removes them unchecked.
void settle_pending_links();
void drop_pending_links();
