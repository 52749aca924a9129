/*
 * Writes and reads slot path texts such as "MR01:10,08", which stands for root 1 with the node
 * bytes 0x10 and 0x08; both directions keep the nodes in the same order, so a formatted path
 * parses back to the same values.
 */
#include "simulator/common/tSimSlotPath.h"

#include <cstdio>

namespace nZqSim_1_0
{

std::string formatSlotPath(uint8_t root, const std::vector<uint8_t>& nodes)
{
   char part[8];
   std::snprintf(part, sizeof part, "MR%02X:", static_cast<unsigned>(root));
   std::string text = part;
   for (size_t i = 0; i < nodes.size(); ++i)
   {
      std::snprintf(part, sizeof part, i ? ",%02X" : "%02X", static_cast<unsigned>(nodes[i]));
      text += part;
   }
   return text;
}

namespace
{
int hexValue(char c)
{
   if (c >= '0' && c <= '9') return c - '0';
   if (c >= 'A' && c <= 'F') return c - 'A' + 10;
   if (c >= 'a' && c <= 'f') return c - 'a' + 10;
   return -1;
}
} // namespace

bool parseSlotPath(const std::string& text, uint8_t& root, std::vector<uint8_t>& nodes)
{
   // A failing call leaves the nodes read so far in place, so callers must go by the result. An
   // empty text succeeds with no nodes.
   nodes.clear();
   root = 0;
   size_t at = 0;
   if (text.size() >= 5 && text[0] == 'M' && text[1] == 'R' && hexValue(text[2]) >= 0 &&
       hexValue(text[3]) >= 0 && text[4] == ':')
   {
      root = static_cast<uint8_t>(hexValue(text[2]) * 16 + hexValue(text[3]));
      at = 5;
   }
   while (at < text.size())
   {
      int high = hexValue(text[at]);
      if (high < 0) return false;
      int value = high;
      ++at;
      if (at < text.size() && hexValue(text[at]) >= 0)
      {
         value = value * 16 + hexValue(text[at]);
         ++at;
      }
      nodes.push_back(static_cast<uint8_t>(value));
      if (at == text.size()) break;
      if (text[at] != ',') return false;
      ++at;
   }
   return true;
}

} // namespace nZqSim_1_0
