/*
 * Joins failures of like name and code with consecutive numbers into one unread entry, written
 * when the run breaks or ends.
 */
#include "tools/zqsyscapture/tFailureRun.h"

namespace nZqSysCapture {

void tFailureRun::add(const std::string& what, const std::string& whats, uint32_t number, int32_t code)
{
   // Items 3, 4 and 6 give "3 to 4", then a new run at 6.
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

void tFailureRun::end()
{
   if (_count == 0)
      return;
   _unread.add(_count == 1 ? _what + " " + std::to_string(_first)
                           : _whats + " " + std::to_string(_first) + " to " + std::to_string(_last),
               _code);
   // An empty run makes the destructor's own end() harmless.
   _count = 0;
}

}  // namespace nZqSysCapture
