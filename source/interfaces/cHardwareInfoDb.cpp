#include "source/interfaces/cHardwareInfoDb.h"

#include <new>

#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

namespace {

// Where the descriptions of the raised software faults say they were raised;
// the values are fixed because readers of the descriptions compare them.
constexpr const char* kRaiseFile = "interfaces/cHardwareInfoDb";
constexpr int kControllersLine = 90;
constexpr int kPortsLine = 186;

// The process-wide manager for the length of one call: made when the scope
// starts, destroyed when it ends, on every way out.
class tManagerScope
{
public:
   explicit tManagerScope(tStatusRecord& status)
   {
      cTorvaDeviceDbManager::acquireInstance(status);
      manager = cTorvaDeviceDbManager::getInstance();
      if (status.isNotFatal() && manager == nullptr)
         ZQ_SET_CODE(&status, kZqDtErrConversion);
   }
   ~tManagerScope() { cTorvaDeviceDbManager::releaseInstance(); }
   tManagerScope(const tManagerScope&) = delete;
   tManagerScope& operator=(const tManagerScope&) = delete;

   cTorvaDeviceDbManager* get() const { return manager; }

private:
   cTorvaDeviceDbManager* manager = nullptr;
};

template <class T>
void copyOut(T& out, const T& value, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   try
   {
      out = value;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

}  // namespace

void cHardwareInfoDb::getRemoteControllers(std::vector<tRemoteControllerId>& controllers)
{
   tStatusRecord status;
   std::vector<tRemoteControllerId> found;
   {
      tManagerScope manager(status);
      std::vector<tDeviceListEntry> entries;
      if (manager.get() != nullptr)
         manager.get()->getDeviceList(kPxieRemoteController, entries, status);
      // The texts belong to the manager: copied before it goes.
      if (status.isNotFatal())
      {
         try
         {
            found.reserve(entries.size());
            for (const tDeviceListEntry& entry : entries)
               found.push_back(tRemoteControllerId{*entry.vendor, *entry.model});
         }
         catch (const std::bad_alloc&)
         {
            ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         }
      }
   }
   if (status.isNotFatal())
   {
      try
      {
         controllers.reserve(controllers.size() + found.size());
         for (tRemoteControllerId& controller : found)
            controllers.push_back(std::move(controller));
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
      }
   }
   if (status.isFatal())
      zqerr::raiseWithConstant(kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", kRaiseFile,
                               kControllersLine);
}

void cHardwareInfoDb::getRemoteControllerPorts(const std::string& vendor, const std::string& model,
                                               std::string& upstreamMap,
                                               std::vector<std::string>& downstreamMaps,
                                               std::vector<std::string>& labels,
                                               uint32_t& widthPerLabel)
{
   tStatusRecord status;
   {
      tManagerScope manager(status);
      iPxiDeviceIni* found = nullptr;
      if (manager.get() != nullptr)
         manager.get()->findDescription(kPxieRemoteController, vendor.c_str(), model.c_str(),
                                        &found, status);
      cPxieRemoteControllerIni* controller = dynamic_cast<cPxieRemoteControllerIni*>(found);
      if (status.isNotFatal() && controller == nullptr)
         ZQ_SET_CODE(&status, kZqDtErrDatabase);  // type 512 holds only remote controllers

      if (controller != nullptr && status.isNotFatal())
      {
         std::string upstream;
         controller->getUpstreamTraversalMap(upstream, status);
         copyOut(upstreamMap, upstream, status);

         // A module without downstream ports, labels or link width is no failure.
         tStatusRecord ports;
         std::vector<std::string> maps;
         std::vector<std::string> texts;
         uint32_t width = 0;
         controller->getDownstreamTraversalMaps(maps, ports);
         controller->getLabels(texts, ports);
         if (ports.isNotFatal())
            width = controller->getLinkWidthPerLabel(ports);
         if (status.isNotFatal())
         {
            if (ports.isNotFatal())
            {
               downstreamMaps.swap(maps);
               labels.swap(texts);
               widthPerLabel = width;
            }
            else if (ports.code == kZqDtErrNotFound)
            {
               downstreamMaps.clear();
               labels.clear();
               widthPerLabel = 0;
            }
            else
               mergeRecord(&status, &ports);
         }
      }
   }
   if (status.isFatal())
      zqerr::raiseWithConstant(kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", kRaiseFile,
                               kPortsLine);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
