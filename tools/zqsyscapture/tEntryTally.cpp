/*
 * Tallies the answers to repeated calls of one entry point by failure code and turns the tally
 * into what a replay needs. Record every answer before settling: settle leaves the tally as it is,
 * so settling twice reports twice.
 */
#include "tools/zqsyscapture/tEntryTally.h"

namespace nZqSysCapture {

nZqSim_1_0::tSimFault failingCall(const char* entry, int32_t status, std::optional<uint32_t> attribute)
{
   nZqSim_1_0::tSimFault fault;
   fault.entry = entry;
   fault.attribute = attribute;
   fault.status = status;
   return fault;
}

tEntryTally::tEntryTally(const char* entry, std::string what, bool said)
   : _entry(entry), _what(std::move(what)), _said(said)
{
}

size_t tEntryTally::failures() const
{
   size_t n = 0;
   for (const auto& c : _codes)
      n += c.second;
   return n;
}

void tEntryTally::settle(std::vector<nZqSim_1_0::tSimFault>& faults, tUnread& unread, bool placed,
                         std::optional<uint32_t> attribute) const
{
   if (failures() == 0)
      return;
   // The map is sorted, so of the codes -7 and -5 only -7 is listed here.
   if (_said)
      unread.add(_what, _codes.begin()->first);
   // Three calls that all gave -5 become one fault; a fourth that worked rules that out.
   if (failsAlike())
   {
      faults.push_back(failingCall(_entry, _codes.begin()->first, attribute));
      return;
   }
   if (placed)
      return;
   std::string codes;
   for (const auto& c : _codes)
      codes += (codes.empty() ? "" : ", ") + std::to_string(c.first);
   unread.notReplayed(_what + " (" + _entry + ") failed in " + std::to_string(failures()) + " of " +
                      std::to_string(_calls) + " calls (" + codes + "); a replay fails none of them");
}

}  // namespace nZqSysCapture
