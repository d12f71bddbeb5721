// The net edition's downloads: one step of a stream's download of an
// entry's archive into the destination's download folder, then its
// expansion.  A failed download sets download_failed, counts
// failed_downloads and moves to another server; nothing here raises an
// alert.  A download that fails or is stopped keeps its partial file in the
// download folder, and a later attempt or run continues it.
#pragma once

#include <string>

#include "installer/manifest.h"

// The download folder of the current destination (download_folder_name in
// manifest.h): hidden, in the destination itself, so that it survives Exit,
// a kill and a crash and lies on the volume the space was measured for.
std::string download_folder();

// Where an entry's archive is downloaded to: a name made from the entry's
// path and signature, the same in every run.
std::string download_path(const ManifestEntry& e);

// One step of stream s's download; true once the history is handled (its
// archive downloaded and expanded, successfully or not).  A failed download
// moves to another server and the stream retries its own history there.
bool download_entry(int s, ManifestEntry& e, const std::string& local, const std::string& source);

// Where and why the last failed download of the work failed.
const std::string& last_download_failure();

// How long the work may wait on its sockets before its next step, in
// microseconds: 0 when a stream can go on at once (it takes a new history,
// or its download has not started), a quarter of a millisecond while an
// expansion runs (no socket tells its end), else up to limit_us.
int64_t download_wait_us(int64_t limit_us);

// Whether every active stream is past the end of the work list.
bool work_list_finished();
// Removes the download folder and what is left in it (partial files of
// archives no longer needed), once an installation has completed.
void clear_download_folder();
