// The plug-in's answers as JSON, the one shape in which the programs write
// them (kvxmanager --json, a capture's record of the plug-in's answer).
//
// A device: {"index":0,"deviceType":20,...,"ports":[{"index":0,"portValue":7,
// ...}]}, with one member per attribute of deviceAttributes() and
// portAttributes(), keyed by tAttributeName::key. A value is the number; a
// text as jsonTextValue writes it (a string, or {"text":...,"utf8":false}
// when the bytes are not UTF-8); null when the attribute is not supported
// (-388804); {"error":CODE,"name":"kKvxMan..."} for any other failure.
//
// The list: {"plugin":PATH,"deviceCount":N,"devices":[...]}, one device a
// line; when initialize or the count failed, {"plugin":PATH,"failed":
// {"call":"kvxPlugin_initialize","error":CODE,"name":"kKvxMan..."}} instead.
#pragma once
#include <string>

#include "tools/common/tDeviceList.h"

namespace nZqTools {

std::string answerJson(const tAnswer& answer);
std::string deviceJson(const tDeviceAnswers& device, size_t index);
// `plugin`: the plug-in's path, UTF-8. Ends with a line break.
std::string deviceListJson(const std::string& plugin, const tDeviceList& list);

}  // namespace nZqTools
