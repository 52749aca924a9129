// The driver's slot path text ("MR" form): "MR", the root number as two
// upper-case hex digits, ":", then the node bytes from the deepest to the top,
// each two upper-case hex digits, separated by ",". A node byte is
// (device * 8) | function. The stand-ins keep their own reading and writing of
// this text so that the plug-in's slot path code is checked against it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nZqSim_1_0
{

std::string formatSlotPath(uint8_t root, const std::vector<uint8_t>& nodes);

// Reads "MRrr:nn,nn,..." or, without the prefix, "nn,nn,..." (root 0). A trailing
// comma is accepted. Returns false for any other text.
bool parseSlotPath(const std::string& text, uint8_t& root, std::vector<uint8_t>& nodes);

} // namespace nZqSim_1_0
