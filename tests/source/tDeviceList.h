// What the plug-in's exports answer about every device, one line a device, so
// that a test can compare a whole discovery with one expected list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zqkvxpxi.h"

namespace plugintest {

inline std::string textOf(uint32_t device, uint32_t id)
{
   char buffer[KVXPLUGIN_STRING_BUFFER_SIZE];
   const int32_t code = kvxPlugin_getDeviceAttributeUTF8(device, id, buffer);
   if (code == kKvxManErrAttributeNotSupported)
      return "_";
   return code == 0 ? std::string(buffer) : "error " + std::to_string(code);
}

inline std::string numberOf(uint32_t device, uint32_t id)
{
   int32_t value = 0;
   const int32_t code = kvxPlugin_getDeviceAttributeI32(device, id, &value);
   if (code == kKvxManErrAttributeNotSupported)
      return "_";
   return code == 0 ? std::to_string(value) : "error " + std::to_string(code);
}

// Every record as one line: model, address, type, link value, upstream path,
// slot text, then each port as value/label/path.
inline std::vector<std::string> deviceList()
{
   uint32_t count = 0;
   EXPECT_EQ(kvxPlugin_getDeviceCount(&count), 0);
   std::vector<std::string> out;
   for (uint32_t d = 0; d < count; ++d)
   {
      std::string line = textOf(d, kKvxManAttrModel) + " " + numberOf(d, kKvxManAttrBusNumber) + ":" +
                         numberOf(d, kKvxManAttrDeviceNumber) + "." + numberOf(d, kKvxManAttrFunctionNumber) +
                         " type " + numberOf(d, kKvxManAttrDeviceType) + " link " +
                         numberOf(d, kKvxManAttrLinkValue) + " up " + textOf(d, kKvxManAttrUpstreamPath) + " " +
                         textOf(d, kKvxManAttrSlotText) + " ports";
      int32_t ports = 0;
      kvxPlugin_getDeviceAttributeI32(d, kKvxManAttrPortCount, &ports);
      for (int32_t p = 0; p < ports; ++p)
         line += " " + numberOf(d, kKvxManAttrPortValue | p) + "/" + textOf(d, kKvxManAttrPortLabel | p) + "/" +
                 textOf(d, kKvxManAttrPortPath | p);
      out.push_back(line);
   }
   return out;
}

}  // namespace plugintest
