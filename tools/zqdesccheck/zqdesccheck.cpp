// zqdesccheck: judges hardware descriptions, and a live system, the way the
// plug-in and its database read them, with their own code.
//
//   zqdesccheck [--kind K] FILE...  each file as the database opens it: as a
//                                   link module, or as kind K, or as the kind
//                                   of the registered folder it lies in
//   zqdesccheck --folder [DIR]      every "*.ini" file of every registered
//                                   description folder (or of DIR)
//   zqdesccheck --system            the live system: slot-1 devices, walks, devices
//   zqdesccheck                     the registered folders, then the live system
//                                   when the platform's libraries are present
//
// Findings are printed as compilers print theirs ("FILE:LINE: error: ...
// [rule-id]"); --json writes one document instead, --quiet only the findings
// and the summary line.
//
// Exit codes: 0 every file would be used and no layout is faulty (and, for the
// live system, initialization succeeds and every slot-1 device is described);
// 1 otherwise (--warnings-as-errors: also when a warning was found); 2 a usage
// error; 3 a named file or folder does not exist or cannot be read.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxipaths/PxiRegistryKeys.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/zqdesccheck/input/tDescriptionCheck.h"
#include "tools/zqdesccheck/input/tFolderCheck.h"
#include "tools/zqdesccheck/input/tKindCheck.h"
#include "tools/zqdesccheck/input/tListedFile.h"
#include "tools/zqdesccheck/input/tLiveCheck.h"
#include "tools/zqdesccheck/repair/tDraft.h"
#include "tools/zqdesccheck/repair/tRepairRun.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "tools/zqdesccheck/text/tIniFacts.h"
#include "tools/zqdesccheck/text/tIniLines.h"
#include "tools/common/tToolVersion.h"
#include "tools/common/tWideText.h"

using namespace nZqDescCheck;
using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

