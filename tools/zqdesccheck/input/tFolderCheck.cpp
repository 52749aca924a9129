/*
 * Diagnoses the registered description folders and judges the files in them, sending its results
 * to the console and to the shared tReport. The registry half takes each folder as the plug-in's
 * own path functions read it and, where that text cannot be used, looks at the raw value and both
 * registry views to word a cause and a fix. The folder half lists the files, has
 * checkDescriptionFile judge each one, then lets the first file with a given type, vendor and
 * model keep that key. The helpers around them take UTF-8 paths and convert them to wide text for
 * the Windows calls.
 */
#include "tools/zqdesccheck/input/tFolderCheck.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/registry/user/cRegistryHelper.h"
#include "tools/common/tWideText.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"
#include "tools/platform/tPlatformFolders.h"
#include "pxipaths/PxiRegistryKeys.h"
#include "pxipaths/cPxiFilePaths.h"
#include "tools/zqdesccheck/judgement/tCodeText.h"
#include "tools/zqdesccheck/input/tDescriptionCheck.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPxiDriverTools_1_0::cRegistryHelper;

namespace {

// REG_NONE is 0, the same number typeOf returns for a value it cannot read, so both print as
// REG_NONE.
const char* typeName(uint32_t type)
{
   switch (type)
   {
   case REG_SZ: return "REG_SZ";
   case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
   case REG_MULTI_SZ: return "REG_MULTI_SZ";
   case REG_DWORD: return "REG_DWORD";
   case REG_QWORD: return "REG_QWORD";
   case REG_BINARY: return "REG_BINARY";
   case REG_NONE: return "REG_NONE";
   default: return "a type of its own";
   }
}

// Looks in the 32-bit view whatever the bitness of this process, so the answer matches the view
// named in the messages of showFolder.
bool keyExists(const char* subkey)
{
   HKEY key = nullptr;
   if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
      return false;
   RegCloseKey(key);
   return true;
}

// The value as the 64-bit view holds it (the view the plug-in does not read):
// true and its text when it is a text there.
bool textIn64BitView(const char* subkey, const char* valueName, std::string& text)
{
   HKEY key = nullptr;
   if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
      return false;
   DWORD type = 0, size = 0;
   bool found = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ);
   if (found)
   {
      // A registry text may be stored without its terminating null. The extra zeroed byte ends it
      // anyway: 5 stored bytes get a buffer of 6.
      std::vector<char> buffer(size + 1, '\0');
      // The first query only learned type and size; this one fetches the bytes and can still fail,
      // so found is set again and text counts only when true is returned.
      found = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
              ERROR_SUCCESS;
      text = buffer.data();
   }
   RegCloseKey(key);
   return found;
}

// The value's type in the 32-bit view (0 when it cannot be read).
uint32_t typeOf(const char* subkey, const char* valueName)
{
   uint32_t type = 0;
   uint64_t size = 0;
   tStatusRecord raw;
   void* buffer = cRegistryHelper::readValueA(subkey, valueName, type, size, raw);
   // Only the type is wanted here. The buffer belongs to the caller and is released with free,
   // which accepts a null pointer.
   std::free(buffer);
   return raw.isFatal() ? 0 : type;
}

// The text with its environment references expanded, or empty when one of
// them names no variable here.
std::string expanded(const std::string& text)
{
   char buffer[4096];
   const DWORD n = ExpandEnvironmentStringsA(text.c_str(), buffer, sizeof buffer);
   // The call returns 0 on failure and the size it needs, null included, when the buffer is too
   // small. A cut-off path is thus never offered as a fix.
   if (n == 0 || n > sizeof buffer)
      return std::string();
   const std::string out(buffer);
   // Windows leaves a reference to an unknown variable standing as written, so "%NOSUCH%\x" comes
   // back with its percent signs. Any percent sign left over is taken as unresolved.
   return out.find('%') == std::string::npos ? out : std::string();
}

