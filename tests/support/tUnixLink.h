// Links as a Unix file system has them, made under Wine (the test programs run
// there), for the tests that check that a tool never follows one.
#pragma once
#include <windows.h>

#include <string>

#include "tests/support/tRunProgram.h"
#include "tests/support/tScratch.h"

namespace zqtest {

inline std::wstring widePath(const std::string& utf8)
{
   const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), nullptr, 0);
   std::wstring out(static_cast<size_t>(n), L'\0');
   MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), &out[0], n);
   return out;
}

// Waits up to ten seconds for the link `link` (to a folder, with `folder`) to
// be there (or gone); true when it is.
inline bool linkSettles(const std::string& link, bool there, bool folder)
{
   for (int i = 0; i < 200; ++i)
   {
      const DWORD attributes = GetFileAttributesA(link.c_str());
      const bool found = attributes != INVALID_FILE_ATTRIBUTES && (!folder || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
      if (found == there)
         return true;
      Sleep(50);
   }
   return false;
}

// Under Wine, a Unix link `link` -> `target` (both Windows paths, the target a
// folder or a file); false where none can be made.
inline bool makeUnixLink(const std::string& link, const std::string& target)
{
   typedef char*(CDECL * tToUnix)(const wchar_t*);
   HMODULE kernel = GetModuleHandleA("kernel32.dll");
   tToUnix toUnix = kernel ? reinterpret_cast<tToUnix>(reinterpret_cast<void*>(
                                GetProcAddress(kernel, "wine_get_unix_file_name")))
                           : nullptr;
   if (!toUnix)
      return false;
   char* unixTarget = toUnix(widePath(target).c_str());
   const std::string parent = link.substr(0, link.find_last_of('\\'));
   char* unixParent = toUnix(widePath(parent).c_str());
   if (!unixTarget || !unixParent)
      return false;
   const std::string unixLink = std::string(unixParent) + "/" + link.substr(parent.size() + 1);
   // (start hands quotes on as they are: the paths here have no blanks)
   const std::string command = "cmd /c start /wait /unix /bin/ln -s " + std::string(unixTarget) + " " + unixLink;
   HeapFree(GetProcessHeap(), 0, unixTarget);
   HeapFree(GetProcessHeap(), 0, unixParent);
   runProgram(command, true);
   // `start /wait` does not wait for a Unix program: wait for the link itself
   return linkSettles(link, true, (GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0);
}

// Removes such a link (not what it leads to).
inline void removeUnixLink(const std::string& link)
{
   typedef char*(CDECL * tToUnix)(const wchar_t*);
   tToUnix toUnix = reinterpret_cast<tToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
   const std::string parent = link.substr(0, link.find_last_of('\\'));
   char* unixParent = toUnix ? toUnix(widePath(parent).c_str()) : nullptr;
   if (!unixParent)
      return;
   runProgram("cmd /c start /wait /unix /bin/rm " + std::string(unixParent) + "/" + link.substr(parent.size() + 1),
                      true);
   HeapFree(GetProcessHeap(), 0, unixParent);
   linkSettles(link, false, false);
}

// Under Wine, copies the file `from` into `folder` as `name`, by the Unix name
// as written: a name that differs from one there only in letter case makes a
// file of its own (as a capture unpacked on Linux has). False where none can be
// made.
inline bool copyUnderUnixName(const std::string& from, const std::string& folder, const std::string& name)
{
   typedef char*(CDECL * tToUnix)(const wchar_t*);
   tToUnix toUnix = reinterpret_cast<tToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
   char* unixFrom = toUnix ? toUnix(widePath(from).c_str()) : nullptr;
   char* unixFolder = toUnix ? toUnix(widePath(folder).c_str()) : nullptr;
   if (!unixFrom || !unixFolder)
      return false;
   size_t before = 0;
   forEachEntry(folder, [&](const std::string&, bool) { ++before; });
   runProgram("cmd /c start /wait /unix /bin/cp " + std::string(unixFrom) + " " + unixFolder + "/" + name, true);
   HeapFree(GetProcessHeap(), 0, unixFrom);
   HeapFree(GetProcessHeap(), 0, unixFolder);
   // `start /wait` does not wait for a Unix program: wait for the new entry
   for (int i = 0; i < 200; ++i)
   {
      size_t now = 0;
      forEachEntry(folder, [&](const std::string&, bool) { ++now; });
      if (now > before)
         return true;
      Sleep(50);
   }
   return false;
}

}  // namespace zqtest
