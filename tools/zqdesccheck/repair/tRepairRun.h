// --fix and --diff: the repairs of tFileRepair made on the files a check is
// about to read, each said as a finding ("fixed: ..."), before the check
// runs as ever on what is left. With --diff the changes are shown and
// nothing is written. A file nothing is repaired in is never written.
#pragma once
#include <string>
#include <vector>

namespace nZqDescCheck {

class tRepairRun
{
public:
   // fix: write the repairs; diff: show them only; backup: keep FILE.bak.
   static void configure(bool fix, bool diff, bool backup);
   static bool active();

   // One named file: its encoding, and as a link module description
   // (`linkModule`) its names and lists.
   static void repairFile(const std::string& path, bool linkModule);
   // Every file the database lists in a link module folder (with its final
   // backslash).
   static void repairFolder(const std::string& folder);
   // The registered link module folder, then each Vendor or Model there
   // that differs from a live slot-1 device no description matches by
   // letter case or outer blanks alone.
   static void repairLive();
};

}  // namespace nZqDescCheck