// The text is a printf format: its four %s take the two registry keys and their values, in the
// order of the arguments at the end. A literal percent sign added to the help would have to be
// doubled.
void printHelp()
{
   std::printf(
      "Usage: zqdesccheck [[--kind KIND] [--recursive] PATH... | --folder [DIR] [--kind KIND] | --system]\n"
      "                   [--json | --format text|json|sarif|github | --quiet] [--warnings-as-errors]\n"
      "                   [--disable RULE]... [--enable RULE]... [--fix | --diff] [--no-backup]\n"
      "                   [--verbose]\n"
      "       zqdesccheck --system --draft FOLDER | --system --draft --into-registered\n"
      "       zqdesccheck --version [--json] | --help\n"
      "\n"
      "PATH...        files, patterns (\"dir\\*.ini\", expanded as the system matches them),\n"
      "               @LIST (a file naming one path a line) and, with --recursive,\n"
      "               folders (every *.ini file below them; links are not followed).\n"
      "               Opens each file as the plug-in's database does, and says whether it\n"
      "               is used, why it is refused (file, section and key, the value as\n"
      "               written, what is expected) and, for a link module (PXIe remote\n"
      "               controller) description, what discovery makes of its port layout.\n"
      "               A file is read as the kind --kind names, else as the kind of the\n"
      "               registered folder it lies in, else as a link module description.\n"
      "               Exit 0 when every file is a valid description of its kind.\n"
      "--kind KIND    module        \"PXIe System Modules\": link modules (the default)\n"
      "               controller    \"Hardware Descriptions\\Controllers\": PXI remote and\n"
      "                             embedded controllers\n"
      "               upstream      \"UpstreamKVX\": upstream KVX modules\n"
      "               pxie-chassis  \"PXIe Chassis\": PXIe chassis descriptions\n"
      "               chassis       the chassis description folder\n"
      "               For controllers and upstream modules the tree of PCI functions is\n"
      "               shown, or where it is refused (which FunctionList or DeviceList\n"
      "               entry, which section).\n"
      "--folder [DIR] every *.ini file of every registered description folder, kind by\n"
      "               kind (link modules first), or of DIR only (as KIND, else as the\n"
      "               kind of the registered folder DIR is, else as link module\n"
      "               descriptions), or of KIND's registered folder only;\n"
      "               each used or left out with the reason. Exit 0 when every file\n"
      "               would be used and none is faulty. The plug-in itself reads only\n"
      "               the link module folder: the others may be missing.\n"
      "--system       the live system: the finder's items (kept or left out), the device\n"
      "               in slot 1 of each chassis with its description and the walk of its\n"
      "               ports over the PCI bridges, and the devices the plug-in reports.\n"
      "               Exit 0 when initialization succeeds and every slot-1 device has a\n"
      "               description. The report starts with one line per cause: what\n"
      "               the host sees, the cause, the fix.\n"
      "(none)         the registered folders (HKLM, 32-bit view:\n"
      "               %s %s and\n"
      "               %s %s), the\n"
      "               folder check, and --system when the platform's libraries load.\n"
      "--json         one JSON document: every file (path, kind, verdict, type, facts,\n"
      "               findings), findings outside files, the live system, the summary.\n"
      "--format F     text (the default), json (as --json), sarif (a SARIF 2.1.0 log) or\n"
      "               github (GitHub Actions annotations); with sarif and github the\n"
      "               summary line goes to standard error.\n"
      "--quiet        only the findings and the summary line.\n"
      "--disable RULE findings of the rule are neither shown nor counted; --enable RULE\n"
      "               turns it on again (the later one wins).\n"
      "--warnings-as-errors  warnings count for the exit code.\n"
      "--verbose      with --system or no arguments: the walk of every chassis, also of\n"
      "               those that are sound (one line each otherwise).\n"
      "--fix          before the check, repairs what has exactly one sound repair, each\n"
      "               said as a finding \"fixed: ...\": a required section or key of a\n"
      "               link module written in another letter case, a required key one\n"
      "               or two edits from its name (no other as close), blanks around\n"
      "               list items, UTF-16 text (made UTF-8, every character kept); with\n"
      "               --system also a Vendor or Model that differs from the live\n"
      "               device by letter case or outer blanks. Only the repaired lines\n"
      "               change; the original is kept as FILE.bak.\n"
      "--diff         shows what --fix would change, writes nothing.\n"
      "--no-backup    --fix keeps no FILE.bak.\n"
      "--draft FOLDER with --system: for each slot-1 device no description matches,\n"
      "               writes a draft description into FOLDER (its ports, link widths\n"
      "               and traversal maps as the live bridges show them, placeholder\n"
      "               labels); never into the registered folder unless\n"
      "               --into-registered is given (then FOLDER may be left out).\n"
      "--version      this program's version (with --json as {\"tool\", \"version\"}).\n"
      "\n"
      "Every finding is a line FILE:LINE: error|warning|note: message [rule-id].\n"
      "Exit codes: 0 everything valid; 1 a description or the live system is faulty;\n"
      "2 a usage error; 3 a named file or folder does not exist or cannot be read.\n",
      kResourceManagerKey, kResourceManagerValue, kChassisDescriptionKey, kChassisDescriptionValue);
}

// Link modules have their own folder check, the other kinds share one. Both give true when the
// folder passes; `required` goes through unchanged, and folderMode sets it for a folder asked for
// by name or kind and, in the full sweep, for the link module folder only.
bool checkFolderOfKind(tKind kind, const std::string& folder, bool required)
{
   return kind == kKindModule ? checkFolder(folder, required) : checkKindFolder(kind, folder, required);
}

