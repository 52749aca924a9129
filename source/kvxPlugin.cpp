// The plug-in's exports. No exception leaves them: each maps every failure to a
// status code. Each holds the entry lock for its whole call: a host may call
// from several threads at once, and the calls then run one after another (the
// cache pointer is read and written only under the lock).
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

}  // namespace

// Loads the finder and the PCI bridge driver, discovers the devices when there
// is no cache yet, and releases everything but the accessor again (locals go in
// the reverse order of their creation, also when something raises).
void runInitializationSequence()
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
using nZQAPAL000::tEntryLock;

extern "C" {

int32_t KVXPLUGIN_CALL kvxPlugin_initialize(void)
{
   const tEntryLock::tHold hold;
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
   const tEntryLock::tHold hold;
   placeDeviceCache(nullptr);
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
