#include "tools/common/tDeviceList.h"

#include <cstring>

namespace nZqTools {

const std::vector<tAttributeName>& deviceAttributes()
{
   static const std::vector<tAttributeName> attributes = {
      {kKvxManAttrDeviceType, false, "DeviceType", "deviceType"},
      {kKvxManAttrBusNumber, false, "BusNumber", "busNumber"},
      {kKvxManAttrDeviceNumber, false, "DeviceNumber", "deviceNumber"},
      {kKvxManAttrFunctionNumber, false, "FunctionNumber", "functionNumber"},
      {kKvxManAttrLinkValue, false, "LinkValue", "linkValue"},
      {kKvxManAttrPortCount, false, "PortCount", "portCount"},
      {kKvxManAttrModel, true, "Model", "model"},
      {kKvxManAttrUpstreamPath, true, "UpstreamPath", "upstreamPath"},
      {kKvxManAttrSlotText, true, "SlotText", "slotText"},
   };
   return attributes;
}

const std::vector<tAttributeName>& portAttributes()
{
   static const std::vector<tAttributeName> attributes = {
      {kKvxManAttrPortValue, false, "PortValue", "portValue"},
      {kKvxManAttrPortPath, true, "PortPath", "portPath"},
      {kKvxManAttrPortLabel, true, "PortLabel", "portLabel"},
   };
   return attributes;
}

namespace {

const tAnswer* findIn(const std::vector<tAttributeAnswer>& answers, uint32_t id)
{
   for (const tAttributeAnswer& a : answers)
      if (a.attribute->id == id)
         return &a.answer;
   return nullptr;
}

tAnswer ask(const tPluginExports& plugin, uint32_t device, uint32_t id, bool isText)
{
   tAnswer answer;
   answer.isText = isText;
   if (!isText)
      answer.code = plugin.getI32(device, id, &answer.number);
   else
   {
      char buffer[KVXPLUGIN_STRING_BUFFER_SIZE + 1];
      std::memset(buffer, 0, sizeof buffer);  // the extra byte keeps a terminator whatever the plug-in does
      answer.code = plugin.getUTF8(device, id, buffer);
      answer.text = buffer;
   }
   return answer;
}

tDeviceAnswers askDevice(const tPluginExports& plugin, uint32_t device)
{
   tDeviceAnswers answers;
   for (const tAttributeName& a : deviceAttributes())
      answers.attributes.push_back({&a, ask(plugin, device, a.id, a.isText)});
   // Ports to list: as many as the port count says when it was answered; the
   // index is one byte, so no more than 256 can be asked for.
   const tAnswer* count = answers.find(kKvxManAttrPortCount);
   const uint32_t ports =
      count->code != 0 || count->number < 0 ? 0u : count->number > 256 ? 256u : static_cast<uint32_t>(count->number);
   for (uint32_t p = 0; p < ports; ++p)
   {
      tPortAnswers port;
      for (const tAttributeName& a : portAttributes())
         port.attributes.push_back({&a, ask(plugin, device, KVXPLUGIN_INDEXED(a.id, p), a.isText)});
      answers.ports.push_back(std::move(port));
   }
   return answers;
}

}  // namespace

const tAnswer* tPortAnswers::find(uint32_t id) const
{
   return findIn(attributes, id);
}

const tAnswer* tDeviceAnswers::find(uint32_t id) const
{
   return findIn(attributes, id);
}

tDeviceList askDevices(const tPluginExports& plugin)
{
   tDeviceList list;
   const int32_t initialized = plugin.initialize();
   if (initialized != 0)
   {
      list.failedCall = "kvxPlugin_initialize";
      list.code = initialized;
   }
   else
   {
      uint32_t count = 0;
      const int32_t counted = plugin.getDeviceCount(&count);
      if (counted != 0)
      {
         list.failedCall = "kvxPlugin_getDeviceCount";
         list.code = counted;
      }
      else
         for (uint32_t d = 0; d < count; ++d)
            list.devices.push_back(askDevice(plugin, d));
   }
   plugin.finalize();
   return list;
}

}  // namespace nZqTools
