// Runs of like failures of numbered items, said once.
#pragma once
#include <cstdint>
#include <string>

#include "tools/zqsyscapture/tUnread.h"

namespace nZqSysCapture {

// Consecutive items that fail alike are said once: "finder items 3 to 4095".
class tFailureRun
{
public:
   explicit tFailureRun(tUnread& unread) : _unread(unread) {}
   ~tFailureRun() { end(); }

   // `what` and `whats` name one and several ("finder item", "finder items").
   void add(const std::string& what, const std::string& whats, uint32_t number, int32_t code);
   // Says the run so far.
   void end();

private:
   tUnread& _unread;
   std::string _what, _whats;
   uint32_t _first = 0, _last = 0, _count = 0;
   int32_t _code = 0;
};

}  // namespace nZqSysCapture
