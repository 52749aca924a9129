// Texts of the capture: numbers in hex, PCI addresses and
// the JSON text the capture writes (two spaces per level, flat arrays on one
// line).
#pragma once
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "tools/common/tToolText.h"
#include "tools/common/tWideText.h"

namespace nZqSysCapture {

using nlohmann::ordered_json;

using nZqTools::hexText;

// JSON text for people to read as well, ending with a line break.
std::string jsonText(const ordered_json& j);

}  // namespace nZqSysCapture
