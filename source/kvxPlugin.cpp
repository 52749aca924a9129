// The plug-in's exports. No exception leaves them: each maps every failure to a
// status code.
#include "zqkvxpxi.h"

#include <memory>
#include "source/kvxPluginState.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

namespace {

cPxiKvxDeviceCache* gDeviceCache = nullptr;

// Builds the device list when there is none yet. Discovery of the link devices
// comes later; until then the list is empty.
void runInitializationSequence()
{
   if (gDeviceCache != nullptr)
      return;
   std::unique_ptr<cPxiKvxDeviceCache> cache(
      new cPxiKvxDeviceCache(boost::shared_ptr<iSystemDescriptionAccessor>(), std::vector<tKvxDevice>()));
   gDeviceCache = cache.release();
}

}  // namespace

cPxiKvxDeviceCache* deviceCache()
{
   return gDeviceCache;
}

void placeDeviceCache(cPxiKvxDeviceCache* cache)
{
   cPxiKvxDeviceCache* old = gDeviceCache;
   gDeviceCache = cache;
   delete old;
}

}  // namespace nZqKvxManagerPxiPlugin_15_0

using namespace nZqKvxManagerPxiPlugin_15_0;

extern "C" {

int32_t KVXPLUGIN_CALL kvxPlugin_initialize(void)
{
   try
   {
      runInitializationSequence();
      return 0;
   }
   catch (...)
   {
      return zqerr::exceptionToCode();
   }
}

void KVXPLUGIN_CALL kvxPlugin_finalize(void)
{
   placeDeviceCache(nullptr);
}

int32_t KVXPLUGIN_CALL kvxPlugin_getDeviceCount(uint32_t* count)
{
   if (count == nullptr)
      return kKvxManErrInvalidParam;
   try
   {
      *count = fetchDeviceCache(gDeviceCache).getDeviceCount();
      return 0;
   }
   catch (...)
   {
      return zqerr::exceptionToCode();
   }
}

int32_t KVXPLUGIN_CALL kvxPlugin_getDeviceAttributeI32(uint32_t device, uint32_t attribute, int32_t* value)
{
   if (value == nullptr)
      return kKvxManErrInvalidParam;
   try
   {
      fetchDeviceCache(gDeviceCache).getDeviceAttributeI32(device, attribute, value);
      return 0;
   }
   catch (...)
   {
      return zqerr::exceptionToCode();
   }
}

int32_t KVXPLUGIN_CALL kvxPlugin_getDeviceAttributeUTF8(uint32_t device, uint32_t attribute, char* buffer)
{
   if (buffer == nullptr)
      return kKvxManErrInvalidParam;
   try
   {
      fetchDeviceCache(gDeviceCache).getDeviceAttributeUTF8(device, attribute, buffer);
      return 0;
   }
   catch (...)
   {
      return zqerr::exceptionToCode();
   }
}

}  // extern "C"
