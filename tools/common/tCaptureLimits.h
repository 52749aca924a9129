// What a capture holds at most, one rule for the tool that writes it and the
// tools that read it: a folder deeper than this below "rm\" or "chassis\" is
// refused with its path (exit code 2), never left out without a word.
#pragma once

namespace nZqTools {

// Folder levels below a description folder's root (its files lie at level 0).
constexpr int kMaxCaptureFolderDepth = 64;

}  // namespace nZqTools
