#include "pxipaths/cPxiFilePaths.h"

#include "pxipaths/PxiRegistryKeys.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "pxidrivertools/registry/user/cRegistryHelper.h"
#include "zqerr/codes.h"

using nZqPxiDriverTools_1_0::cRegistryHelper;

namespace nZqKvxManagerPxiPlugin_15_0 {

namespace {

const std::string kNoPath;

// The two folders once read. Made at load (no first-use guard, whose runtime
// support allocates and takes a TLS index that no unload gives back).
std::string gResourceManagerPath;
std::string gChassisDescriptionPath;

// ERROR_DATATYPE_MISMATCH.
constexpr uint32_t kErrorDatatypeMismatch = 1629;

// The lines that memory failures of the two caches are reported with.
constexpr uint32_t kResourceManagerMemoryLine = 107;
constexpr uint32_t kChassisDescriptionMemoryLine = 187;

const std::string& readCached(std::string& cached, const char* subkey, const char* valueName,
                              uint32_t memoryLine, tStatusRecord& status)
{
   if (status.isFatal())
      return kNoPath;
   if (!cached.empty())
      return cached;

   uint32_t type = 0;
   uint64_t size = 0;
   void* buffer = cRegistryHelper::readValueA(subkey, valueName, type, size, status);
   if (status.isFatal() || buffer == nullptr)
   {
      std::free(buffer);
      return kNoPath;
   }
   if (!cRegistryHelper::isStringType(type))
   {
      // A folder name stored as a number or as binary data is no folder name.
      std::free(buffer);
      cRegistryHelper::mapWin32Error(kErrorDatatypeMismatch, status);
      return kNoPath;
   }
   // Up to the first NUL (the reader terminates string values).
   const char* text = static_cast<const char*>(buffer);
   const size_t length = strnlen(text, static_cast<size_t>(size));
   try
   {
      cached.assign(text, length);
   }
   catch (const std::bad_alloc&)
   {
      setCode(&status, zqapalerr_memoryFull, "zqkvxpxi", __FILE__, memoryLine);
      cached.clear();
   }
   std::free(buffer);
   return status.isFatal() ? kNoPath : cached;
}

}  // namespace

const std::string& cPxiFilePaths::getResourceManagerPath(tStatusRecord& status)
{
   return readCached(gResourceManagerPath, kResourceManagerKey, kResourceManagerValue,
                     kResourceManagerMemoryLine, status);
}

const std::string& cPxiFilePaths::getChassisDescriptionPath(tStatusRecord& status)
{
   return readCached(gChassisDescriptionPath, kChassisDescriptionKey, kChassisDescriptionValue,
                     kChassisDescriptionMemoryLine, status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
