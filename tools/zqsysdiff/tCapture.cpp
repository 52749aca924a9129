/*
 * Loads a capture folder into memory and offers the small lookups that the comparisons build on.
 * read() goes from the required to the optional: the folder, system.json, then manifest and
 * answer, which stay null when absent, and last the two description folders, walked recursively
 * into one map keyed by lower-case path. Use a new object for each capture, since the file map and
 * the unreadable mark are not reset.
 */
#include "tools/zqsysdiff/tCapture.h"

#include <windows.h>

#include "pxipaths/PxiRegistryKeys.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

namespace nZqSysDiff {

using nlohmann::json;

bool readBytes(const std::wstring& path, std::string& bytes)
{
   nZQAPAL000::tUniqueFile file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
   if (!file)
      return false;
   LARGE_INTEGER size;
   // The upper limit keeps the size within the DWORD that ReadFile takes below.
   if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF)
      return false;
   bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
   size_t done = 0;
   while (done < bytes.size())
   {
      DWORD got = 0;
      // A read may deliver less than asked, hence the loop; zero bytes before the expected size
      // means the file has become shorter, which counts as a failure. An empty file never gets
      // here and succeeds.
      if (!ReadFile(file.get(), &bytes[done], static_cast<DWORD>(bytes.size() - done), &got, nullptr) || got == 0)
         return false;
      done += got;
   }
   return true;
}

const json& field(const json& object, const char* key)
{
   // Static, so that the returned reference stays valid and lookups can be chained through members
   // that do not exist.
   static const json none;
   if (!object.is_object())
      return none;
   auto found = object.find(key);
   return found == object.end() ? none : *found;
}

std::string lowered(std::string text)
{
   // Works byte by byte and never changes the length, so a position found in the lowered text also
   // fits the original; withOwnFolders relies on this.
   for (char& c : text)
      if (c >= 'A' && c <= 'Z')
         c = static_cast<char>(c - 'A' + 'a');
   return text;
}

namespace {

// A JSON file of the capture; null when it is not there.
bool readJson(const std::wstring& path, const std::string& name, json& out, std::string& error)
{
   out = nullptr;
   if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
      return true;
   std::string text;
   if (!readBytes(path, text))
   {
      error = "cannot read " + name;
      return false;
   }
   // Parses without exceptions and lets comments pass; a syntax error gives a discarded value,
   // which is turned back into null below.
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
      // An empty folder would be found at position 0 and put the replacement in front of any text.
      if (!value.is_string() || value.get_ref<const std::string&>().empty())
         continue;
      const std::string folder = lowered(value.get<std::string>());
      const size_t at = lowered(text).find(folder);
      // Compares pointers, not characters, which is enough because name is one of the two
      // constants listed in the loop. Only the first occurrence of each folder is replaced.
      if (at != std::string::npos)
         text.replace(at, folder.size(), name == kResourceManagerValue ? "rm\\" : "chassis\\");
   }
   return text;
}

void tCapture::listFiles(const std::wstring& folder, const std::string& relative, int depth)
{
   WIN32_FIND_DATAW data;
   nZQAPAL000::tUniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
   // A description folder that is not there simply adds no files.
   if (!find)
      return;
   do
   {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..")
         continue;
      const std::string shown = relative + utf8Of(name);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      {
         // A link to a folder (a junction) is not followed: a capture copies
         // folders, never links, and a link can lead back up the tree.
         if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < 64)
            listFiles(folder + L"\\" + name, shown + "\\", depth + 1);
         continue;
      }
      tCapturedFile file;
      file.relative = shown;
      file.path = folder + L"\\" + name;
      // The walk goes on after a failure; the mark makes read() fail once both folders are done.
      if (!readBytes(file.path, file.bytes))
         _unlisted = true;
      _files[lowered(shown)] = std::move(file);
   } while (FindNextFileW(find.get(), &data));
}

bool tCapture::read(const std::wstring& given, std::string& error)
{
   std::wstring folder = given;
   while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/'))
      folder.pop_back();
   // Set before the first check, so shown() can name the folder even when reading fails.
   _shown = utf8Of(given);
   const DWORD attributes = GetFileAttributesW(folder.c_str());
   if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
   {
      error = "no such folder";
      return false;
   }
   std::string text;
   if (!readBytes(folder + L"\\system.json", text))
   {
      error = "no system.json (a capture folder holds system.json, rm\\ and chassis\\)";
      return false;
   }
   std::string why;
   if (!nZqSim_1_0::readSimSystem(text, _system, why))
   {
      error = "system.json: " + why;
      return false;
   }
   if (!readJson(folder + L"\\manifest.json", "manifest.json", _manifest, error) ||
       !readJson(folder + L"\\plugin.json", "plugin.json", _answer, error))
      return false;
   listFiles(folder + L"\\rm", "rm\\", 0);
   listFiles(folder + L"\\chassis", "chassis\\", 0);
   if (_unlisted)
   {
      error = "a file of its description folders cannot be read";
      return false;
   }
   return true;
}

}  // namespace nZqSysDiff
