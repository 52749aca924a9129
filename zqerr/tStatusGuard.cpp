// Scope guards that raise a pending failure at the end of a scope.
#include "zqerr/tStatusGuard.h"

#include <exception>

namespace {

// True while an exception propagates: a guard then drops its status.
bool unwinding()
{
   return std::uncaught_exceptions() > 0;
}

}  // namespace

tStatusGuard::~tStatusGuard() noexcept(false)
{
   if (_status.code < 0 && !unwinding())
   {
      try
      {
         raiseIfFailed(&_status);
      }
      catch (...)
      {
         _status.reset();
         throw;
      }
   }
   _status.reset();
}

tStatusRecordGuard::~tStatusRecordGuard() noexcept(false)
{
   if (_record.code < 0 && !unwinding())
   {
      raiseIfFailed(&_record);
   }
}
