// One link module description judged as the plug-in reads it: opened and
// parsed by the remote controller description class, as the database does,
// then its port layout taken as the facade hands it to discovery and checked
// with discovery's own rules (the label count, the traversal maps applied to a
// slot path, the label walk at the link widths the file names). What only the
// live bridges decide is said to be so.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nZqDescCheck {

enum tFileUse
{
   kUsedValid,          // used by the database (a link module: its layout usable by discovery)
   kUsedFaulty,         // in the table, but discovery fails on it or drops what it describes
   kUsedOtherKind,      // a PXIe embedded controller description: used, not a link module
   kLeftOut,            // the database leaves the file out
};

struct tFileVerdict
{
   tFileUse use = kLeftOut;
   std::string path;
   std::string vendor;
   std::string model;
   int32_t type = 0;  // the database type it is listed under (kinds other than link modules)
   std::vector<uint32_t> widths;  // a link module's: the bridge link widths at which its labels work out
};

// Prints the report on one file (UTF-8 path) and returns the verdict.
tFileVerdict checkDescriptionFile(const std::string& path);

}  // namespace nZqDescCheck
