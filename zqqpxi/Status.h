// The status object of one query-library call: fresh for every call, raised when
// the library left an error in it.
#pragma once
#include "zqerr/tStatus.h"

namespace zqqpxi {

class Status
{
public:
   Status() = default;
   Status(const Status&) = delete;
   Status& operator=(const Status&) = delete;

   // What the library's entry points are given.
   tStatus* get() { return &_status; }
   operator tStatus*() { return &_status; }

   bool failed() const { return _status.code < 0; }

   // A negative code is raised as a zqerr::Exception with the library's code and
   // description unchanged; while another exception propagates it is dropped.
   // Otherwise (success, warning) the status is reset so the next call starts
   // from code 0.
   void check();

private:
   tStatus _status;
};

}  // namespace zqqpxi
