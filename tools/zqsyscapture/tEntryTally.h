// The calls of one entry point that the capture makes to see how the driver
// answers it (a lookup the plug-in makes and the system file derives, an
// attribute of many items), and what a replay needs of them: one fault when
// every call failed alike, else a word in notReplayed for the failures a
// system file cannot place.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulator/common/tSimSystem.h"
#include "tools/zqsyscapture/tUnread.h"

namespace nZqSysCapture {

// A call that fails with `status` (for `attribute` when given), as a system
// file's fault.
nZqSim_1_0::tSimFault failingCall(const char* entry, int32_t status, std::optional<uint32_t> attribute = std::nullopt);

class tEntryTally
{
public:
   // `what` names the calls in words ("the lookup of each bridge by its slot
   // path").
   // `said`: its failures are not yet in the manifest's unread list.
   tEntryTally(const char* entry, std::string what, bool said = true);

   void worked() { ++_calls; }
   void failed(int32_t code)
   {
      ++_calls;
      ++_codes[code];
   }
   size_t failures() const;
   // Every call failed with one code: the system file fails every call alike.
   bool failsAlike() const { return _calls > 0 && _codes.size() == 1 && _codes.begin()->second == _calls; }

   // The fault a replay needs (for `attribute` when the calls were of one
   // attribute), or, when only some calls failed and `placed` is false, the
   // word that the replay answers them.
   void settle(std::vector<nZqSim_1_0::tSimFault>& faults, tUnread& unread, bool placed,
               std::optional<uint32_t> attribute = std::nullopt) const;

private:
   const char* _entry;
   std::string _what;
   bool _said;
   size_t _calls = 0;
   std::map<int32_t, size_t> _codes;
};

}  // namespace nZqSysCapture
