/*
 * Decides what the registered folder's listing makes of one named file that has already been
 * judged by its text, and returns the use that results. The checks run from the outside in:
 * whether the file lies in its kind's folder, whether the listing takes it, whether its name is a
 * near name, and which file the database picks for its vendor and model. The first two end the
 * judgement when they fail, since the later ones mean something only for a listed file. The
 * findings go into the shared report, to the file ended last, so judgeListing has to run right
 * after that file's own check and before another file is reported.
 */
#include "tools/zqdesccheck/input/tListedFile.h"

#include <windows.h>

#include <vector>

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "tools/common/tWideText.h"
#include "pxipaths/cPxiFilePaths.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/zqdesccheck/input/tFolderCheck.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

using nZqTools::wideOf;

// File names compare as the file system compares them: ignoring case.
bool samePath(const std::string& a, const std::string& b)
{
   // Both paths are made full first, so a relative path from the command line equals the listing's
   // full one. An empty conversion of the first path gives false, which keeps two unusable paths
   // from counting as the same file.
   const std::wstring x = wideOf(fullPathOf(a));
   const std::wstring y = wideOf(fullPathOf(b));
   return !x.empty() && CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                             static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

// Either slash ends the folder part: "a\b/X.ini" gives "X.ini", and a path without a slash is
// returned whole.
std::string nameOf(const std::string& path)
{
   const size_t slash = path.find_last_of("\\/");
   return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name the listing takes that does not end with ".ini": an editor's backup
// ("X.ini~"), a copy ("X.ini.old" is not taken, "X.inix" is).
bool nearName(const std::string& name)
{
   // The last dot counts: "X.ini~" gives ".ini~" and is near, "X.INI" gives ".INI" and is not. The
   // test sees only that the extension differs, so "X.txt" would be near too; it is meant for
   // names the listing has already taken.
   const size_t dot = name.rfind('.');
   if (dot == std::string::npos)
      return false;
   const std::string extension = name.substr(dot);
   // The invariant locale makes the answer the same under any regional settings of the user.
   return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, extension.c_str(), -1, ".ini", -1) != CSTR_EQUAL;
}

void addToFile(tFinding finding)
{
   tReport::get().addToLastFile(finding);
}

// The file the database uses for the type's (vendor, model), from a snapshot
// of the registered folders; empty when it has none.
std::string fileTheDatabaseUses(int32_t type, const std::string& vendor, const std::string& model)
{
   // One status runs through building the manager, the search and the reading of the path, and is
   // asked again at the end. A failure at any of them gives the empty string, which judgeListing
   // takes as no answer and not as another file being used.
   tStatusRecord status;
   cTorvaDeviceDbManager manager(status, cTorvaDeviceDbManager::kReadFoldersOnce);
   iPxiDeviceIni* found = nullptr;
   manager.findDescription(type, vendor.c_str(), model.c_str(), &found, status);
   std::string path;
   if (found != nullptr && status.isNotFatal())
      found->getPath(path, status);
   return status.isNotFatal() ? path : std::string();
}

}  // namespace

tFileUse judgeListing(const std::string& path, tKind kind, const tFileVerdict& verdict)
{
   const std::string registered = registeredKindFolder(kind);
   tKind folderKind = kKindModule;
   // A file in the registered folder of another kind counts as outside as well. folderKind is
   // looked at only after the call has returned true.
   const bool inFolder = kindOfRegisteredFolder(path, folderKind) && folderKind == kind;
   if (!inFolder)
   {
      // A source tree or a build machine: nothing the plug-in reads here yet.
      if (!registered.empty())
      {
         tFinding finding;
         finding.rule = kRuleOutsideFolder;
         finding.severity = kNote;
         finding.message = std::string("not in the registered folder of its kind (") + kindOption(kind) + ", \"" +
                           registered + "\"): the plug-in reads it once it is installed there";
         addToFile(finding);
      }
      return verdict.use;
   }

   // The database's own listing of the folder.
   std::vector<std::string> listed;
   tStatusRecord status;
   nZqTools::tPlatformFolders::listedFiles(registered, listed, status);
   bool taken = false;
   for (const std::string& each : listed)
      taken = taken || samePath(each, path);
   const std::string name = nameOf(path);
   if (!taken)
   {
      tFinding finding;
      finding.rule = kRuleNotListed;
      finding.severity = kWarning;
      finding.message = "the database lists its folder as \"*.ini\", which does not take \"" + name +
                        "\": it never reads this file";
      addToFile(finding);
      return verdict.use;  // said, and judged as written
   }
   if (nearName(name))
   {
      tFinding finding;
      finding.rule = kRuleNearName;
      finding.severity = kWarning;
      finding.message = "\"" + name + "\" does not end with \".ini\", but the database's listing \"*.ini\" takes it"
                        " (a pattern's three-letter extension also matches longer ones): it is read as a description";
      finding.hint = "an editor's backup or a copy left in the folder counts: remove it or move it out of the folder";
      addToFile(finding);
   }
   // The database is searched by type, vendor and model, so a verdict that lacks one of them has
   // nothing to search with. A file already left out cannot lose its place to another file either.
   if (verdict.use == kLeftOut || verdict.vendor.empty() || verdict.model.empty() || verdict.type == 0)
      return verdict.use;
   const std::string used = fileTheDatabaseUses(verdict.type, verdict.vendor, verdict.model);
   // Example: A.ini and B.ini both name the same vendor and model and A.ini is listed first. For
   // B.ini the database answers A.ini, the paths differ, and B.ini becomes left out.
   if (!used.empty() && !samePath(used, path))
   {
      tReport& report = tReport::get();
      // The file's entry was already ended with its earlier use. It is opened again so that the
      // error joins it and endFile can put "left-out" in place of that use; the order reopen, add,
      // end has to stay.
      report.reopenLastFile();
      tFinding finding;
      finding.rule = kRuleShadowed;
      finding.severity = kError;
      finding.message = "left out: the database uses \"" + used + "\" for \"" + verdict.vendor + "\" / \"" +
                        verdict.model + "\" (listed before this file; the first file listed wins)";
      if (nearName(nameOf(used)))
         finding.hint = "\"" + nameOf(used) + "\" is a backup or near name that the listing \"*.ini\" takes: remove"
                        " it, and this file is used";
      report.add(finding);
      report.endFile("left-out", verdict.type);
      return kLeftOut;
   }
   if (!used.empty() && kind == kKindModule)
   {
      // The files listed after this one that describe the same module are
      // left out: an error when this one is a backup or near name.
      bool after = false;
      // Files up to and including this one are passed over: one listed earlier for the same module
      // would itself have been the file used. With A, B, C listed and B the file judged, only C is
      // tested.
      for (const std::string& each : listed)
      {
         if (!after)
         {
            after = samePath(each, path);
            continue;
         }
         if (!describesModule(each, verdict.vendor, verdict.model))
            continue;
         tFinding finding;
         finding.rule = kRuleShadowed;
         finding.severity = nearName(name) ? kError : kNote;
         finding.message = "this file is the one the database uses for \"" + verdict.vendor + "\" / \"" +
                           verdict.model + "\": \"" + nameOf(each) + "\", listed after it, is left out";
         if (nearName(name))
            finding.hint = "remove \"" + name + "\" or move it out of the folder";
         addToFile(finding);
      }
   }
   return verdict.use;
}

}  // namespace nZqDescCheck
