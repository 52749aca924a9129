#include "simulator/common/tSimCapture.h"

#include <windows.h>

#include "pxipaths/PxiRegistryKeys.h"
#include "simulator/common/tSimCaptureLimits.h"
#include "tools/common/tWideText.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

namespace nZqSim_1_0 {

using nZqTools::utf8Of;
using nZqTools::wideOf;

using nlohmann::json;

std::string windowsError(unsigned long code)
{
   wchar_t* text = nullptr;
   const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
   std::wstring words = n && text ? std::wstring(text, n) : std::wstring();
   if (text)
      LocalFree(text);
   while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' || words.back() == L'.'))
      words.pop_back();
   const std::string number = "Windows error " + std::to_string(code);
   return words.empty() ? number : utf8Of(words) + " (" + number + ")";
}

nZQAPAL000::tUniqueFile openRegularFile(const std::wstring& path, std::string& why)
{
   // The link itself is opened, never what it leads to.
   nZQAPAL000::tUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
   if (!file)
   {
      why = "cannot be opened: " + windowsError(GetLastError());
      return file;
   }
   BY_HANDLE_FILE_INFORMATION info;
   if (!GetFileInformationByHandle(file.get(), &info))
   {
      why = "cannot be read: " + windowsError(GetLastError());
      return nZQAPAL000::tUniqueFile();
   }
   if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
   {
      why = "a link: left out, not read";
      return nZQAPAL000::tUniqueFile();
   }
   if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(file.get()) != FILE_TYPE_DISK)
   {
      why = "not a regular file: left out";
      return nZQAPAL000::tUniqueFile();
   }
   return file;
}

bool readBytes(const std::wstring& path, uint64_t limit, std::string& bytes, std::string& why)
{
   nZQAPAL000::tUniqueFile file = openRegularFile(path, why);
   if (!file)
      return false;
   LARGE_INTEGER size;
   if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0)
   {
      why = "cannot be read: " + windowsError(GetLastError());
      return false;
   }
   if (static_cast<uint64_t>(size.QuadPart) > limit)
   {
      why = "holds " + std::to_string(size.QuadPart) + " bytes, more than the " + std::to_string(limit) +
            " this tool reads of it";
      return false;
   }
   bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
   size_t done = 0;
   while (done < bytes.size())
   {
      DWORD got = 0;
      const DWORD chunk = static_cast<DWORD>(bytes.size() - done < (1u << 20) ? bytes.size() - done : (1u << 20));
      if (!ReadFile(file.get(), &bytes[done], chunk, &got, nullptr) || got == 0)
      {
         why = "cannot be read: " + windowsError(GetLastError());
         return false;
      }
      done += got;
   }
   return true;
}

const json& field(const json& object, const char* key)
{
   static const json none;
   if (!object.is_object())
      return none;
   auto found = object.find(key);
   return found == object.end() ? none : *found;
}

std::string lowered(std::string text)
{
   for (char& c : text)
      if (c >= 'A' && c <= 'Z')
         c = static_cast<char>(c - 'A' + 'a');
   return text;
}

namespace {

// The path of an open file or folder as the system resolves it (links
// followed), without the "\\\\?\\" prefix; empty when it has none.
std::wstring finalPathOf(HANDLE handle)
{
   std::wstring path(MAX_PATH, L'\0');
   for (int tries = 0; tries < 2; ++tries)
   {
      const DWORD n = GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
      if (n == 0)
         return std::wstring();
      if (n < path.size())
      {
         path.resize(n);
         if (path.compare(0, 4, L"\\\\?\\") == 0)
            path.erase(0, 4);
         return path;
      }
      path.resize(n + 1);
   }
   return std::wstring();
}

bool sameText(const std::wstring& a, const std::wstring& b)
{
   return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
          CSTR_EQUAL;
}

// A JSON file of the capture; null when it is not there.
bool readJson(const std::wstring& path, const std::string& name, json& out, std::string& error)
{
   out = nullptr;
   if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
      return true;
   std::string text, why;
   if (!readBytes(path, kMaxCaptureJsonBytes, text, why))
   {
      error = name + " " + why;
      return false;
   }
   out = json::parse(text, nullptr, false, true);
   if (out.is_discarded() || !out.is_object())
   {
      out = nullptr;
      error = name + " is not a JSON object";
      return false;
   }
   return true;
}

}  // namespace

std::string tCapture::withOwnFolders(std::string text) const
{
   using namespace nZqKvxManagerPxiPlugin_15_0;
   for (const char* name : {kResourceManagerValue, kChassisDescriptionValue})
   {
      const json& value = field(field(field(_manifest, "registry"), name), "value");
      if (!value.is_string() || value.get_ref<const std::string&>().empty())
         continue;
      const std::string folder = lowered(value.get<std::string>());
      const size_t at = lowered(text).find(folder);
      if (at != std::string::npos)
         text.replace(at, folder.size(), name == kResourceManagerValue ? "rm\\" : "chassis\\");
   }
   return text;
}

