// A KVX link device plug-in loaded as the link manager loads it: the file at a
// path, the folder of the plug-in searched for what it loads by name, its five
// exports resolved. The owner unloads the library in its destructor.
#pragma once
#include <windows.h>

#include <string>

#include "tools/common/tWideText.h"
#include "zqkvxpxi.h"

namespace nZqTools {

struct tPluginExports
{
   kvxPlugin_initialize_t initialize = nullptr;
   kvxPlugin_finalize_t finalize = nullptr;
   kvxPlugin_getDeviceCount_t getDeviceCount = nullptr;
   kvxPlugin_getDeviceAttributeI32_t getI32 = nullptr;
   kvxPlugin_getDeviceAttributeUTF8_t getUTF8 = nullptr;
};

class tPluginLibrary
{
public:
   tPluginLibrary() = default;
   ~tPluginLibrary();
   tPluginLibrary(const tPluginLibrary&) = delete;
   tPluginLibrary& operator=(const tPluginLibrary&) = delete;

   // Loads the plug-in at `path`, made absolute first (against the current
   // folder), and resolves its exports. False with `why` set when the file is
   // missing, cannot be loaded, or is not a plug-in (an export is missing);
   // nothing stays loaded then. `why` names the file, UTF-8.
   bool open(const std::wstring& path, std::string& why);

   const tPluginExports& exports() const { return _exports; }
   // The absolute path loaded (or tried), as UTF-16 and as UTF-8.
   const std::wstring& path() const { return _path; }
   std::string pathText() const;

private:
   void close();

   HMODULE _module = nullptr;
   tPluginExports _exports;
   std::wstring _path;
};

// The plug-in beside the running program: "zqkvxpxi.dll" in its folder.
std::wstring pluginBesideProgram();

}  // namespace nZqTools
