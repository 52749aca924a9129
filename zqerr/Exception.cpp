// The status exception, raising with an error constant, and the mapping of any
// exception to a code of the plug-in's range.
#include "zqerr/Exception.h"

#include <stdexcept>

#include "zqerr/codes.h"
#include "zqerr/json.h"

namespace zqerr {

// Carries a status from the raise site to a handler that turns it into a plain code.
// raiseWithConstant fills the status of a local Exception and throws it, and the copy constructor
// moves the description into the thrown object. At the other end exceptionToCode rethrows whatever
// is in flight to find its type. Copying an exception therefore strips the source of its
// description.
ExceptionBase::ExceptionBase() = default;

ExceptionBase::ExceptionBase(const ExceptionBase& other)
{
   mergeStatus(&_status, &other._status);
}

ExceptionBase::~ExceptionBase()
{
   _status.reset();
}

const char* ExceptionBase::what() const noexcept
{
   return _status.descriptionText();
}

Exception::Exception() : ExceptionBase(), std::exception()
{
}

// A virtual base is initialised by the most derived class, so ExceptionBase must be named here or
// the copy would start with an empty status.
Exception::Exception(const Exception& other) : ExceptionBase(other), std::exception()
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
   return ExceptionBase::what();
}

void raiseWithConstant(int32_t code, const char* constant, const char* file, int line,
                       const char* message)
{
   Exception exception;
   tStatus& status = exception.status();
   if (status.code >= 0)
   {
      status.code = code;
      statusClearDescription(&status);
      // Without room for a description the exception is still thrown, with the code alone.
      if (statusReserveDescription(&status, 4))
      {
         const tJsonGrowth growth = {&jsonGrowStatus, &status};
         char* cursor = jsonLocate(status.description);
         cursor = jsonAppendStringGrow(growth, cursor, "error_constant", constant ? constant : "");
         cursor = jsonAppendStringGrow(growth, cursor, "file", file ? file : "");
         cursor = jsonAppendIntGrow(growth, cursor, "line", static_cast<int32_t>(line));
         cursor = jsonAppendStringGrow(growth, cursor, "component", "zqkvxpxi");
         if (message)
         {
            jsonAppendStringGrow(growth, cursor, "Message", message);
         }
      }
   }
   throw exception;
}

int32_t exceptionToCode() noexcept
{
   // Rethrowing with no exception in flight would end the process through std::terminate.
   if (!std::current_exception())
   {
      return kKvxManErrSoftwareFault;
   }
   try
   {
      throw;
   }
   catch (const ExceptionBase& exception)
   {
      const int32_t code = exception.code();
      // Codes of lower layers, such as -52000, lie outside the plug-in's range and become the
      // general fault.
      if (code < kKvxManErrRangeFirst || code > kKvxManErrRangeLast)
      {
         return kKvxManErrSoftwareFault;
      }
      return code;
   }
   catch (const std::out_of_range&)
   {
      return kKvxManErrInvalidParam;
   }
   catch (const std::exception&)
   {
      return kKvxManErrSoftwareFault;
   }
   catch (...)
   {
      return kKvxManErrSoftwareFault;
   }
}

}  // namespace zqerr