// The files below `folder`, depth first, by an explicit list of the folders
// still to list (no recursion whatever the depth). Links, to files or to
// folders, are named and never opened or followed; a folder deeper than a
// capture holds makes the capture unreadable, with its path.
bool tCapture::listFiles(const std::wstring& root, const std::string& rootRelative, std::string& error)
{
   struct tFolder
   {
      std::wstring path;
      std::string relative;
      int depth;
   };
   std::vector<tFolder> pending{{root, rootRelative, 0}};
   while (!pending.empty())
   {
      const tFolder folder = pending.back();
      pending.pop_back();
      WIN32_FIND_DATAW data;
      nZQAPAL000::tUniqueFind find(FindFirstFileW((folder.path + L"\\*").c_str(), &data));
      if (!find)
      {
         const DWORD code = GetLastError();
         // A capture without "chassis\" (or "rm\") has no such files.
         if (!(folder.depth == 0 && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)))
            _skipped.push_back({folder.relative, "the folder cannot be listed: " + windowsError(code)});
         continue;
      }
      std::vector<tFolder> below;
      do
      {
         const std::wstring name = data.cFileName;
         if (name == L"." || name == L"..")
            continue;
         const std::string shown = folder.relative + utf8Of(name);
         const std::wstring path = folder.path + L"\\" + name;
         if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
         {
            _skipped.push_back({shown, "a link: left out, not read"});
            continue;
         }
         if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
         {
            if (folder.depth + 1 > kMaxCaptureFolderDepth)
            {
               error = "the folder " + shown + " lies " + std::to_string(folder.depth + 1) +
                       " folders deep, deeper than the " + std::to_string(kMaxCaptureFolderDepth) +
                       " a capture holds";
               return false;
            }
            below.push_back({path, shown + "\\", folder.depth + 1});
            continue;
         }
         if (_files.size() >= kMaxCaptureFiles)
         {
            error = "more than " + std::to_string(kMaxCaptureFiles) +
                    " files in its description folders (at " + shown + ")";
            return false;
         }
         std::string why;
         nZQAPAL000::tUniqueFile file = openRegularFile(path, why);
         LARGE_INTEGER size;
         if (file && !GetFileSizeEx(file.get(), &size))
            why = "cannot be read: " + windowsError(GetLastError());
         // Where the system says the opened file lies: a link that the
         // listing does not show as one (a Unix link to a file) leads
         // elsewhere, and is not read.
         if (file && why.empty() && !_root.empty() &&
             !sameText(finalPathOf(file.get()), _root + L"\\" + wideOf(shown)))
            why = "a link: left out, not read";
         if (!why.empty())
         {
            _skipped.push_back({shown, why});
            continue;
         }
         tCapturedFile captured;
         captured.relative = shown;
         captured.path = path;
         captured.size = static_cast<uint64_t>(size.QuadPart);
         _files[shown] = std::move(captured);
      } while (FindNextFileW(find.get(), &data));
      const DWORD ended = GetLastError();
      if (ended != ERROR_NO_MORE_FILES)
         _skipped.push_back({folder.relative, "the folder's listing broke off: " + windowsError(ended)});
      // In name order, as the listing gave them.
      for (auto it = below.rbegin(); it != below.rend(); ++it)
         pending.push_back(*it);
   }
   return true;
}

bool tCapture::read(const std::wstring& given, std::string& error)
{
   std::wstring folder = given;
   while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/'))
      folder.pop_back();
   _shown = utf8Of(given);
   const DWORD attributes = GetFileAttributesW(folder.c_str());
   if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
   {
      error = "no such folder";
      return false;
   }
   std::string text, why;
   if (GetFileAttributesW((folder + L"\\system.json").c_str()) == INVALID_FILE_ATTRIBUTES)
   {
      error = "no system.json (a capture folder holds system.json, rm\\ and chassis\\)";
      return false;
   }
   if (!readBytes(folder + L"\\system.json", kMaxCaptureJsonBytes, text, why))
   {
      error = "system.json " + why;
      return false;
   }
   if (!readSimSystem(text, _system, why))
   {
      error = "system.json: " + why;
      return false;
   }
   if (!readJson(folder + L"\\manifest.json", "manifest.json", _manifest, error) ||
       !readJson(folder + L"\\plugin.json", "plugin.json", _answer, error))
      return false;
   {
      nZQAPAL000::tUniqueFile root(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      _root = root ? finalPathOf(root.get()) : std::wstring();
      while (!_root.empty() && _root.back() == L'\\')
         _root.pop_back();
   }
   return listFiles(folder + L"\\rm", "rm\\", error) && listFiles(folder + L"\\chassis", "chassis\\", error);
}

}  // namespace nZqSim_1_0
