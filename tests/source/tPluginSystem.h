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

#include <string>

#include "simulator/common/tSimAccounts.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextFiles.h"
#include "tests/support/tScratch.h"
#include "tests/support/tSimTest.h"

namespace plugintest {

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
      _root = zqtest::tempFolder() + "zqplugintest-" + std::to_string(GetCurrentProcessId());
   }
   ~tPluginSystem()
   {
      zqtest::pointSimulatorAt(nullptr, nullptr);
      zqtest::removeTree(_root);
   }
   tPluginSystem(const tPluginSystem&) = delete;
   tPluginSystem& operator=(const tPluginSystem&) = delete;

   // Makes the sample the system the plug-in and the stand-ins see.
   void use(const std::string& sample) { useFolder(zqtest::sourceFolder() + "systems\\" + sample); }

   // The same with any folder laid out like a sample (no final "\").
   void useFolder(const std::string& folder)
   {
      zqtest::removeTree(_root);
      zqtest::copyTree(folder, _root);
      setRegistryText("SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", "Path", _root + "\\rm\\");
      setRegistryText("SOFTWARE\\PXISA\\CurrentVersion", "ChassisDescriptionFilePath", _root + "\\chassis\\");
      zqtest::pointSimulatorAt(path("system.json").c_str(), path("events.log").c_str());
      for (const char* library : {"ZQ_SIM_LOADS_zqkvxf", "ZQ_SIM_LOADS_zqpcibrd", "ZQ_SIM_LOADS_zqqpxi"})
         SetEnvironmentVariableA(library, nullptr);
   }

   std::string path(const std::string& relative) const { return _root + "\\" + relative; }

   nlohmann::json system() const
   {
      return nlohmann::json::parse(zqtest::readFile(path("system.json")), nullptr, true, true);
   }
   void setSystem(const nlohmann::json& system) const { zqtest::writeFile(path("system.json"), system.dump(1)); }
   // Adds a fault of the simulated platform (see simulator/README.md).
   void addFault(const nlohmann::json& fault) const
   {
      nlohmann::json s = system();
      s["faults"].push_back(fault);
      setSystem(s);
   }

   std::string description(const std::string& model) const
   {
      return zqtest::readFile(path("rm\\PXIe System Modules\\" + model + ".ini"));
   }
   void setDescription(const std::string& model, const std::string& text) const
   {
      zqtest::writeFile(path("rm\\PXIe System Modules\\" + model + ".ini"), text);
   }

   nZqSim_1_0::tSimAccounts accounts() const
   {
      return nZqSim_1_0::settleSimAccounts(zqtest::readFile(path("events.log")));
   }

private:
   std::string _root;
};

}  // namespace plugintest
