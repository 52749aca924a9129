// The plug-in's exports. No exception leaves them: each maps every failure to a
// status code. Each holds the entry lock for its whole call: a host may call
// from several threads at once, and the calls then run one after another, in
// the order in which they came. The cache pointer is read and written only
// under that lock: by the exports, and by the initialization sequence and the
// cache's replacement offered to the units' other users (tools and tests that
// link these units into a program of their own), which take the lock
// themselves.
#include "zqkvxpxi.h"

#include <memory>
#include <boost/make_shared.hpp>
#include "finderwrapper/cFinderWrapper.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "source/interfaces/cSystemDescriptionAccessor.h"
#include "source/kvxPluginState.h"
#include "zqapal/runtime/tEntryLock.h"
#include "zqerr/tStatusRecord.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

namespace {

cPxiKvxDeviceCache* gDeviceCache = nullptr;

// Loads the finder and the PCI bridge driver, discovers the devices when there
// is no cache yet, and releases everything but the accessor again (locals go in
// the reverse order of their creation, also when something raises). The caller
// holds the entry lock.
void initializeHeld()
{
   const boost::shared_ptr<iSystemDescriptionAccessor> accessor = boost::make_shared<cSystemDescriptionAccessor>();
   // One reading of the description files for all of discovery's questions.
   cHardwareInfoDb hardwareInfo(cHardwareInfoDb::kOneSnapshot);

   tStatusRecord statusA;
   cFinderWrapper finderA(kFinderKindPorts, statusA);
   raiseIfFailed(&statusA);
   tStatusRecord statusB;
   cFinderWrapper finderB(kFinderKindLink, statusB);
   raiseIfFailed(&statusB);

   tStatus pciStatus;
   nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex pciWrapper(pciStatus);
   raiseIfFailed(&pciStatus);

   if (gDeviceCache == nullptr)
   {
      std::unique_ptr<cPxiKvxDeviceCache> cache(
         new cPxiKvxDeviceCache(accessor, &hardwareInfo, &finderA, &finderB, &pciWrapper));
      gDeviceCache = cache.release();
   }
}

// The caller holds the entry lock.
void placeHeld(cPxiKvxDeviceCache* cache)
{
   cPxiKvxDeviceCache* old = gDeviceCache;
   gDeviceCache = cache;
   delete old;
}

}  // namespace

void runInitializationSequence()
{
   const nZQAPAL000::tEntryLock::tHold hold;
   initializeHeld();
}

cPxiKvxDeviceCache* deviceCache()
{
   const nZQAPAL000::tEntryLock::tHold hold;
   return gDeviceCache;
}

void placeDeviceCache(cPxiKvxDeviceCache* cache)
{
   const nZQAPAL000::tEntryLock::tHold hold;
   placeHeld(cache);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZQAPAL000::tEntryLock;

extern "C" {

int32_t KVXPLUGIN_CALL kvxPlugin_initialize(void)
{
   const tEntryLock::tHold hold;
   try
   {
      initializeHeld();
      return 0;
   }
   catch (...)
   {
      return zqerr::exceptionToCode();
   }
}

void KVXPLUGIN_CALL kvxPlugin_finalize(void)
{
   const tEntryLock::tHold hold;
   placeHeld(nullptr);
}

int32_t KVXPLUGIN_CALL kvxPlugin_getDeviceCount(uint32_t* count)
{
   const tEntryLock::tHold hold;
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
   const tEntryLock::tHold hold;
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
   const tEntryLock::tHold hold;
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
