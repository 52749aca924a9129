#include "tools/zqsyscapture/tFolderCopy.h"

#include <bcrypt.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <set>
#include <vector>

#include "simulator/common/tSimCaptureLimits.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/zqsyscapture/tRegistryRecord.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

namespace nZqSysCapture {


bool makeFolder(const std::wstring& folder)
{
   if (CreateDirectoryW(folder.c_str(), nullptr))
      return true;
   if (GetLastError() == ERROR_ALREADY_EXISTS)
      return (GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
   // Parents first.
   const size_t slash = folder.find_last_of(L"\\/");
   if (slash == std::wstring::npos || slash == 0 || folder[slash - 1] == L':')
      return false;
   return makeFolder(folder.substr(0, slash)) && CreateDirectoryW(folder.c_str(), nullptr);
}

// Whether two full paths name the same folder (the file system ignores case).
bool samePath(const std::wstring& a, const std::wstring& b)
{
   return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
          CSTR_EQUAL;
}

std::wstring fullPath(const std::wstring& path)
{
   const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
   if (n == 0)
      return path;
   std::wstring full(n, L'\0');
   const DWORD got = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
   full.resize(got < n ? got : 0);
   while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
      full.pop_back();
   return full;
}

// The identity of a folder (volume and file index), false when it has none.
bool folderIdentity(const std::wstring& folder, std::pair<DWORD, uint64_t>& identity)
{
   nZQAPAL000::tUniqueFile handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
   BY_HANDLE_FILE_INFORMATION info;
   if (!handle || !GetFileInformationByHandle(handle.get(), &info))
      return false;
   identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
   return true;
}

// The SHA-256 of a file as hexadecimal text, or "" when it cannot be read.
std::string sha256Of(const std::wstring& path)
{
   nZQAPAL000::tUniqueFile file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
   if (!file)
      return std::string();
   BCRYPT_ALG_HANDLE algorithm = nullptr;
   if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
      return std::string();
   BCRYPT_HASH_HANDLE hash = nullptr;
   std::string text;
   if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0)
   {
      std::vector<unsigned char> chunk(65536);
      DWORD got = 0;
      bool ok = true;
      while ((ok = ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) != 0) && got > 0)
         ok = BCryptHashData(hash, chunk.data(), got, 0) == 0;
      unsigned char digest[32];
      if (ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0)
         for (unsigned char byte : digest)
         {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            text += two;
         }
      BCryptDestroyHash(hash);
   }
   BCryptCloseAlgorithmProvider(algorithm, 0);
   return text;
}

// Copies the files below `from` (with its final "\") into `to`, keeping the
// folder layout: the description files, or every file with allFiles. Links to
// folders are not followed, and the capture itself is never copied; both are
// named in leftOut. Folders and files that cannot be read are recorded.
void copyTree(const std::wstring& from, const std::wstring& to, const std::string& shown, int depth, tCopy& copy,
              tUnread& unread)
{
   std::pair<DWORD, uint64_t> identity;
   const bool identified = folderIdentity(from, identity);
   if (identified && !copy.above.insert(identity).second)
   {
      copy.leftOut.push_back(ordered_json{{"folder", shown}, {"why", "a folder seen above it (a link)"}});
      return;
   }
   if (!makeFolder(to))
   {
      unread.add("(cannot create the folder for) " + shown, static_cast<int32_t>(GetLastError()));
      return;
   }
   WIN32_FIND_DATAW data;
   nZQAPAL000::tUniqueFind find(FindFirstFileW((from + L"*").c_str(), &data));
   if (!find)
   {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND)
         unread.add("the folder " + shown + " (it cannot be listed)", static_cast<int32_t>(error));
      return;
   }
   // Sorted, so that two captures of one folder write the same manifest.
   std::map<std::wstring, WIN32_FIND_DATAW> entries;
   do
   {
      if (std::wcscmp(data.cFileName, L".") && std::wcscmp(data.cFileName, L".."))
         entries[data.cFileName] = data;
   } while (FindNextFileW(find.get(), &data));
   const DWORD ended = GetLastError();
   if (ended != ERROR_NO_MORE_FILES)
      unread.add("the folder " + shown + " (its listing broke off)", static_cast<int32_t>(ended));
   find.close();
   // The description files: those the plug-in's database lists here.
   const std::set<std::wstring> listed = copy.allFiles ? std::set<std::wstring>() : nZqTools::tPlatformFolders::listedNames(from);
   for (const auto& entry : entries)
   {
      const std::string name = shown + nZqTools::utf8Of(entry.first);
      const DWORD attributes = entry.second.dwFileAttributes;
      const uint64_t size = (static_cast<uint64_t>(entry.second.nFileSizeHigh) << 32) | entry.second.nFileSizeLow;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && samePath(fullPath(from + entry.first), copy.skip))
         copy.leftOut.push_back(ordered_json{{"folder", name}, {"why", "the capture itself"}});
      else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
         copy.leftOut.push_back(ordered_json{{"folder", name}, {"why", "a link"}});
      else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && depth + 1 > nZqSim_1_0::kMaxCaptureFolderDepth)
      {
         // Deeper than a capture holds (and than the comparison reads): said,
         // and the capture fails.
         const std::string why = "the folder " + name + " lies " + std::to_string(depth + 1) +
                                 " folders deep, deeper than the " +
                                 std::to_string(nZqSim_1_0::kMaxCaptureFolderDepth) + " a capture holds";
         copy.tooDeep.push_back(why);
         unread.notReplayed(why + ": not copied");
      }
      else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
         copyTree(from + entry.first + L"\\", to + L"\\" + entry.first, name + "\\", depth + 1, copy, unread);
      else if (!copy.allFiles && !listed.count(entry.first))
         copy.leftOut.push_back(ordered_json{{"file", name}, {"size", size}});
      else if (CopyFileW((from + entry.first).c_str(), (to + L"\\" + entry.first).c_str(), FALSE))
         copy.files.push_back(ordered_json{{"file", name}, {"size", size}, {"sha256", sha256Of(to + L"\\" + entry.first)}});
      else
         unread.add("the file " + name, static_cast<int32_t>(GetLastError()));
   }
   if (identified)
      copy.above.erase(identity);
}

