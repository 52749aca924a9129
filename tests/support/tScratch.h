// Folders of a test's own below the temporary folder, removed with everything in
// them (read-only files and subfolders too), and whole folder trees copied.
#pragma once
#include <windows.h>

#include <string>

namespace zqtest {

// Calls `visit(name, isFolder)` for each file and subfolder of `folder` (no
// final "\"), leaving out "." and "..".
template <class tVisit>
void forEachEntry(const std::string& folder, tVisit visit)
{
   WIN32_FIND_DATAA data;
   HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
   if (find == INVALID_HANDLE_VALUE)
      return;
   do
   {
      const std::string name = data.cFileName;
      if (name != "." && name != "..")
         visit(name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
   } while (FindNextFileA(find, &data));
   FindClose(find);
}

// Removes `folder` (no final "\") with its files and subfolders. A folder link
// in it is removed where the system can, never what it leads to.
inline void removeTree(const std::string& folder)
{
   forEachEntry(folder, [&](const std::string& name, bool isFolder) {
      const std::string path = folder + "\\" + name;
      if (isFolder && (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
         RemoveDirectoryA(path.c_str());
      else if (isFolder)
         removeTree(path);
      else
      {
         SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
         DeleteFileA(path.c_str());
      }
   });
   RemoveDirectoryA(folder.c_str());
}

// Copies the folder `from` with its subfolders to `to` (no final "\" on either).
inline void copyTree(const std::string& from, const std::string& to)
{
   CreateDirectoryA(to.c_str(), nullptr);
   forEachEntry(from, [&](const std::string& name, bool isFolder) {
      if (isFolder)
         copyTree(from + "\\" + name, to + "\\" + name);
      else
         CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
   });
}

// The temporary folder with its final "\".
inline std::string tempFolder()
{
   char temp[MAX_PATH];
   const DWORD n = GetTempPathA(sizeof temp, temp);
   return std::string(temp, n < sizeof temp ? n : 0);
}

// A fresh folder below the temporary folder, removed with its contents at the end.
class tScratch
{
public:
   tScratch()
   {
      static unsigned counter = 0;
      _folder = tempFolder() + "zqtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) +
                "\\";
      _created = CreateDirectoryA(_folder.c_str(), nullptr) != 0;
      if (!_created && GetLastError() == ERROR_ALREADY_EXISTS)
      {
         // left by a program that ended before it could remove it, whose process
         // id this one has now
         removeTree(_folder.substr(0, _folder.size() - 1));
         _created = CreateDirectoryA(_folder.c_str(), nullptr) != 0;
      }
   }
   ~tScratch() { removeTree(_folder.substr(0, _folder.size() - 1)); }
   tScratch(const tScratch&) = delete;
   tScratch& operator=(const tScratch&) = delete;

   // The folder with its final "\".
   const std::string& folder() const { return _folder; }
   std::string path(const std::string& name) const { return _folder + name; }
   // Whether the folder was made afresh.
   bool created() const { return _created; }

private:
   std::string _folder;
   bool _created = false;
};

}  // namespace zqtest
