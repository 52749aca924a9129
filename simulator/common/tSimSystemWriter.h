// Writes a system file: what tSimSystem holds, as readSimSystem reads it, in the
// short forms a person writes (an address as [bus, device, function], a finder
// item's ports as a list, a bridge's link value in hexadecimal) and under the
// programs' one text rule. Pure logic: no <windows.h>.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include "simulator/common/tSimSystem.h"

namespace nZqSim_1_0
{

// The file as a JSON document, its texts still as the system holds them (a
// text need not be UTF-8).
nlohmann::ordered_json simSystemJson(const tSimSystem& system);

// The file's text: simSystemJson laid out for people (tools/common's
// readableJson), texts that are not UTF-8 in the {"text":...,"utf8":false} form.
std::string writeSimSystem(const tSimSystem& system);

} // namespace nZqSim_1_0
