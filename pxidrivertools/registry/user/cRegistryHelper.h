// Reads values from HKEY_LOCAL_MACHINE in the 32-bit view of the registry.
#pragma once
#include <cstdint>
#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {

class cRegistryHelper
{
public:
   // Reads `valueName` of HKEY_LOCAL_MACHINE\`subkey` (32-bit view). Returns a
   // buffer that the caller releases with free(), or null on failure (type and
   // size are then 0). String values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) always
   // come back terminated: one NUL character, two for REG_MULTI_SZ.
   static void* readValueW(const wchar_t* subkey, const wchar_t* valueName,
                           uint32_t& type, uint64_t& size, tStatusRecord& status);

   // As readValueW through the 8-bit registry calls; string values are converted
   // from the system code page to UTF-8 (every string of a REG_MULTI_SZ).
   static void* readValueA(const char* subkey, const char* valueName,
                           uint32_t& type, uint64_t& size, tStatusRecord& status);

   // Records the status code that stands for a Win32 error: -52003 for an error
   // without a code of its own, nothing for ERROR_SUCCESS.
   static void mapWin32Error(uint32_t win32Error, tStatusRecord& status);

   // The value types that hold text: REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
   static bool isStringType(uint32_t type);
};

}  // namespace nZqPxiDriverTools_1_0