// One registered folder: as the plug-in reads it, and, when that fails or gives
// nothing the plug-in can use, the value's view, type and text, what the
// plug-in makes of it, and the fix. `below`: a folder the plug-in appends to
// the value (for saying where it looks).
std::string showFolder(const char* label, const char* subkey, const char* valueName, const std::string& folder,
                       const tStatusRecord& status, const char* meaning, tSeverity severity, const char* below)
{
   const std::string where = std::string("HKLM\\") + subkey + " (32-bit view), value \"" + valueName + "\"";
   const std::string needed = std::string("a text (REG_SZ or REG_EXPAND_SZ) naming ") + meaning +
                              ", ending with a backslash";
   // the plug-in fails without the resource manager's folder; it never reads the other
   const std::string host = severity == kError ? "initialize fails with -388801"
                                               : "a request for these descriptions fails (the plug-in never makes one)";
   // Called at most once per folder, since the branches below exclude one another. The finding is
   // always added; a cause, with its consequence for the host, goes along only at error severity,
   // which is how the two registered folders are told apart.
   auto reportProblem = [&](const std::string& message, bool hasValue, const std::string& fix) {
      tFinding finding = findingAt(kRuleRegistry, severity, std::string(), std::string(), message, fix);
      finding.file = where;
      finding.value = folder;
      finding.hasValue = hasValue;
      finding.expected = needed;
      tReport::get().add(finding);
      if (severity == kError)
         tReport::get().addCause(tCause{where, host, message, fix});
   };
   // A text was read. Problems found in here are reported, yet the folder is still returned as it
   // stands, so a caller can go on and check what the plug-in would really use.
   if (status.isNotFatal() && !folder.empty())
   {
      ZQ_SAY("  %-18s \"%s\"\n", label, folder.c_str());
      const uint32_t type = typeOf(subkey, valueName);
      const std::string written = std::string(typeName(type)) + " \"" + folder + "\"";
      // Tested before the backslash and the existence of the folder: an unexpanded reference would
      // usually fail the existence test too, and the message would then hide the real reason. With
      // "%ROOT%\Desc" and ROOT set to C:\A, the fix offered is "C:\A\Desc\". In the suggestion,
      // wanted is tested for empty first because back() needs at least one character.
      if (folder.find('%') != std::string::npos)
      {
         const std::string wanted = expanded(folder);
         reportProblem("is " + written + ": the plug-in takes it as it stands, without expanding its environment"
                          " references, and looks in \"" + folder + below + "\", which does not exist",
                       true,
                       "write the folder itself as REG_SZ" +
                          (wanted.empty() ? std::string(", ending with a backslash")
                                          : ": \"" + wanted + (wanted.back() == '\\' ? "" : "\\") + "\""));
      }
      else if (folder.back() != '\\')
         reportProblem("is " + written + ", without its final backslash: file names are appended to it as it"
                          " stands, so the plug-in looks in \"" + folder + below + "\"",
                       true, "add the final backslash: \"" + folder + "\\\"");
      else if (!folderExists(folder))
         reportProblem("is " + written + ", a folder that does not exist", true,
                       std::string("register the folder that holds ") +
                          (severity == kError ? "\"PXIe System Modules\\\"" : "the chassis description files") +
                          ", or install the descriptions there");
      return folder;
   }
   // From here on the value gave no usable text. The causes are tried from the most telling to the
   // least: empty text, present only in the 64-bit view, key missing, then value missing or of
   // another type.
   std::string problem;
   std::string fix = "write it as " + needed;
   std::string in64;
   if (status.isNotFatal())
      problem = "is registered as an empty text; it must be " + needed;
   else if (textIn64BitView(subkey, valueName, in64))
   {
      problem = "is missing from the 32-bit view, which the plug-in reads; only the 64-bit view holds it (\"" +
                in64 + "\")";
      // Adding 9 skips "SOFTWARE\", so the key SOFTWARE\A\B is shown as
      // HKLM\SOFTWARE\WOW6432Node\A\B. A subkey passed to showFolder must therefore begin with
      // those nine characters.
      fix = std::string("write it in the 32-bit view (HKLM\\SOFTWARE\\WOW6432Node\\") + (subkey + 9) +
            ", or reg add ... /reg:32)";
   }
   else if (!keyExists(subkey))
      problem = "is missing: the key does not exist; it must be " + needed;
   else
   {
      // The key is there but the text read failed. A raw read that accepts other types separates
      // the two remaining cases: it fails too when the value is missing, and otherwise yields the
      // type to name.
      uint32_t type = 0;
      uint64_t size = 0;
      tStatusRecord raw;
      void* buffer = cRegistryHelper::readValueA(subkey, valueName, type, size, raw);
      std::free(buffer);
      if (raw.isFatal())
         problem = "is missing (" + describeCode(raw.code) + "); it must be " + needed;
      else
         problem = std::string("is ") + typeName(type) + ", not a text; it must be " + needed;
   }
   ZQ_SAY("  %-18s not usable: %s\n", label,
               status.isFatal() ? describeCode(status.code).c_str() : "the value is empty");
   // No text was obtained, so hasValue is false and the finding's value is not to be shown as one.
   reportProblem(problem, false, fix);
   return std::string();
}

}  // namespace

