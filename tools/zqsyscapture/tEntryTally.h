// The calls of one entry point that the capture makes to see how the driver
// answers it (a lookup the plug-in makes and the system file derives, an
// attribute of many items), and what a replay needs of them: one fault when
// every call failed alike, else a word in notReplayed for the failures a
// system file cannot place.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "tools/zqsyscapture/tCaptureText.h"
#include "tools/zqsyscapture/tUnread.h"

namespace nZqSysCapture {

class tEntryTally
{
public:
   // `what` names the calls in words ("the lookup of each bridge by its slot
   // path").
   // `said`: its failures are not yet in the manifest's unread list.
   tEntryTally(const char* entry, std::string what, bool said = true)
      : _entry(entry), _what(std::move(what)), _said(said)
   {
   }

   void worked() { ++_calls; }
   void failed(int32_t code)
   {
      ++_calls;
      ++_codes[code];
   }
   size_t failures() const
   {
      size_t n = 0;
      for (const auto& c : _codes)
         n += c.second;
      return n;
   }
   // Every call failed with one code: the system file fails every call alike.
   bool failsAlike() const { return _calls > 0 && _codes.size() == 1 && _codes.begin()->second == _calls; }

   // The fault a replay needs (with `attribute` when the calls were of one
   // attribute), or, when only some calls failed and `placed` is false, the
   // word that the replay answers them.
   void settle(ordered_json& faults, tUnread& unread, bool placed, const ordered_json& attribute = nullptr) const
   {
      if (failures() == 0)
         return;
      if (_said)
         unread.add(_what, _codes.begin()->first);
      if (failsAlike())
      {
         ordered_json fault{{"entry", _entry}};
         if (!attribute.is_null())
            fault["attribute"] = attribute;
         fault["status"] = _codes.begin()->first;
         faults.push_back(fault);
         return;
      }
      if (placed)
         return;
      std::string codes;
      for (const auto& c : _codes)
         codes += (codes.empty() ? "" : ", ") + std::to_string(c.first);
      unread.notReplayed(_what + " (" + _entry + ") failed in " + std::to_string(failures()) + " of " +
                         std::to_string(_calls) + " calls (" + codes + "); a replay fails none of them");
   }

private:
   const char* _entry;
   std::string _what;
   bool _said;
   size_t _calls = 0;
   std::map<int32_t, size_t> _codes;
};

}  // namespace nZqSysCapture
