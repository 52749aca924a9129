// The exception that carries a status through the plug-in.
#pragma once
#include <cstdint>
#include <exception>
#include "zqerr/tStatus.h"

namespace zqerr {

class ExceptionBase
{
public:
   ExceptionBase();
   // The copy starts empty and takes the source's status over with mergeStatus:
   // the description moves, the source keeps its code.
   ExceptionBase(const ExceptionBase& other);
   ExceptionBase& operator=(const ExceptionBase&) = delete;
   virtual ~ExceptionBase();
   virtual const char* what() const noexcept;  // description text, "" when none

   tStatus& status() const { return _status; }
   int32_t code() const { return _status.code; }

private:
   mutable tStatus _status;
};

class Exception : public virtual ExceptionBase, public virtual std::exception
{
public:
   Exception();
   Exception(const Exception& other);
   Exception& operator=(const Exception&) = delete;
   ~Exception() override;
   const char* what() const noexcept override;
};

// Raises a status exception with `code` and the description
// {"error_constant":constant,"file":file,"line":line,"component":"zqkvxpxi"}
// plus "Message" when one is given.
[[noreturn]] void raiseWithConstant(int32_t code, const char* constant,
                                    const char* file, int line,
                                    const char* message = nullptr);

// Called inside a catch-all handler: classifies the exception in flight into a
// code of the plug-in's range (-388999 to -388800).
int32_t exceptionToCode() noexcept;

}  // namespace zqerr

// Raises the named error constant at the calling site, e.g.
// ZQ_RAISE(kKvxManErrInvalidParam).
#define ZQ_RAISE(constant) \
   ::zqerr::raiseWithConstant((constant), #constant, __FILE__, __LINE__)
#define ZQ_RAISE_MESSAGE(constant, message) \
   ::zqerr::raiseWithConstant((constant), #constant, __FILE__, __LINE__, (message))
