#include "tools/common/tPluginLibrary.h"

#include <vector>

#include "tools/common/tSiblingProgram.h"
#include "tools/common/tWideText.h"

namespace nZqTools {

std::wstring pluginBesideProgram()
{
   return programFolder() + L"zqkvxpxi.dll";
}

namespace {

// The path made absolute against the current folder; unchanged when that fails.
std::wstring absolutePath(const std::wstring& path)
{
   const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
   if (size == 0)
      return path;
   std::vector<wchar_t> full(size);
   const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
   if (length == 0 || length >= size)
      return path;
   return std::wstring(full.data(), length);
}

}  // namespace

tPluginLibrary::~tPluginLibrary()
{
   close();
}

void tPluginLibrary::close()
{
   if (_module)
      FreeLibrary(_module);
   _module = nullptr;
   _exports = tPluginExports();
}

std::string tPluginLibrary::pathText() const
{
   return utf8Of(_path);
}

bool tPluginLibrary::open(const std::wstring& path, std::string& why)
{
   close();
   // LOAD_WITH_ALTERED_SEARCH_PATH is defined for absolute paths only.
   _path = absolutePath(path);
   const std::string name = pathText();
   const DWORD attributes = GetFileAttributesW(_path.c_str());
   if (attributes == INVALID_FILE_ATTRIBUTES)
   {
      const DWORD error = GetLastError();
      why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? name + ": no such file"
               : name + ": cannot be read (Windows error " + std::to_string(error) + ")";
      return false;
   }
   if (attributes & FILE_ATTRIBUTE_DIRECTORY)
   {
      why = name + ": is a folder, not a plug-in file";
      return false;
   }
   // The plug-in's folder is searched for what it loads by name, as in the host.
   _module = LoadLibraryExW(_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
   if (_module == nullptr)
   {
      const DWORD error = GetLastError();
      why = error == ERROR_BAD_EXE_FORMAT || error == ERROR_BAD_FORMAT
               ? name + ": not a plug-in (not a 64-bit Windows DLL)"
               : "cannot load " + name + " (Windows error " + std::to_string(error) + ")";
      return false;
   }
   struct
   {
      const char* name;
      FARPROC* slot;
   } wanted[] = {
      {"kvxPlugin_initialize", reinterpret_cast<FARPROC*>(&_exports.initialize)},
      {"kvxPlugin_finalize", reinterpret_cast<FARPROC*>(&_exports.finalize)},
      {"kvxPlugin_getDeviceCount", reinterpret_cast<FARPROC*>(&_exports.getDeviceCount)},
      {"kvxPlugin_getDeviceAttributeI32", reinterpret_cast<FARPROC*>(&_exports.getI32)},
      {"kvxPlugin_getDeviceAttributeUTF8", reinterpret_cast<FARPROC*>(&_exports.getUTF8)},
   };
   for (auto& w : wanted)
   {
      *w.slot = GetProcAddress(_module, w.name);
      if (*w.slot == nullptr)
      {
         why = name + ": not a KVX link device plug-in (it does not export " + w.name + ")";
         close();
         return false;
      }
   }
   return true;
}

}  // namespace nZqTools
