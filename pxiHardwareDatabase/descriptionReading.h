// Small helpers shared by the description classes: clearing a status after an
// optional key was found missing, and the exact "No"/"Yes" flags of the
// description files.
#pragma once
#include <cstring>
#include <string>

#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace descriptionReading {

// Back to a fresh record: code 0 and, for a full-size record, no component,
// file, line or extra words.
inline void resetStatus(tStatusRecord& status)
{
   status.code = 0;
   if (status.structSize >= tStatusRecord::kStructSize)
   {
      std::memset(status.component, 0, sizeof status.component);
      std::memset(status.file, 0, sizeof status.file);
      status.line = 0;
      std::memset(status.extra, 0, sizeof status.extra);
   }
}

// After reading an optional key: a missing key is no failure. True when the
// status was reset for that reason.
inline bool forgiveMissing(tStatusRecord& status)
{
   if (status.code != kZqDtErrNotFound)
      return false;
   resetStatus(status);
   return true;
}

// The value of a "No"/"Yes" key, compared exactly.
enum tFlag
{
   kFlagNo,
   kFlagYes,
   kFlagOther,
};

inline tFlag flagOf(const std::string& text)
{
   if (text == "No")
      return kFlagNo;
   if (text == "Yes")
      return kFlagYes;
   return kFlagOther;
}

}  // namespace descriptionReading
}  // namespace nZqKvxManagerPxiPlugin_15_0