// Returns the resource manager's folder, or an empty string when no text could be read;
// chassisFolder receives the other one the same way and may be null. Each read has its own status,
// so a failure of the first does not spoil the second.
std::string checkRegisteredFolders(std::string* chassisFolder)
{
   ZQ_SAY("Description folders\n");
   tStatusRecord rmStatus;
   const std::string rm = cPxiFilePaths::getResourceManagerPath(rmStatus);
   const std::string usable = showFolder("ResourceManager", kResourceManagerKey, kResourceManagerValue, rm, rmStatus,
                                         "the resource manager's folder", kError, "PXIe System Modules\\");
   tStatusRecord chassisStatus;
   const std::string chassis = cPxiFilePaths::getChassisDescriptionPath(chassisStatus);
   const std::string usableChassis = showFolder("ChassisDescription", kChassisDescriptionKey,
                                                kChassisDescriptionValue, chassis, chassisStatus,
                                                "the chassis description folder", kWarning, "");
   if (chassisFolder != nullptr)
      *chassisFolder = usableChassis;
   return usable;
}

// The pattern carries its own path and wildcards, while folder is only put before each found name
// and so must end with a separator. Entries are appended to what the vector already holds. False
// means the search could not start, which includes a pattern that matches nothing.
bool listEntries(const std::string& folder, const std::string& pattern, std::vector<tFolderEntry>& entries)
{
   WIN32_FIND_DATAW found;
   const nZQAPAL000::tUniqueFind search(FindFirstFileW(nZqTools::wideOf(pattern).c_str(), &found));
   if (!search)
      return false;
   do
   {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..")
         continue;
      tFolderEntry entry;
      entry.path = folder + nZqTools::utf8Of(name);
      entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // A junction or directory symbolic link has both attributes, so folder and link can be true
      // together; a caller that descends into folders can use link to avoid loops.
      entry.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
      // High 1 and low 5 give 4294967301.
      entry.size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
      entries.push_back(entry);
   } while (FindNextFileW(search.get(), &found));
   return true;
}

std::string fullPathOf(const std::string& path)
{
   const std::wstring wide = nZqTools::wideOf(path);
   std::vector<wchar_t> full(32768);
   const DWORD length = wide.empty() ? 0 : GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                                            nullptr);
   // On success the length leaves out the null; when the buffer is too small it is the size
   // needed, so it reaches full.size(). In both failing cases the path is handed back unchanged.
   // The file need not exist.
   if (length == 0 || length >= full.size())
      return path;
   return nZqTools::utf8Of(std::wstring(full.data(), length));
}

// All three calls share one status that is looked at once at the end, so a failed open or read
// gives false whatever the strings hold. Vendor and model must match exactly, case included.
bool describesModule(const std::string& path, const std::string& vendor, const std::string& model)
{
   nZqKvxManagerPxiPlugin_15_0::cPxieRemoteControllerIni file;
   tStatusRecord read;
   file.openW(nZqTools::wideOf(path).c_str(), 0, read);
   std::string hasVendor, hasModel;
   file.getVendor(hasVendor, read);
   file.getModel(hasModel, read);
   return read.isNotFatal() && hasVendor == vendor && hasModel == model;
}

