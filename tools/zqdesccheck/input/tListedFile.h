// A file named on the command line, held against the database's own listing
// of its kind's registered folder: whether the listing takes it (the
// listing's "*.ini" also takes "X.ini~" and "X.inix", as the system's
// patterns with a three-letter extension do), whether a backup or near name
// listed with it is the file the database uses for its module, and where a
// file lies outside the folder the plug-in reads.
#pragma once
#include <string>

#include "tools/zqdesccheck/input/tDescriptionCheck.h"
#include "tools/zqdesccheck/input/tKindCheck.h"

namespace nZqDescCheck {

// Adds the findings to the file ended last; a file that the database leaves
// out for another file of its folder becomes "left-out". Returns the use the
// database makes of the file.
tFileUse judgeListing(const std::string& path, tKind kind, const tFileVerdict& verdict);

}  // namespace nZqDescCheck
