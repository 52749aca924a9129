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
   void add(const std::string& what, const std::string& whats, uint32_t number, int32_t code)
   {
      if (_count > 0 && (what != _what || code != _code || number != _last + 1))
         end();
      if (_count == 0)
      {
         _what = what;
         _whats = whats;
         _first = number;
         _code = code;
      }
      _last = number;
      ++_count;
   }

   void end()
   {
      if (_count == 0)
         return;
      _unread.add(_count == 1 ? _what + " " + std::to_string(_first)
                              : _whats + " " + std::to_string(_first) + " to " + std::to_string(_last),
                  _code);
      _count = 0;
   }

private:
   tUnread& _unread;
   std::string _what, _whats;
   uint32_t _first = 0, _last = 0, _count = 0;
   int32_t _code = 0;
};

}  // namespace nZqSysCapture
