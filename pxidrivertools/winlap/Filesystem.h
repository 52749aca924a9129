// File system services for the description database: folder listings and file
// times. Paths are UTF-8; the system is called through its wide functions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {
namespace Filesystem {

// Appends the full path of every entry that matches `pattern` (a folder followed
// by a wildcard name such as "C:\\d\\*.ini"), in the order the system returns
// them. Nothing matching records the warning 313300; a folder that cannot be
// searched -313327; an empty pattern -313326. The folder part of a pattern is
// everything up to its last "\\" or "/" (or a drive "X:"); a pattern without one
// gives the bare names.
void listDirectory(const char* pattern, std::vector<std::string>& names,
                   tStatusRecord& status);

// The last-write time of a file or folder as a FILETIME in one u64
// (high half * 2^32 + low half).
void getLastWriteTime(const char* path, uint64_t* time, tStatusRecord& status);

}  // namespace Filesystem
}  // namespace nZqPxiDriverTools_1_0
