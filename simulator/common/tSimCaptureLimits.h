// What a capture holds at most, one rule for the tool that writes it and the
// tools that read it (with the system file's reader and writer here): a folder deeper than this below "rm\" or "chassis\" is
// refused with its path (exit code 2), never left out without a word.
#pragma once
#include <cstddef>
#include <cstdint>

namespace nZqSim_1_0 {

// Folder levels below a description folder's root (its files lie at level 0).
constexpr int kMaxCaptureFolderDepth = 64;
// A received capture is read within these bounds too, each said when passed:
// its JSON files up to kMaxCaptureJsonBytes each, at most kMaxCaptureFiles files.
constexpr uint64_t kMaxCaptureJsonBytes = 16u << 20;
constexpr size_t kMaxCaptureFiles = 100000;
// Description files up to this size are read as the database reads them;
// larger ones are compared by their bytes, and said to be.
constexpr uint64_t kMaxCaptureIniBytes = 16u << 20;

}  // namespace nZqSim_1_0
