// The net edition's downloads: one step of a stream's download of an
// entry's archive into the private temporary folder, then its expansion.
// A failed download sets download_failed, counts failed_downloads and moves
// every stream to another server; nothing here raises an alert.
#pragma once

#include <string>

#include "installer/manifest.h"

// One step of stream s's download; true once the history is handled (its
// archive downloaded and expanded, successfully or not).  A failed download
// moves every stream to another server and the stream retries the same
// history there.
bool download_entry(int s, ManifestEntry& e, const std::string& local, const std::string& source);
