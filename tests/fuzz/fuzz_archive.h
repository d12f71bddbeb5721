// Archive expansion under fuzzing: the input is the archive, expanded into an
// output folder two levels below the scratch folder.  Afterwards the scratch
// folder and the folders between must hold nothing new: a member that lands
// outside the output folder is a finding even when no sanitizer complains.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QKutils/Files/archive.h"

using expand_fn = expand_outcome (*)(const expand_job&);

int fuzz_one_archive(const uint8_t* data, size_t size, const char* archive_name, expand_fn expand);