// A file named on the command line that is not there or is no file: exit 3.
bool reportUnreadable(const std::string& path)
{
   // The attributes are asked for once and reused below, so that the test, the rule and the
   // message all speak of the same state of the path.
   const uint32_t attributes = attributesOf(path);
   // False means that nothing was reported and the caller may go on to open the file. True means
   // the finding is already in the report and the caller must skip the path.
   if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return false;
   tFinding finding;
   finding.file = path;
   finding.rule = attributes == INVALID_FILE_ATTRIBUTES ? kRuleFileMissing : kRuleUnreadable;
   finding.message = attributes == INVALID_FILE_ATTRIBUTES
                        ? "no such file"
                        : "a folder, not a file (--folder checks a folder, --recursive every *.ini file below it)";
   tReport::get().add(finding);
   tReport::get().missing();
   return true;
}

// `given` empty: the registered folders (of `kind` only when one is named).
int folderMode(const std::string& given, const tKind* kind)
{
   // A named folder is checked alone and returns from inside this block; the code after it deals
   // with the registered folders only.
   if (!given.empty())
   {
      if (!folderExists(given))
      {
         tFinding finding;
         finding.file = given;
         finding.rule = kRuleFileMissing;
         finding.message = attributesOf(given) != INVALID_FILE_ATTRIBUTES
                              ? "a file, not a folder (give it without --folder to check the file)"
                              : "no such folder";
         tReport::get().add(finding);
         tReport::get().missing();
         // The caller only tests this for nonzero. The process's exit code is what report.finish()
         // returns, which is why missing() is called on the report as well.
         return 3;
      }
      // The separator is needed because the path is used as a prefix: "C:\d" becomes "C:\d\", and
      // "*.ini" appended to it then lies in the folder rather than beside it.
      std::string folder = given;
      if (folder.back() != '\\' && folder.back() != '/')
         folder += '\\';
      // Named, or the registered folder's own kind, or link modules.
      tKind folderKind = kKindModule;
      // A kind given by the user wins over the folder's own. Otherwise "*.ini" is appended so that
      // the lookup gets a path lying in the folder, just as checkFiles hands it the path of a
      // file.
      if (kind != nullptr)
         folderKind = *kind;
      else
         kindOfRegisteredFolder(folder + "*.ini", folderKind);
      return checkFolderOfKind(folderKind, folder, true) ? 0 : 1;
   }
   // One call judges the registry entries and yields both roots: the resource manager folder as
   // its result and the chassis description folder through the pointer. kindFolder derives the
   // folder of a kind from these two.
   std::string chassis;
   const std::string rm = checkRegisteredFolders(&chassis);
   if (kind != nullptr)
   {
      const std::string folder = kindFolder(*kind, rm, chassis);
      // An empty folder name means that this kind has no usable folder. That fails here, and the
      // && keeps the check from being called with an empty path. Since the user asked for this
      // kind, its folder is required whichever kind it is.
      return !folder.empty() && checkFolderOfKind(*kind, folder, true) ? 0 : 1;
   }
   // The link modules first, as the plug-in reads them. The folders below an
   // unusable resource manager folder are not checked, and fail the check (the
   // plug-in cannot start without it); the chassis description folder, which
   // the plug-in never reads, may be unregistered as it may be missing.
   bool good = !rm.empty();
   // The sweep relies on the kinds being consecutive values, from kKindModule up to but not
   // including kKindCount. A kind added between them is swept without a change here.
   for (int k = kKindModule; k < kKindCount; ++k)
   {
      const tKind each = static_cast<tKind>(k);
      const std::string folder = kindFolder(each, rm, chassis);
      if (folder.empty() && each == kKindChassis)
         ZQ_SAY("Chassis descriptions\n  not checked: the chassis description folder is not usable (above); a"
                     " request for these descriptions fails (the plug-in itself never asks for them)\n");
      // Skipping leaves `good` as it is, so an unusable chassis folder alone does not fail the
      // sweep, while an unusable resource manager folder has already made `good` false.
      if (folder.empty())
         continue;
      // The check stands left of && on purpose: it runs even when an earlier folder has failed, so
      // that one run reports on every usable folder. With `good` first, the first failure would
      // silence the rest.
      good = checkFolderOfKind(each, folder, each == kKindModule) && good;
   }
   return good ? 0 : 1;
}