// How a replay writes one value, view by view: {"view", "type", "text"}, the
// text of a value that names a folder there pointed at the capture's copy
// ("{capture}\rm", with the final backslash only where the value has one);
// any other text as it is (it names no folder here either), and a value that
// is no text as its bytes (REG_BINARY).
ordered_json replayOf(const ordered_json& views, const std::string& copiedAs)
{
   ordered_json out = ordered_json::array();
   for (const char* view : {"32", "64"})
   {
      const ordered_json& v = views[view];
      if (!v.is_object())
         continue;
      if (!v.contains("text"))
      {
         out.push_back(ordered_json{{"view", view}, {"type", "REG_BINARY"}, {"text", v["data"]}});
         continue;
      }
      const std::string text = v["text"].get<std::string>();
      const DWORD attributes = GetFileAttributesW(nZqTools::wideOf(text).c_str());
      const bool folder = !text.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      const bool ended = !text.empty() && (text.back() == '\\' || text.back() == '/');
      out.push_back(ordered_json{
         {"view", view}, {"type", v["type"]}, {"text", folder ? "{capture}\\" + copiedAs + (ended ? "\\" : "") : text}});
   }
   return out;
}

// One registered description folder: its value in the manifest and, when it can
// be listed, its copy in the capture.
ordered_json captureFolder(const std::string& value, const tStatusRecord& status, const char* key,
                           const char* valueName, const std::wstring& to, tCopy& copy, tUnread& unread)
{
   ordered_json facts = ordered_json::object();
   // The value as the registry holds it, in each view, and how a replay writes
   // it: pointed at the capture's copy, keeping its type, views and ending.
   const tRegistryRecord record(key, valueName);
   facts["replay"] = replayOf(record.json(), nZqTools::utf8Of(to.substr(to.find_last_of(L"\\/") + 1)));
   const bool outsideCodePage = record.hasText() && !fitsCodePage(record.text());
   if ((status.isFatal() || value.empty()) && !outsideCodePage)
   {
      facts["value"] = nullptr;
      facts["views"] = record.json();
      unread.add(std::string("the registry value ") + valueName, status.isFatal() ? status.code : 0);
      // A folder that the other view names is copied all the same: a replay
      // points that view at the copy, and the plug-in misses it as it did.
      const ordered_json other = record.json()["64"];
      if (other.is_object() && other.contains("text"))
      {
         std::wstring folder = nZqTools::wideOf(other["text"].get<std::string>());
         const DWORD there = GetFileAttributesW(folder.c_str());
         if (!folder.empty() && there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY))
         {
            if (folder.back() != L'\\' && folder.back() != L'/')
               folder += L'\\';
            const size_t before = copy.files.size();
            copyTree(folder, to, nZqTools::utf8Of(folder), 0, copy, unread);
            facts["files"] = copy.files.size() - before;
            facts["note"] = "only the 64-bit view names a folder, which the plug-in does not read: copied all the same";
         }
      }
      return facts;
   }
   // The registry helper gives the value as UTF-8.
   facts["value"] = value;
   std::wstring from = nZqTools::wideOf(value);
   if (outsideCodePage)
   {
      // The plug-in reads the value as 8-bit text: a character that the code
      // page does not have comes out as another, and the folder is not found.
      facts["value"] = nZqTools::utf8Of(record.text());
      facts["note"] = std::string("the folder has characters outside the system's code page (") +
                      std::to_string(GetACP()) + "): the plug-in reads " + valueName +
                      " as 8-bit text and cannot use this folder";
      unread.notReplayed(std::string("the folder that ") + valueName + " names, " + nZqTools::utf8Of(record.text()) +
                         ", has characters outside the system's code page (" + std::to_string(GetACP()) +
                         "): the plug-in cannot use it; a replay's folder has none");
      from = record.text();
   }
   facts["views"] = record.json();
   const DWORD attributes = GetFileAttributesW(from.c_str());
   if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
   {
      unread.add("the folder " + facts["value"].get<std::string>() + " that " + valueName + " names",
                 static_cast<int32_t>(GetLastError()));
      return facts;
   }
   std::string shown = value;
   if (value.back() != '\\' && value.back() != '/')
   {
      // The plug-in appends the folder names to the value as it is: without
      // the separator it finds nothing below it. The folder is copied all the
      // same, and a replay's value lacks its backslash too.
      facts["note"] = "the value does not end with a backslash: the plug-in reads nothing below it (copied all the same)";
      from += L'\\';
      shown += '\\';
   }
   const size_t before = copy.files.size();
   copyTree(from, to, shown, 0, copy, unread);
   facts["files"] = copy.files.size() - before;
   return facts;
}

}  // namespace nZqSysCapture
