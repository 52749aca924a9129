#include "tools/zqsysdiff/tLiveCapture.h"

#include <windows.h>

#include <vector>

#include "tools/common/tSiblingProgram.h"
#include "tools/common/tWideText.h"
#include "tools/zqsysdiff/tDiffReport.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

namespace nZqSysDiff {

namespace {

// Removes `root` and everything in it, at any depth (an explicit list of the
// folders still to empty, no recursion). A link is removed itself, never what
// it leads to.
void removeTree(const std::wstring& root)
{
   std::vector<std::wstring> pending{root}, emptied;
   while (!pending.empty())
   {
      const std::wstring folder = pending.back();
      pending.pop_back();
      emptied.push_back(folder);
      WIN32_FIND_DATAW data;
      nZQAPAL000::tUniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
      if (!find)
         continue;
      do
      {
         const std::wstring name = data.cFileName;
         if (name == L"." || name == L"..")
            continue;
         const std::wstring path = folder + L"\\" + name;
         const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
         if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
         {
            if (!(isFolder && RemoveDirectoryW(path.c_str())))
               DeleteFileW(path.c_str());
         }
         else if (isFolder)
            pending.push_back(path);
         else
         {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
         }
      } while (FindNextFileW(find.get(), &data));
   }
   // The deepest first.
   for (auto it = emptied.rbegin(); it != emptied.rend(); ++it)
      RemoveDirectoryW(it->c_str());
}

}  // namespace

tLiveCapture::~tLiveCapture()
{
   if (!_folder.empty())
      removeTree(_folder);
}

bool tLiveCapture::take(std::string& error)
{
   const std::wstring program = nZqTools::programFolder() + L"zqsyscapture.exe";
   if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
   {
      error = "cannot capture this machine: " + nZqTools::utf8Of(program) + " is not there";
      return false;
   }
   wchar_t temp[MAX_PATH + 1];
   const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
   if (n == 0 || n > MAX_PATH)
   {
      error = "cannot capture this machine: no temporary folder";
      return false;
   }
   // A name no other run uses: the process id and a count of tries.
   std::wstring folder;
   for (unsigned attempt = 0; folder.empty() && attempt < 1000; ++attempt)
   {
      const std::wstring candidate = std::wstring(temp, n) + L"zqsysdiff-" + std::to_wstring(GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(attempt);
      if (CreateDirectoryW(candidate.c_str(), nullptr))
         folder = candidate;
      else if (GetLastError() != ERROR_ALREADY_EXISTS)
         break;
   }
   if (folder.empty())
   {
      error = "cannot capture this machine: no temporary folder can be made";
      return false;
   }
   _folder = folder;

   // The capture's report of what it cannot read goes to standard error:
   // standard output is the comparison's own (its JSON for tools). Its own
   // standard output only names the folder, which is gone when we end.
   const nZqTools::tSiblingRun run = nZqTools::runSibling(
      L"zqsyscapture.exe", L"--out \"" + folder + L"\" --no-machine-name", nZqTools::tSiblingOutput::errorsOnly);
   if (!run.ran)
   {
      error = "cannot start " + nZqTools::utf8Of(program) + ": " + run.why;
      return false;
   }
   const DWORD exitCode = run.exitCode;
   // 1: the capture is complete but something could not be read, which the
   // capture records and the comparison shows.
   if (exitCode != 0 && exitCode != 1)
   {
      // Its own message, on standard error, names the cause.
      error = "the capture of this machine failed (zqsyscapture exit code " + std::to_string(exitCode) + ")";
      return false;
   }
   _complete = exitCode == 0;
   return true;
}

}  // namespace nZqSysDiff