// Judges the files in the order given and returns 0 or 1. A path that cannot be read does not stop
// the others.
int checkFiles(const std::vector<std::string>& files, bool kindGiven, tKind kind)
{
   // Only valid files are counted and the invalid ones are the difference from the total, so an
   // unreadable path counts as invalid. Three paths with one missing and two valid print "3 files:
   // 2 valid, 1 invalid".
   unsigned valid = 0;
   for (const std::string& file : files)
   {
      if (reportUnreadable(file))
         continue;
      // Each file starts again from the kind given (link module by default), so that a kind found
      // for one file's folder does not carry over to the next.
      tKind fileKind = kind;
      // The order of the && matters: with --kind the folder lookup is not made at all, so it
      // cannot replace the user's choice. fromFolder is true only when the folder decided on a
      // kind other than link module, and it tells checkKindFile where the kind came from.
      const bool fromFolder = !kindGiven && kindOfRegisteredFolder(file, fileKind) && fileKind != kKindModule;
      // The repair comes before the verdict, so that what is judged below is the file as the
      // repair left it. The second argument says whether the file is read as a link module.
      tRepairRun::repairFile(file, fileKind == kKindModule);
      const tFileVerdict verdict =
         fileKind == kKindModule ? checkDescriptionFile(file) : checkKindFile(fileKind, file, fromFolder);
      const tFileUse use = judgeListing(file, fileKind, verdict);
      // A PXIe embedded controller's description is a valid one of its folder.
      valid += use == kUsedValid || (fileKind == kKindModule && use == kUsedOtherKind) ? 1 : 0;
   }
   // An empty list gives "0 files" and passes, since 0 of 0 are valid. A pattern or response file
   // that led to nothing was already reported by expandArguments.
   ZQ_SAY("%u files: %u valid, %u invalid\n", static_cast<unsigned>(files.size()), valid,
          static_cast<unsigned>(files.size()) - valid);
   // A file faulty only by rules turned off passes.
   tReport& report = tReport::get();
   // With two files of which one is faulty only by a disabled rule, valid is 1 of 2, errors() is 0
   // and suppressedErrors() is 1, so the result is 0. One error that still counts makes it 1.
   return valid == files.size() || (report.errors() == 0 && report.suppressedErrors() > 0) ? 0 : 1;
}

// For arguments that never become a file to check: a response file that cannot be read or a
// pattern without a match. It only records, so expandArguments goes on with the remaining
// arguments. A plain path that does not exist is left to reportUnreadable.
void reportMissing(const std::string& path, const std::string& message)
{
   tFinding finding;
   finding.file = path;
   finding.rule = kRuleFileMissing;
   finding.message = message;
   tReport::get().add(finding);
   tReport::get().missing();
}

