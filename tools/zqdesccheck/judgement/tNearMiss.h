// Near misses for a slot-1 device that no description matches: the
// description-like files of the machine that were meant for it and why the
// database does not take them. Every folder of every kind below the resource
// manager's folder (subfolders too), the chassis description folder, and the
// files of the link module folder that the database never lists are looked
// at; a file names the device by a Vendor and Model that differ by letter
// case, blanks, punctuation, a suffix or a letter or two, or exactly but from a
// place the database does not read, or with a key or section one or two
// edits from one the description needs ("Lables" for "Labels").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nZqDescCheck {

struct tNearMiss
{
   std::string path;
   int32_t line = 0;
   std::string written;  // what the file writes there: `Model="ZQ PXIe4410"`
   std::string differs;  // "a dash missing", "another letter case", "in UpstreamKVX\\, not ..."
   std::string fix;
   int rank = 0;         // smaller is nearer
};

// The nearest candidates first (at most `limit`). `rm` and `chassis` are the
// registered folders (with their final backslash; empty when not usable).
std::vector<tNearMiss> nearMisses(const std::string& vendor, const std::string& model, const std::string& rm,
                                  const std::string& chassis, size_t limit);

// The candidate as one text: `FILE:LINE Model="ZQ PXIe4410" (a dash missing)`.
std::string nearMissText(const tNearMiss& miss);

// Blanks as a reader of a name sees them: spaces, tabs and the no-break
// space (U+00A0 in UTF-8). The text without any of them, or without those
// around it.
std::string withoutBlanks(const std::string& text);
std::string withoutOuterBlanks(const std::string& text);

// The edit distance of two texts, up to `most` (most + 1 when farther).
size_t editDistance(const std::string& a, const std::string& b, size_t most);

}  // namespace nZqDescCheck