bool takesItsKey(tFirstFiles& first, const tFileVerdict& verdict, const std::string& file)
{
   // emplace leaves an existing entry alone and returns it. If a.ini and b.ini share type, vendor
   // and model, a.ini is stored and returns true; b.ini then finds a.ini in taken.first and is
   // reported. Equal names under different types do not clash.
   const auto taken = first.emplace(std::make_pair(verdict.type, std::make_pair(verdict.vendor, verdict.model)), file);
   if (taken.second)
      return true;
   tReport& report = tReport::get();
   // The finding names no file of its own, so the last file's report is reopened before the add
   // and closed again with the new verdict. This needs the call to come straight after that file's
   // check, before another file is started.
   report.reopenLastFile();
   report.add(findingAt(kRuleDuplicate, kError, std::string(), std::string(),
                        "left out: \"" + verdict.vendor + "\" / \"" + verdict.model + "\" is already described by " +
                           taken.first->second + " (the first file listed wins)"));
   report.endFile("left-out", verdict.type);
   return false;
}

void reportUnlisted(const std::string& folder, int32_t code, bool registeredModules)
{
   tFinding finding = findingAt(kRuleFolder, kError, std::string(), std::string(),
                                "Listing failed: " + describeCode(code) +
                                   (registeredModules ? " (initialize fails with -388801)" : std::string()));
   finding.file = folder;
   tReport::get().add(finding);
}

// A path that cannot be converted gives the same value as one that cannot be found, so callers
// have a single failure to test.
uint32_t attributesOf(const std::string& path)
{
   std::wstring wide;
   tStatusRecord status;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8, status);
   return status.isNotFatal() ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

bool folderExists(const std::string& folder)
{
   const uint32_t attributes = attributesOf(folder);
   // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them. Without the first
   // test a missing path would pass as a folder.
   return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True when no file was faulty or left out; files of another kind do not count against the folder,
// and an empty listing passes.
bool checkFolder(const std::string& folder, bool registered)
{
   ZQ_SAY("Link module descriptions in \"%s\"\n", folder.c_str());
   std::vector<std::string> files;
   tStatusRecord status;
   nZqTools::tPlatformFolders::listedFiles(folder, files, status);
   if (status.isFatal())
   {
      reportUnlisted(folder, status.code, registered);
      return false;
   }
   // Lives for this one call, so duplicates are sought within a single folder and the order of the
   // listing decides which file wins.
   tFirstFiles firstFiles;
   unsigned linkModules = 0, otherKind = 0, faulty = 0, leftOut = 0;
   for (const std::string& file : files)
   {
      const tFileVerdict verdict = checkDescriptionFile(file);
      if (verdict.use == kLeftOut)
      {
         // a folder named like a description is skipped without harm
         const uint32_t attributes = attributesOf(file);
         // A directory adds 0; a file adds 1, and so does an entry whose attributes can no longer
         // be read.
         leftOut += attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
         continue;
      }
      if (verdict.use == kUsedOtherKind)
      {
         ++otherKind;
         continue;
      }
      // Runs before the faulty test, so a faulty file also claims its key and a later valid one
      // with the same key is left out. A duplicate is counted only as left out.
      if (!takesItsKey(firstFiles, verdict, file))
      {
         ++leftOut;
         continue;
      }
      if (verdict.use == kUsedFaulty)
         ++faulty;
      else
         ++linkModules;
   }
   // The total includes skipped directories, so the other four numbers can add up to less: five
   // entries with one directory among them account for four.
   ZQ_SAY("%u files: %u link module descriptions valid, %u faulty, %u of another kind, %u left out\n",
               static_cast<unsigned>(files.size()), linkModules, faulty, otherKind, leftOut);
   return faulty == 0 && leftOut == 0;
}

}  // namespace nZqDescCheck
