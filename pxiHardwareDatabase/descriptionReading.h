// Small helpers shared by the description classes: clearing a status after an
// optional key was found missing, the exact "No"/"Yes" flags of the
// description files, and handing a copy of a field to a caller. The helpers
// record no codes themselves, so that a code names the description class's
// own file and line.
#pragma once
#include <cstring>
#include <new>
#include <string>

#include "pxidrivertools/inifile/iIniFile.h"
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

// Reads an optional "No"/"Yes" key into `field`; a missing key leaves the field
// as it is, other read failures stay in the status. False only for a value that
// is neither "No" nor "Yes": the caller then records -313323.
inline bool readOptionalFlag(nZqPxiDriverTools_1_0::iIniFile& ini, const char* section,
                             const char* key, bool& field, tStatusRecord& status)
{
   std::string text;
   ini.getString(section, key, text, status);
   if (forgiveMissing(status) || status.isFatal())
      return true;
   const tFlag value = flagOf(text);
   if (value == kFlagOther)
      return false;
   field = value == kFlagYes;
   return true;
}

// Copies a field to the caller's variable unless the status already failed.
// False only when memory ran out: the caller then records -52000.
template <class T>
bool copyOut(T& out, const T& field, const tStatusRecord& status)
{
   if (status.isFatal())
      return true;
   try
   {
      out = field;
      return true;
   }
   catch (const std::bad_alloc&)
   {
      return false;
   }
}

}  // namespace descriptionReading
}  // namespace nZqKvxManagerPxiPlugin_15_0
