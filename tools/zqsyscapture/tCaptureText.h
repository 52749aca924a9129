// Texts of the capture: numbers in hex and the JSON text of every file it
// writes (two spaces per level, flat arrays on one line), the programs' own.
#pragma once
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "tools/common/tJsonText.h"
#include "tools/common/tToolText.h"
#include "tools/common/tWideText.h"

namespace nZqSysCapture {

using nlohmann::ordered_json;

using nZqTools::hexText;
using nZqTools::readableJson;

}  // namespace nZqSysCapture
