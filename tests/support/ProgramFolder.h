// Where the test program and the repository are, as Windows sees them: the
// program's folder (bin/, where every test program, stand-in and variant lands)
// and the Linux paths of the test environment through Wine's Z: drive.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>

namespace zqtest {

inline std::string programPath()
{
   char path[MAX_PATH];
   const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
   return std::string(path, n);
}

// The folder of the running program, with its final "\".
inline std::string programFolder()
{
   const std::string p = programPath();
   return p.substr(0, p.find_last_of("\\/") + 1);
}

// The same as a UTF-16 text, for tests of wide paths.
inline std::wstring programFolderW()
{
   wchar_t path[MAX_PATH];
   const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
   const std::wstring p(path, n);
   return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// A Linux path from the test environment as Wine sees it.
inline std::string windowsPath(const std::string& linuxPath)
{
   std::string p = "Z:" + linuxPath;
   for (char& c : p)
      if (c == '/')
         c = '\\';
   return p;
}

// The repository's folder (ZQ_SOURCE_DIR) with a final "\"; empty without it.
inline std::string sourceFolder()
{
   const char* s = std::getenv("ZQ_SOURCE_DIR");
   return s ? windowsPath(s) + "\\" : std::string();
}

}  // namespace zqtest