// The folder part of a path, with its separator ("" for a bare name).
std::string folderOf(const std::string& path)
{
   // Both separators are accepted, and the last one of either sort counts: "a/b\*.ini" gives
   // "a/b\".
   const size_t slash = path.find_last_of("\\/");
   if (slash != std::string::npos)
      return path.substr(0, slash + 1);
   // "C:*.ini" has no separator but still names a place, the current folder of drive C, so "C:" is
   // kept. Without it the pattern would be looked up on the current drive.
   return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

// The files a pattern ("dir\*.ini") matches, as the system matches it (the
// Windows shell leaves patterns to the program); folders are left out.
bool expandPattern(const std::string& pattern, std::vector<std::string>& files)
{
   std::vector<tFolderEntry> entries;
   listEntries(folderOf(pattern), pattern, entries);
   // `files` may already hold the matches of earlier arguments, so its size cannot tell whether
   // this pattern found something. A pattern that matches folders only returns false and is
   // reported as matching no file.
   bool any = false;
   for (const tFolderEntry& entry : entries)
      if (!entry.folder)
      {
         files.push_back(entry.path);
         any = true;
      }
   return any;
}

// Folders below this many levels are not entered, and that is said.
const unsigned kDeepestFolder = 64;

// Every file below the folder that the database's listing "*.ini" takes,
// folder by folder; links to other folders are not followed (said in a note).
void walkFolder(const std::string& top, std::vector<std::string>& files)
{
   // A stack of folders still to visit, each with its depth below `top`, which is 0. The walk
   // keeps its own stack instead of calling itself, so deep trees do not use up the thread's
   // stack.
   std::vector<std::pair<std::string, unsigned>> pending{{top, 0}};
   while (!pending.empty())
   {
      // The path is copied before pop_back() destroys the entry; a reference to it would dangle.
      std::string folder = pending.back().first;
      const unsigned depth = pending.back().second;
      pending.pop_back();
      if (folder.back() != '\\' && folder.back() != '/')
         folder += '\\';
      std::vector<std::string> listed;
      tStatusRecord status;
      nZqTools::tPlatformFolders::listedFiles(folder, listed, status);
      for (const std::string& each : listed)
      {
         const uint32_t attributes = attributesOf(each);
         // A folder may itself be named "x.ini", and a file may disappear between the listing and
         // this test; neither is handed on as a file to check.
         if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(each);
      }
      std::vector<tFolderEntry> entries;
      // A second listing with "*" is needed to find the subfolders, because "*.ini" leaves out
      // those with other names. Its files are ignored, as the first listing has taken the ones
      // that matter.
      listEntries(folder, folder + "*", entries);
      // The subfolders are collected first and pushed in reverse. If a, b and c are listed, the
      // stack receives c, b, a; a is popped next, and everything below a is finished before b
      // begins.
      std::vector<std::pair<std::string, unsigned>> below;
      for (const tFolderEntry& entry : entries)
      {
         if (!entry.folder)
            continue;
         const std::string& path = entry.path;
         // Prepared for both reasons to skip a folder, but added to the report only in those two
         // branches; for a folder that is entered it is dropped.
         tFinding finding;
         finding.file = path;
         finding.severity = kNote;
         finding.rule = kRuleUnreadable;
         // Tested before the depth, so a link is always reported as a link. Not following links
         // also keeps one that points back up the tree from making the walk go round in circles.
         if (entry.link)
         {
            finding.message = "a link to another folder: not followed";
            tReport::get().add(finding);
         }
         else if (depth + 1 > kDeepestFolder)
         {
            // Raised from note to warning because descriptions below this point remain unchecked.
            // A folder at level 64 is still entered, since 64 > 64 is false; its subfolders would
            // be level 65 and are not.
            finding.severity = kWarning;
            finding.message = "more than " + std::to_string(kDeepestFolder) +
                              " folders below the one given: not entered";
            tReport::get().add(finding);
         }
         else
            below.emplace_back(path, depth + 1);
      }
      // in listing order: the stack takes them last first
      pending.insert(pending.end(), below.rbegin(), below.rend());
   }
}

// The paths of a response file ("@list.txt"): one a line, blank lines left
// out, a pair of double quotes around a path taken off.
bool readResponseFile(const std::string& path, std::vector<std::string>& out)
{
   std::string text, why;
   if (!tIniLines::fileText(path, text, why))
      return false;
   // A UTF-8 byte order mark would otherwise become part of the first path, and that file would
   // not be found.
   if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
      text.erase(0, 3);
   size_t at = 0;
   while (at < text.size())
   {
      // CR and LF each end a line, so a CR LF pair yields an empty line between the two, which is
      // dropped below. In "a.ini", CR, LF, "b.ini" the ends are found at 5 and 6, and b.ini starts
      // at 7.
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos)
         end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      // Trimmed before the quotes are looked at, so blanks outside the quotes do not hide them,
      // while blanks inside the quotes stay part of the path.
      line = trimmedItem(line);
      // The length test keeps a line that is a single quote character from being taken as an
      // opening and a closing quote at once.
      if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
         line = line.substr(1, line.size() - 2);
      if (!line.empty())
         out.push_back(line);
   }
   return true;
}

