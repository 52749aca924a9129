/*
 * Settles a call's status by raising or clearing it.
 */
#include "zqqpxi/Status.h"

#include <exception>

namespace zqqpxi {

void Status::check()
{
   // A throw escaping a destructor during unwinding would call std::terminate.
   if (_status.code < 0 && std::uncaught_exceptions() == 0)
      raiseIfFailed(&_status);
   _status.reset();
}

}  // namespace zqqpxi
