#include "tools/common/tDeviceJson.h"

#include "tools/common/tToolText.h"

namespace nZqTools {
namespace {

std::string errorJson(int32_t code)
{
   return "\"error\":" + std::to_string(code) + ",\"name\":" + jsonString(codeName(code));
}

void appendMembers(std::string& out, const std::vector<tAttributeAnswer>& answers)
{
   for (const tAttributeAnswer& a : answers)
      out += ",\"" + std::string(a.attribute->key) + "\":" + answerJson(a.answer);
}

}  // namespace

std::string answerJson(const tAnswer& answer)
{
   if (answer.code == kKvxManErrAttributeNotSupported)
      return "null";
   if (answer.code != 0)
      return "{" + errorJson(answer.code) + "}";
   if (answer.isText)
      return jsonTextValue(answer.text);
   return std::to_string(answer.number);
}

std::string deviceJson(const tDeviceAnswers& device, size_t index)
{
   std::string out = "{\"index\":" + std::to_string(index);
   appendMembers(out, device.attributes);
   out += ",\"ports\":[";
   for (size_t p = 0; p < device.ports.size(); ++p)
   {
      out += p ? ",{\"index\":" : "{\"index\":";
      out += std::to_string(p);
      appendMembers(out, device.ports[p].attributes);
      out += "}";
   }
   return out + "]}";
}

std::string deviceListJson(const std::string& plugin, const tDeviceList& list)
{
   std::string out = "{\"plugin\":" + jsonString(plugin);
   if (list.failedCall)
      return out + ",\"failed\":{\"call\":" + jsonString(list.failedCall) + "," + errorJson(list.code) + "}}\n";
   out += ",\"deviceCount\":" + std::to_string(list.devices.size()) + ",\"devices\":[";
   for (size_t d = 0; d < list.devices.size(); ++d)
      out += (d ? ",\n" : "\n") + deviceJson(list.devices[d], d);
   out += list.devices.empty() ? "]}\n" : "\n]}\n";
   return out;
}

}  // namespace nZqTools
