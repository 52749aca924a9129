/*
 * Makes the repairs of tFileRepair on files named singly, on a folder's files, or on the files of
 * the live system, and reports them as findings. configure sets three switches for the whole
 * process, and the repair calls do nothing until fix or diff is on. Each file gets its own
 * tFileRepair, which is loaded, edited in memory and then handed to finish, where findings are
 * added and the diff is shown or the file written. repairLive first repairs the registered folder
 * and then compares the names left in its files with the live devices.
 */
#include "tools/zqdesccheck/repair/tRepairRun.h"

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "source/cPxiKvxDeviceCache.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "source/interfaces/cSystemDescriptionAccessor.h"
#include "tools/common/tToolText.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/zqdesccheck/repair/tFileRepair.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "zqerr/Exception.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

// Shared by all calls and not locked, so configure has to run before the first repair and not
// beside one.
bool fixing = false;
bool diffing = false;
bool keepBackup = true;

// Says each repair, shows or writes the file.
void finish(const std::string& path, tFileRepair& repair)
{
   tReport& report = tReport::get();
   for (const tFix& fix : repair.fixes())
   {
      tFinding finding;
      finding.rule = fix.rule;
      finding.severity = kNote;
      finding.file = path;
      finding.line = fix.line;
      finding.message = std::string(fixing && repair.refusal().empty() ? "fixed: " : "can be fixed: ") + fix.message;
      report.add(finding);
   }
   auto problem = [&](tSeverity severity, const std::string& message) {
      tFinding finding;
      finding.rule = kRuleFixNotWritten;
      finding.severity = severity;
      finding.file = path;
      finding.message = message;
      report.add(finding);
   };
   // Being limited does not stop the run: the repairs made so far are still shown or written, and
   // the next run carries on from them.
   if (repair.limited())
      problem(kNote, "more repairs are left than one run makes: run --fix again");
   if (!repair.refusal().empty())
   {
      // A refusal drops the whole file: the repairs listed above stay "can be fixed", and the
      // return keeps both the diff and the write from happening.
      problem(kWarning, repair.refusal());
      return;
   }
   if (!repair.changed())
      return;
   // Tested before the write, so diff wins when both switches are on. In a format other than text
   // the findings alone tell of the repairs.
   if (diffing)
   {
      if (report.format() == kFormatText)
         nZqTools::printShown(stdout, "%s", repair.diff().c_str());
      return;
   }
   std::string why;
   if (!repair.write(keepBackup, why))
      problem(kError, why);
   else if (keepBackup)
      ZQ_SAY("%s: the original is kept as %s.bak\n", path.c_str(), path.c_str());
}

}  // namespace

void tRepairRun::configure(bool fix, bool diff, bool backup)
{
   fixing = fix;
   diffing = diff;
   keepBackup = backup;
}

bool tRepairRun::active()
{
   return fixing || diffing;
}

void tRepairRun::repairFile(const std::string& path, bool linkModule)
{
   if (!active())
      return;
   tFileRepair repair(path);
   std::string why;
   if (!repair.load(why))
      return;  // the check says why
   // The encoding comes first because the link module repairs work on the UTF-8 text that it
   // leaves.
   repair.repairEncoding();
   if (linkModule)
      repair.repairLinkModule();
   finish(path, repair);
}

void tRepairRun::repairFolder(const std::string& folder)
{
   if (!active() || folder.empty())
      return;
   std::vector<std::string> files;
   tStatusRecord status;
   nZqTools::tPlatformFolders::listedFiles(folder, files, status);
   for (const std::string& file : files)
      repairFile(file, true);
}

void tRepairRun::repairLive()
{
   if (!active())
      return;
   const std::string folder = nZqTools::tPlatformFolders::folderOfType(kPxieRemoteController);
   // Done before the database is read below, so a file that these repairs make readable can
   // already describe its device there.
   repairFolder(folder);
   std::vector<tSystemSlotDevice> devices;
   std::vector<tRemoteControllerId> controllers;
   try
   {
      cSystemDescriptionAccessor accessor;
      accessor.getSystemSlotDevices(devices);
      cHardwareInfoDb database;
      database.getRemoteControllers(controllers);
   }
   catch (const zqerr::Exception&)
   {
      return;  // the live check says why
   }
   std::vector<std::string> files;
   tStatusRecord status;
   if (!folder.empty())
      nZqTools::tPlatformFolders::listedFiles(folder, files, status);
   // Which files each undescribed device may be meant by, and back.
   struct tName
   {
      std::string vendor, model;
      bool read = false;
   };
   // Runs parallel to files. An entry with read false, for a file that does not load or lacks
   // Vendor or Model, is never meant by a device.
   std::vector<tName> names(files.size());
   for (size_t f = 0; f < files.size(); ++f)
   {
      tFileRepair repair(files[f]);
      std::string why;
      names[f].read = repair.load(why) && repair.valueOf("ModuleId", "Vendor", names[f].vendor) &&
                      repair.valueOf("ModuleId", "Model", names[f].model);
   }
   auto meant = [&](size_t f, const tSystemSlotDevice& device) {
      return names[f].read && tFileRepair::sameButCaseAndBlanks(names[f].vendor, device.vendor) &&
             tFileRepair::sameButCaseAndBlanks(names[f].model, device.model);
   };
   auto described = [&](const tSystemSlotDevice& device) {
      for (const tRemoteControllerId& controller : controllers)
         if (cPxiKvxDeviceCache::describes(controller, device))
            return true;
      return false;
   };
   std::vector<std::string> done;
   for (const tSystemSlotDevice& device : devices)
   {
      if (described(device))
         continue;
      // Only a single candidate is taken. With files naming "abc" and "Abc" for a device "ABC",
      // count becomes 2 and neither is touched, as nothing tells which one is right.
      size_t only = files.size();
      unsigned count = 0;
      for (size_t f = 0; f < files.size(); ++f)
         if (meant(f, device))
            only = f, ++count;
      if (count != 1)
         continue;
      // every device the file may be meant by has this one name (the same
      // module in several chassis), and it names none exactly
      bool one = true, exact = false;
      // With devices "M1" and "m1" of one vendor, a file saying "m1" may mean either, so one turns
      // false and the file is left alone. exact also stops a file that already names this device
      // to the letter: it is undescribed for some other reason, and its names need no change.
      for (const tSystemSlotDevice& other : devices)
      {
         one = one && (!meant(only, other) || (other.vendor == device.vendor && other.model == device.model));
         exact = exact || (names[only].vendor == other.vendor && names[only].model == other.model);
      }
      if (!one || exact)
         continue;
      bool seen = false;
      for (const std::string& file : done)
         seen = seen || file == files[only];
      if (seen)
         continue;  // the same module in another chassis
      done.push_back(files[only]);
      tFileRepair repair(files[only]);
      std::string why;
      if (!repair.load(why))
         continue;
      // Both values are edited in the same tFileRepair, so one finish shows or writes them
      // together.
      repair.repairValue("ModuleId", "Vendor", device.vendor, kRuleNoDescription);
      repair.repairValue("ModuleId", "Model", device.model, kRuleNoDescription);
      finish(files[only], repair);
   }
}

}  // namespace nZqDescCheck
