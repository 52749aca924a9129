// Whole-plug-in test harness: a copy of a sample PXI system (systems/<name>) in a
// folder of its own, with the registry values of the description folders and the
// simulated platform's environment pointing at it, and the accounts of the
// stand-ins' event log.
//
// The plug-in reads the description folders from the registry once per process,
// so every test of one program uses the same folder: each use() empties it and
// copies the sample in afresh. Programs that use this take the pxi_registry lock.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "simulator/common/tSimAccounts.h"

namespace plugintest {

inline std::string readFile(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream s;
   s << in.rdbuf();
   return s.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   out << text;
}

// The repository's folder as Windows sees it (Wine's Z: drive), with a final "\".
inline std::string sourceFolder()
{
   const char* linux = std::getenv("ZQ_SOURCE_DIR");
   std::string path = std::string("Z:") + (linux ? linux : "");
   for (char& c : path)
      if (c == '/')
         c = '\\';
   return path + "\\";
}

inline void copyTree(const std::string& from, const std::string& to)
{
   CreateDirectoryA(to.c_str(), nullptr);
   WIN32_FIND_DATAA data;
   HANDLE find = FindFirstFileA((from + "\\*").c_str(), &data);
   if (find == INVALID_HANDLE_VALUE)
      return;
   do
   {
      const std::string name = data.cFileName;
      if (name == "." || name == "..")
         continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
         copyTree(from + "\\" + name, to + "\\" + name);
      else
         CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
   } while (FindNextFileA(find, &data));
   FindClose(find);
}

inline void removeTree(const std::string& folder)
{
   WIN32_FIND_DATAA data;
   HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
   if (find != INVALID_HANDLE_VALUE)
   {
      do
      {
         const std::string name = data.cFileName;
         if (name == "." || name == "..")
            continue;
         if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            removeTree(folder + "\\" + name);
         else
            DeleteFileA((folder + "\\" + name).c_str());
      } while (FindNextFileA(find, &data));
      FindClose(find);
   }
   RemoveDirectoryA(folder.c_str());
}

inline void setRegistryText(const char* key, const char* name, const std::string& text)
{
   HKEY handle = nullptr;
   ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                             &handle, nullptr),
             ERROR_SUCCESS);
   RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
   RegCloseKey(handle);
}

class tPluginSystem
{
public:
   tPluginSystem()
   {
      char temp[MAX_PATH];
      GetTempPathA(sizeof temp, temp);
      _root = std::string(temp) + "zqplugintest-" + std::to_string(GetCurrentProcessId());
   }
   ~tPluginSystem()
   {
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);
      removeTree(_root);
   }
   tPluginSystem(const tPluginSystem&) = delete;
   tPluginSystem& operator=(const tPluginSystem&) = delete;

   // Makes the sample the system the plug-in and the stand-ins see.
   void use(const std::string& sample)
   {
      removeTree(_root);
      copyTree(sourceFolder() + "systems\\" + sample, _root);
      setRegistryText("SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", "Path", _root + "\\rm\\");
      setRegistryText("SOFTWARE\\PXISA\\CurrentVersion", "ChassisDescriptionFilePath", _root + "\\chassis\\");
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", path("system.json").c_str());
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", path("events.log").c_str());
      for (const char* library : {"ZQ_SIM_LOADS_zqkvxf", "ZQ_SIM_LOADS_zqpcibrd", "ZQ_SIM_LOADS_zqqpxi"})
         SetEnvironmentVariableA(library, nullptr);
   }

   std::string path(const std::string& relative) const { return _root + "\\" + relative; }

   nlohmann::json system() const { return nlohmann::json::parse(readFile(path("system.json")), nullptr, true, true); }
   void setSystem(const nlohmann::json& system) const { writeFile(path("system.json"), system.dump(1)); }
   // Adds a fault of the simulated platform (see simulator/README.md).
   void addFault(const nlohmann::json& fault) const
   {
      nlohmann::json s = system();
      s["faults"].push_back(fault);
      setSystem(s);
   }

   std::string description(const std::string& model) const
   {
      return readFile(path("rm\\PXIe System Modules\\" + model + ".ini"));
   }
   void setDescription(const std::string& model, const std::string& text) const
   {
      writeFile(path("rm\\PXIe System Modules\\" + model + ".ini"), text);
   }

   nZqSim_1_0::tSimAccounts accounts() const { return nZqSim_1_0::settleSimAccounts(readFile(path("events.log"))); }

private:
   std::string _root;
};

}  // namespace plugintest
