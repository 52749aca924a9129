/*
 * Opens a description file and hands it to the derived class for parsing. The mode bits come from
 * virtual methods, so open needs a fully constructed object.
 */
#include "pxiHardwareDatabase/iPxiDeviceIni.h"

#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using nZqPxiDriverTools_1_0::cIniFile;
using nZqPxiDriverTools_1_0::kIniOpenCaseSensitive;
using nZqPxiDriverTools_1_0::kIniOpenReadOnly;

iPxiDeviceIni::~iPxiDeviceIni() {}

void iPxiDeviceIni::open(const char* filePath, uint32_t mode, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   mode &= ~static_cast<uint32_t>(kIniOpenReadOnly | kIniOpenCaseSensitive);
   if (opensReadOnly())
      mode |= kIniOpenReadOnly;
   if (usesCaseSensitiveNames())
      mode |= kIniOpenCaseSensitive;
   // Qualified so that the call does not recurse into this override; parse follows even a failed
   // open and relies on the status.
   cIniFile::open(filePath, mode, status);
   parse(status);
}

bool iPxiDeviceIni::supportsSysMon()
{
   return false;
}

bool iPxiDeviceIni::opensReadOnly()
{
   return true;
}

bool iPxiDeviceIni::usesCaseSensitiveNames()
{
   return true;
}

bool iPxiDeviceIni::sysMonSupportedIn(const char* section)
{
   // A local record keeps an absent key out of any caller's status.
   tStatusRecord own;
   uint32_t value = 0;
   getUInt(section, "SupportsSysMon", value, own);
   return own.code != kZqDtErrNotFound && value != 0;
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
