// What could not be read and what a replay gives otherwise, for the manifest.
#pragma once
#include <cstdint>
#include <string>

#include "tools/zqsyscapture/tCaptureText.h"
#include "zqerr/Exception.h"

namespace nZqSysCapture {

// What could not be read, and what was read but a system file cannot say: two
// lists for the manifest, in the order of the capture.
class tUnread
{
public:
   // `quiet`: kept, not said on standard error (a second look at the driver).
   explicit tUnread(bool quiet = false) : _quiet(quiet) {}

   void add(const std::string& what, int32_t code);
   void notReplayed(const std::string& what);
   // Runs a read that raises a driver's status; a raised status is recorded and
   // returned (0 when the read worked).
   template <class F>
   int32_t attempt(const std::string& what, F&& read)
   {
      try
      {
         read();
         return 0;
      }
      catch (const zqerr::ExceptionBase& e)
      {
         add(what, e.code());
         return e.code() < 0 ? e.code() : -1;
      }
   }
   bool empty() const { return _list.empty() && _notReplayed.empty(); }
   const ordered_json& list() const { return _list; }
   const ordered_json& notReplayedList() const { return _notReplayed; }

private:
   bool _quiet = false;
   ordered_json _list = ordered_json::array();
   ordered_json _notReplayed = ordered_json::array();
};

}  // namespace nZqSysCapture
