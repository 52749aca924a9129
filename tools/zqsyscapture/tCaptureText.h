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

// A PCI address as one triple when all three parts were read; otherwise the
// parts that were, each under its attribute id among the extra values.
void putAddress(ordered_json& out, ordered_json& extra, const uint32_t (&ids)[3], const bool (&read)[3],
                const uint32_t (&address)[3]);


// JSON text for people to read as well, ending with a line break.
std::string jsonText(const ordered_json& j);

}  // namespace nZqSysCapture
