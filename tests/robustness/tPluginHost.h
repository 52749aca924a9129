// The plug-in driven as a host drives it, for the robustness programs: loaded by
// path, its five exports resolved, and every answer it gives about its devices
// collected in a fixed order, so that two runs can be compared answer by answer.
// Also the sample system these programs point the plug-in and the stand-ins at.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ProgramFolder.h"
#include "tests/support/tScratch.h"
#include "zqkvxpxi.h"

namespace zqtest {

// One question to the plug-in: a device, an attribute id and which export.
struct tQuestion
{
   uint32_t device;
   uint32_t id;
   bool text;
};

// One answer: the code and, on success, the value as text.
struct tReply
{
   int32_t code;
   std::string value;
   bool operator==(const tReply& other) const { return code == other.code && value == other.value; }
};

class tPluginHost
{
public:
   explicit tPluginHost(const std::string& path) : _module(LoadLibraryA(path.c_str()))
   {
      if (_module == nullptr)
         return;
      initialize = resolve<kvxPlugin_initialize_t>("kvxPlugin_initialize");
      finalize = resolve<kvxPlugin_finalize_t>("kvxPlugin_finalize");
      getDeviceCount = resolve<kvxPlugin_getDeviceCount_t>("kvxPlugin_getDeviceCount");
      getI32 = resolve<kvxPlugin_getDeviceAttributeI32_t>("kvxPlugin_getDeviceAttributeI32");
      getUTF8 = resolve<kvxPlugin_getDeviceAttributeUTF8_t>("kvxPlugin_getDeviceAttributeUTF8");
   }
   ~tPluginHost()
   {
      if (_module != nullptr)
         FreeLibrary(_module);
   }
   tPluginHost(const tPluginHost&) = delete;
   tPluginHost& operator=(const tPluginHost&) = delete;

   bool loaded() const
   {
      return _module != nullptr && initialize && finalize && getDeviceCount && getI32 && getUTF8;
   }
   HMODULE module() const { return _module; }

   // Every question about every device of the current cache (the count, then
   // per device its attributes, then per port its indexed ones); the port counts
   // come from the plug-in's own answers.
   std::vector<tQuestion> questions() const
   {
      std::vector<tQuestion> plan;
      uint32_t count = 0;
      if (getDeviceCount(&count) != 0)
         return plan;
      for (uint32_t d = 0; d < count; ++d)
      {
         for (uint32_t id : {kKvxManAttrDeviceType, kKvxManAttrBusNumber, kKvxManAttrDeviceNumber,
                             kKvxManAttrFunctionNumber, kKvxManAttrLinkValue, kKvxManAttrPortCount})
            plan.push_back(tQuestion{d, id, false});
         for (uint32_t id : {kKvxManAttrModel, kKvxManAttrUpstreamPath, kKvxManAttrSlotText})
            plan.push_back(tQuestion{d, id, true});
         int32_t ports = 0;
         if (getI32(d, kKvxManAttrPortCount, &ports) != 0)
            ports = 0;
         for (int32_t p = 0; p < ports; ++p)
         {
            plan.push_back(tQuestion{d, KVXPLUGIN_INDEXED(kKvxManAttrPortValue, p), false});
            plan.push_back(tQuestion{d, KVXPLUGIN_INDEXED(kKvxManAttrPortPath, p), true});
            plan.push_back(tQuestion{d, KVXPLUGIN_INDEXED(kKvxManAttrPortLabel, p), true});
         }
      }
      return plan;
   }

   // The count as the first reply, then one reply per question.
   std::vector<tReply> ask(const std::vector<tQuestion>& plan) const
   {
      std::vector<tReply> replies;
      replies.reserve(plan.size() + 1);
      replies.push_back(countReply());
      for (const tQuestion& q : plan)
         replies.push_back(answer(q));
      return replies;
   }

   tReply countReply() const
   {
      uint32_t count = 0;
      const int32_t code = getDeviceCount(&count);
      return tReply{code, code == 0 ? std::to_string(count) : std::string()};
   }

   tReply answer(const tQuestion& q) const
   {
      if (q.text)
      {
         char buffer[KVXPLUGIN_STRING_BUFFER_SIZE + 1];
         std::memset(buffer, 0, sizeof buffer);
         const int32_t c = getUTF8(q.device, q.id, buffer);
         return tReply{c, c == 0 ? std::string(buffer) : std::string()};
      }
      int32_t value = 0;
      const int32_t c = getI32(q.device, q.id, &value);
      return tReply{c, c == 0 ? std::to_string(value) : std::string()};
   }

   kvxPlugin_initialize_t initialize = nullptr;
   kvxPlugin_finalize_t finalize = nullptr;
   kvxPlugin_getDeviceCount_t getDeviceCount = nullptr;
   kvxPlugin_getDeviceAttributeI32_t getI32 = nullptr;
   kvxPlugin_getDeviceAttributeUTF8_t getUTF8 = nullptr;

private:
   template <typename T>
   T resolve(const char* name) const
   {
      return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(_module, name)));
   }

   HMODULE _module;
};

inline void setMachineText(const char* key, const char* name, const std::string& text)
{
   HKEY handle = nullptr;
   if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &handle,
                       nullptr) != ERROR_SUCCESS)
      return;
   RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
   RegCloseKey(handle);
}

// A copy of systems/<sample> in `root`, with the registry values of its
// description folders and the stand-ins' variables pointing at it (the event
// log is `root`\events.log). Child processes inherit the variables.
inline void useSample(const std::string& sample, const std::string& root)
{
   removeTree(root);
   copyTree(sourceFolder() + "systems\\" + sample, root);
   setMachineText("SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", "Path", root + "\\rm\\");
   setMachineText("SOFTWARE\\PXISA\\CurrentVersion", "ChassisDescriptionFilePath", root + "\\chassis\\");
   SetEnvironmentVariableA("ZQ_SIM_SYSTEM", (root + "\\system.json").c_str());
   SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", (root + "\\events.log").c_str());
}

}  // namespace zqtest
