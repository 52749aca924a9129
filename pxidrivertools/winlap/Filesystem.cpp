/*
 * Lists the entries that match a wildcard pattern and reads last-write times, converting UTF-8
 * paths to wide strings for the system calls. Both functions return at once when the caller's
 * status already holds an error. Failures, including exhausted memory during string work, are
 * recorded there instead of being thrown.
 */
#include "pxidrivertools/winlap/Filesystem.h"

#include <windows.h>

#include <new>

#include "pxidrivertools/StringUtil.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"
#include "zqerr/codes.h"

namespace nZqPxiDriverTools_1_0 {
namespace Filesystem {

namespace {

bool isSeparator(char c)
{
   return c == '\\' || c == '/';
}

// The part of the pattern that the names of its matches are appended to.
std::string folderPart(const std::string& pattern)
{
   size_t end = pattern.size();
   while (end > 0 && isSeparator(pattern[end - 1]))
      --end;
   // The cut moves back to just behind the last separator: "C:\d\*.ini" gives "C:\d\", with the
   // separator kept so that a name can be appended directly.
   size_t cut = end;
   while (cut > 0 && !isSeparator(pattern[cut - 1]))
      --cut;
   if (cut == 0 && end >= 2 && pattern[1] == ':')
      cut = 2;  // "C:*.ini" lists the drive's current folder
   return pattern.substr(0, cut);
}

}  // namespace

void listDirectory(const char* pattern, std::vector<std::string>& names, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   if (pattern == nullptr || *pattern == '\0')
   {
      ZQ_SET_CODE(&status, kZqDtErrEmptyPattern);
      return;
   }
   try
   {
      std::wstring patternW;
      StringUtil::toWide(pattern, patternW, StringUtil::kCodePageUtf8, status);
      if (status.isFatal())
         return;

      WIN32_FIND_DATAW found;
      const nZQAPAL000::tUniqueFind search(FindFirstFileW(patternW.c_str(), &found));
      if (!search)
      {
         // This error means that the folder was searched without a match, which is a warning;
         // other errors count as a failed search.
         if (GetLastError() == ERROR_FILE_NOT_FOUND)
            ZQ_SET_CODE(&status, kZqDtWarnNoMatch);
         else
            ZQ_SET_CODE(&status, kZqDtErrSearchFailed);
         return;
      }

      const std::string folder = folderPart(pattern);
      // FindFirstFileW has already filled in the first entry, so it is handled before asking for
      // the next. Names added before a failure stay in the list.
      do
      {
         std::string name;
         StringUtil::toUtf8(found.cFileName, name, status);
         if (status.isFatal())
            return;
         names.push_back(folder + name);
      } while (FindNextFileW(search.get(), &found));
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

void getLastWriteTime(const char* path, uint64_t* time, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   if (time == nullptr || path == nullptr || *path == '\0')
   {
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
      return;
   }
   std::wstring pathW;
   try
   {
      StringUtil::toWide(path, pathW, StringUtil::kCodePageUtf8, status);
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
   if (status.isFatal())
      return;

   // Access 0 is enough to query attributes without reading data, and FILE_FLAG_BACKUP_SEMANTICS
   // is what lets CreateFileW open a folder.
   const nZQAPAL000::tUniqueFile file(CreateFileW(pathW.c_str(), 0, 0, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
   if (!file)
   {
      ZQ_SET_CODE(&status, kZqDtErrFileOpen);
      return;
   }

   FILETIME lastAccess;
   FILETIME lastWrite;
   if (!GetFileTime(file.get(), nullptr, &lastAccess, &lastWrite))
   {
      ZQ_SET_CODE(&status, kZqDtErrReadFailed);
      return;
   }
   *time = (static_cast<uint64_t>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
}

}  // namespace Filesystem
}  // namespace nZqPxiDriverTools_1_0