// Looks at the last part of the path only, since that is the part a listing matches. The question
// mark in a "\\?\C:\d\x.ini" prefix therefore does not make the path a pattern.
bool hasWildcard(const std::string& path)
{
   const size_t name = path.find_last_of("\\/");
   return path.find_first_of("*?", name == std::string::npos ? 0 : name + 1) != std::string::npos;
}

// The files named, with response files read, patterns expanded and (with
// `recursive`) folders walked; what names nothing is said (exit 3).
std::vector<std::string> expandArguments(const std::vector<std::string>& given, bool recursive)
{
   // Two passes: the first replaces response files by the paths in them, the second expands
   // patterns and folders. A list may thus hold patterns and folders, but a line beginning with @
   // in it is taken as a plain path, so lists do not nest.
   std::vector<std::string> paths;
   for (const std::string& each : given)
   {
      if (each.size() > 1 && each[0] == '@')
      {
         if (!readResponseFile(each.substr(1), paths))
            reportMissing(each.substr(1), "no such response file");
      }
      else
         paths.push_back(each);
   }
   // The order of the arguments is kept and duplicates are not removed: a file that is named and
   // also matched by a pattern is checked and counted twice.
   std::vector<std::string> files;
   for (const std::string& path : paths)
   {
      if (hasWildcard(path))
      {
         if (!expandPattern(path, files))
            reportMissing(path, "no file matches the pattern");
         continue;
      }
      const uint32_t attributes = attributesOf(path);
      // Without `recursive` a folder goes into the list like a file, and so does a path that does
      // not exist. checkFiles then reports either through reportUnreadable, with a message that
      // fits the case.
      if (recursive && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
         walkFolder(path, files);
      else
         files.push_back(path);
   }
   return files;
}

// Writes to standard error, which leaves standard output to the report, and returns the exit code
// so that a caller can print and leave in one statement.
int usageError(const char* text)
{
   std::fprintf(stderr, "zqdesccheck: %s (see --help)\n", text);
   return kExitUsage;
}

}  // namespace

// Works in stages that depend on their order: read the arguments, refuse combinations that do not
// go together, configure the repairs and the report, then run one of four modes (folder, system,
// no arguments, files). Apart from --help the parsing loop only records, so options can come in
// any order. Arguments arrive as UTF-16 and are kept as UTF-8.
int wmain(int argc, wchar_t** argv)
{
   std::vector<std::string> files;
   bool folder = false;
   bool system = false;
   bool json = false;
   tFormat format = kFormatText;
   bool formatGiven = false;
   // Kept as a list in the order given, not as a set, because the same rule may be turned off and
   // on again and the later switch has to win.
   std::vector<std::pair<std::string, bool>> ruleSwitches;
   bool quiet = false;
   bool warningsAsErrors = false;
   bool verbose = false;
   bool recursive = false;
   std::string folderPath;
   bool kindGiven = false;
   tKind kind = kKindModule;
   bool fix = false, diff = false, backup = true, draft = false, intoRegistered = false;
   std::string draftFolder;
   bool version = false;
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      if (arg == L"--help" || arg == L"-h" || arg == L"/?")
      {
         printHelp();
         return 0;
      }
      if (arg == L"--version")
         version = true;
      else if (arg == L"--folder")
      {
         folder = true;
         // The folder is optional: the next argument is taken unless it begins with a hyphen.
         // "--folder --json" therefore means the registered folders, while "--folder x.ini" takes
         // x.ini as the folder and not as a file to check.
         if (i + 1 < argc && argv[i + 1][0] != L'-')
            folderPath = nZqTools::utf8Of(argv[++i]);
      }
      else if (arg == L"--system")
         system = true;
      else if (arg == L"--fix")
         fix = true;
      else if (arg == L"--diff")
         diff = true;
      else if (arg == L"--no-backup")
         backup = false;
      else if (arg == L"--into-registered")
         intoRegistered = true;
      else if (arg == L"--draft")
      {
         draft = true;
         if (i + 1 < argc && argv[i + 1][0] != L'-')
            draftFolder = nZqTools::utf8Of(argv[++i]);
      }
      else if (arg == L"--json")
         json = true;
      else if (arg == L"--format")
      {
         const std::string name = i + 1 < argc ? nZqTools::utf8Of(argv[i + 1]) : std::string();
         if (name == "text")
            format = kFormatText;
         else if (name == "json")
            format = kFormatJson;
         else if (name == "sarif")
            format = kFormatSarif;
         else if (name == "github")
            format = kFormatGithub;
         else
            return usageError("--format takes text, json, sarif or github");
         formatGiven = true;
         ++i;
      }
      else if (arg == L"--disable" || arg == L"--enable")
      {
         const std::string rule = i + 1 < argc ? nZqTools::utf8Of(argv[i + 1]) : std::string();
         bool known = false;
         for (const std::string& each : allRules())
            known = known || each == rule;
         // A misspelt rule ends the program instead of being passed over; otherwise the user would
         // believe a rule to be off whose findings still count.
         if (!known)
         {
            std::fprintf(stderr, "zqdesccheck: %s takes a rule id of the README's table, not \"%s\" (see --help)\n",
                         nZqTools::utf8Of(argv[i]).c_str(), rule.c_str());
            return kExitUsage;
         }
         ruleSwitches.emplace_back(rule, arg == L"--enable");
         ++i;
      }
      else if (arg == L"--quiet")
         quiet = true;
      else if (arg == L"--warnings-as-errors")
         warningsAsErrors = true;
      else if (arg == L"--verbose")
         verbose = true;
      else if (arg == L"--recursive")
         recursive = true;
      else if (arg == L"--kind")
      {
         // The bounds test comes first, so argv is not read past its end when --kind is the last
         // argument. kindNamed stores the kind it recognizes in `kind`.
         if (i + 1 >= argc || !kindNamed(nZqTools::utf8Of(argv[i + 1]), kind))
            return usageError("--kind takes module, controller, upstream, pxie-chassis or chassis");
         kindGiven = true;
         ++i;
      }
      else if (arg.size() > 1 && arg[0] == L'-')
      {
         std::fprintf(stderr, "zqdesccheck: unknown option %s (see --help)\n", nZqTools::utf8Of(argv[i]).c_str());
         return kExitUsage;
      }
      else
         files.push_back(nZqTools::utf8Of(argv[i]));
   }
   // Decided after the loop, so that --json is honoured on either side of --version, and before
   // the tests below, so that a combination they refuse does not get in the way.
   if (version)
   {
      // In the form asked for, whatever else is given.
      if (json)
         std::printf("%s\n", nlohmann::ordered_json{{"tool", "zqdesccheck"}, {"version", nZqTools::releaseVersion()}}
                                 .dump()
                                 .c_str());
      else
         std::printf("%s\njudges with the plug-in's own units of this release\n",
                     nZqTools::versionLine("zqdesccheck").c_str());
      return 0;
   }
   // Counts the modes asked for: "--folder d x.ini" gives 1 + 0 + 1 = 2 and is refused. A sum of 0
   // is allowed and selects the run over the registered folders and the live system.
   if (static_cast<int>(folder) + static_cast<int>(system) + static_cast<int>(!files.empty()) > 1)
      return usageError("give files, --folder or --system, one at a time");
   if (kindGiven && !folder && files.empty())
      return usageError("--kind goes with files or --folder");
   if (recursive && files.empty())
      return usageError("--recursive goes with files and folders named");
   // "--json --format json" passes because both ask for the same thing. This has to be tested
   // before `format` is overwritten below, when the difference would be gone.
   if (json && formatGiven && format != kFormatJson)
      return usageError("--json and --format go one at a time");
   if (json)
      format = kFormatJson;
   if (format != kFormatText && quiet)
      return usageError("--quiet goes with the text form only");
   if (verbose && (folder || !files.empty()))
      return usageError("--verbose goes with --system or no arguments");

   if (draft && !system)
      return usageError("--draft goes with --system");
   if (draft && draftFolder.empty() && !intoRegistered)
      return usageError("--draft takes the folder to write into (or --into-registered)");
   if (intoRegistered && !draft)
      return usageError("--into-registered goes with --draft");
   if (!backup && !fix)
      return usageError("--no-backup goes with --fix");
   // With both --fix and --diff the first argument is false, so --diff wins. This must come before
   // active() and the repair calls further down, which depend on it.
   tRepairRun::configure(fix && !diff, diff, backup);

   tReport& report = tReport::get();
   // The report is set up, and the rules switched, before the first repair or check runs, because
   // findings are added from then on.
   report.configure(format, quiet, warningsAsErrors);
   for (const auto& each : ruleSwitches)
      report.setRule(each.first, each.second);
   // Repairs run before folderMode so that the check reads the repaired files. The kind is chosen
   // in the same order as there (named, the registered folder's own, link module), and only a
   // folder of link modules is repaired. Without a path that is the registered link module folder.
   if (folder && tRepairRun::active())
   {
      tKind folderKind = kKindModule;
      if (kindGiven)
         folderKind = kind;
      else if (!folderPath.empty())
         kindOfRegisteredFolder(folderPath + "\\*.ini", folderKind);
      if (folderKind == kKindModule)
         tRepairRun::repairFolder(folderPath.empty()
                                     ? nZqTools::tPlatformFolders::folderOfType(kPxieRemoteController)
                                     : (folderPath.back() == '\\' || folderPath.back() == '/' ? folderPath
                                                                                             : folderPath + "\\"));
   }
   if (folder)
   {
      // `kind` holds link module even when nothing was named, so the null pointer is what tells
      // folderMode that the user made no choice.
      if (folderMode(folderPath, kindGiven ? &kind : nullptr) != 0)
         report.failed();
      return report.finish("folder");
   }
   if (system)
   {
      report.causesFirst(verbose);
      tRepairRun::repairLive();
      // The returned folder is not needed here; the call is made for what it reports about the
      // registry entries.
      checkRegisteredFolders();
      const bool libraries = checkPlatformLibraries();
      // The live check stands first in the condition and so runs even when a library is missing,
      // as --system asks for it outright. The run without arguments leaves it out in that case.
      if (!checkLiveSystem() || !libraries)
         report.failed();
      if (draft && !tDraft::draftAll(draftFolder, intoRegistered))
         report.failed();
      return report.finish("system");
   }
   if (files.empty())
   {
      report.causesFirst(verbose);
      tRepairRun::repairLive();
      const int folderResult = folderMode(std::string(), nullptr);
      // A faulty folder is recorded but does not end the run; the libraries and the live system
      // are still looked at, and one report covers both.
      if (folderResult != 0)
         report.failed();
      // where a platform library is missing the plug-in fails: so does the check
      if (!checkPlatformLibraries())
      {
         ZQ_SAY("The platform's libraries do not all load: initialize fails with -388801; the live system is not"
                " checked\n");
         report.failed();
      }
      else if (!checkLiveSystem())
         report.failed();
      return report.finish("all");
   }
   // Expanded only now because expanding can itself add findings, such as a pattern without a
   // match or a link not followed, and these need the configured report.
   const std::vector<std::string> named = expandArguments(files, recursive);
   if (checkFiles(named, kindGiven, kind) != 0)
      report.failed();
   return report.finish("files");
}
