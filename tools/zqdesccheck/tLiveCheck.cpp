/*
 * Shows, step by step, how the plug-in would find link devices on the running machine, using the
 * plug-in's own functions so that the report follows its decisions. checkLiveSystem first lists
 * the finder items, then compares the slot 1 devices with the descriptions and walks the ports of
 * those that match, and last runs the plug-in's initialization and prints its device list.
 * Exceptions from the plug-in are caught close to where they arise and printed, so one failure
 * does not hide the steps after it. The slot and device list steps share an ok flag that is
 * cleared on trouble and never set again.
 */
#include "tools/zqdesccheck/tLiveCheck.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "finderwrapper/cFinderWrapper.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "source/cPxiKvxDeviceCache.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "source/interfaces/cSystemDescriptionAccessor.h"
#include "source/kvxPluginState.h"
#include "tools/zqdesccheck/tCodeText.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"
#include "zqkvxpxi.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex;

namespace {

const char* const kPlatformLibraries[] = {"zqkvxf.dll", "zqpcibrd.dll", "zqqpxi.dll"};

// Gives bus:device.function in hex without leading zeros: bus 10, device 3, function 0 is "A:3.0".
std::string address(const tPciAddress& a)
{
   char text[32];
   std::snprintf(text, sizeof text, "%X:%X.%X", a.bus, a.device, a.function);
   return text;
}

// kNoNumber marks a value that is not there, so it prints as "none" instead of as a large number;
// 18 prints as "0x12".
std::string number(uint32_t value)
{
   if (value == kNoNumber)
      return "none";
   char text[16];
   std::snprintf(text, sizeof text, "0x%X", value);
   return text;
}

// Takes from up to but not including to, cut off at the end of the list. With the labels A, B, C,
// the range 0 to 2 gives "A" "B", and an empty range gives "no label".
std::string labelRange(const std::vector<std::string>& labels, size_t from, size_t to)
{
   std::string text;
   for (size_t i = from; i < to && i < labels.size(); ++i)
      text += (text.empty() ? "\"" : " \"") + labels[i] + "\"";
   return text.empty() ? "no label" : text;
}

bool ignoreCaseEqual(const std::string& a, const std::string& b)
{
   return nZqPxiDriverTools_1_0::iniCompareNames(a.c_str(), b.c_str(), 0) == 0;
}

// The file the database filed the description under, or empty.
std::string descriptionFile(const std::string& vendor, const std::string& model)
{
   tStatusRecord status;
   cTorvaDeviceDbManager::acquireInstance(status);
   std::string path;
   if (cTorvaDeviceDbManager* manager = cTorvaDeviceDbManager::getInstance())
   {
      // The description comes from the manager, so its path is copied into a string before
      // releaseInstance below; the pointer is not used after that.
      iPxiDeviceIni* found = nullptr;
      manager->findDescription(kPxieRemoteController, vendor.c_str(), model.c_str(), &found, status);
      if (found != nullptr && status.isNotFatal())
         found->getPath(path, status);
   }
   cTorvaDeviceDbManager::releaseInstance();
   return path;
}

void showFinderItems(uint32_t kind, const char* what, bool linkItems)
{
   tStatusRecord status;
   cFinderWrapper finder(kind, status);
   std::vector<tFinderItem> items;
   finder.getItems(items, status);
   // The finder's constructor and getItems report into the same status, so this one test covers
   // both.
   if (status.isFatal())
   {
      std::printf("Finder items of kind 0x%X: cannot be read: %s\n", kind, describeCode(status.code).c_str());
      return;
   }
   std::printf("Finder items of kind 0x%X (%s): %u\n", kind, what, static_cast<unsigned>(items.size()));
   for (tFinderItem item : items)
   {
      tPciAddress at{0, 0, 0};
      std::string model;
      // Caught per item, so the items after an unreadable one are still listed. This function
      // takes no ok flag: its findings are printed but do not change the result of the check.
      try
      {
         cPxiKvxDeviceCache::readAddressAndModel(finder, item, at, model);
      }
      catch (const zqerr::Exception& e)
      {
         std::printf("  an item cannot be read: %s (initialize fails)\n", describeCode(e.code()).c_str());
         continue;
      }
      // The model filter applies to the items that carry a link value; for the items with ports,
      // linkItems is false and each readable one is shown as kept.
      if (linkItems && cPxiKvxDeviceCache::isSkippedFinderModel(model))
         std::printf("  %s \"%s\": left out: items of this model are no link devices of their own\n",
                     address(at).c_str(), model.c_str());
      else
         std::printf("  %s \"%s\": kept\n", address(at).c_str(), model.c_str());
   }
}

// The walk of one module's ports over the bridges, step by step.
void showWalk(const tSystemSlotDevice& device, const std::vector<std::string>& labels, uint32_t widthPerLabel,
              const std::string& upstreamMap, const std::vector<std::string>& maps, cPciBrdWrapper_ex& pci,
              bool& ok)
{
   const tPciAddress at{device.bus, device.device, device.function};
   // Filled step by step through the pointer passed below. When the call throws, the steps taken
   // until then can still be printed.
   tPortWalk walk;
   uint32_t linkValue = kNoNumber;
   std::vector<tKvxPort> ports;
   int32_t failure = 0;
   try
   {
      // The wrapper belongs to the caller and serves all modules, so the session is opened for the
      // first walk and found open by the next.
      if (!pci.IsSessionOpen())
         pci.OpenSession(0);
      cPxiKvxDeviceCache::resolveModulePorts(pci, at, upstreamMap, maps, labels, widthPerLabel, linkValue, ports,
                                             &walk);
   }
   catch (const zqerr::Exception& e)
   {
      // The code is kept rather than printed at once, so that the steps of the walk come first and
      // the failure after them. 0 stands for no failure.
      failure = e.code();
   }
   // The line is left out when the description gives no upstream path and no bridge was found.
   if (!walk.upstream.map.empty() || walk.upstream.found)
      std::printf("    upstream  \"%s\": %s, x%lu, link value %s, takes %s\n", walk.upstream.map.c_str(),
                  walk.upstream.found ? "bridge found" : "no bridge", static_cast<unsigned long>(walk.upstream.width),
                  number(walk.upstream.value).c_str(), labelRange(labels, 0, walk.upstream.labelsTo).c_str());
   for (size_t k = 0; k < walk.downstream.size(); ++k)
   {
      const tWalkedPort& port = walk.downstream[k];
      if (!port.found)
         std::printf("    port %u    \"%s\": no bridge at the path: no port, no label taken\n",
                     static_cast<unsigned>(k + 1), port.map.c_str());
      else
         std::printf("    port %u    \"%s\": bridge found, x%lu, port value %s, label \"%s\" (covers %s)\n",
                     static_cast<unsigned>(k + 1), port.map.c_str(), static_cast<unsigned long>(port.width),
                     number(port.value).c_str(), port.label.c_str(),
                     labelRange(labels, port.labelsFrom, port.labelsTo).c_str());
   }
   // A walk that ended early without a failure has run out of labels. With 4 paths and 2 of them
   // walked, the message names port 3. After a failure the short list has another reason, so the
   // line is not printed.
   if (walk.downstream.size() < maps.size() && failure == 0)
      std::printf("    the labels were used up before port %u: the ports after it are not looked at\n",
                  static_cast<unsigned>(walk.downstream.size() + 1));
   if (failure != 0)
   {
      std::printf("    walk failed: %s; initialize fails\n", describeCode(failure).c_str());
      if (failure == kKvxManErrSoftwareFault)
         std::printf("    the labels are not used up exactly by the link widths found on the bridges\n");
      ok = false;
   }
   else
      std::printf("    every label used: %u ports\n", static_cast<unsigned>(ports.size()));
}

void showSystemSlots(bool& ok)
{
   std::vector<tSystemSlotDevice> devices;
   std::vector<tRemoteControllerId> controllers;
   cSystemDescriptionAccessor accessor;
   cHardwareInfoDb database;
   // Devices and descriptions are both needed for the comparison, so a failure of either ends this
   // step.
   try
   {
      accessor.getSystemSlotDevices(devices);
      database.getRemoteControllers(controllers);
   }
   catch (const zqerr::Exception& e)
   {
      std::printf("System slots: cannot be read: %s (initialize fails)\n", describeCode(e.code()).c_str());
      ok = false;
      return;
   }
   std::printf("Chassis with a device in slot 1: %u\n", static_cast<unsigned>(devices.size()));
   // Looked at just before a walk is needed. Without the bridge driver the devices are still
   // listed and matched with their descriptions.
   tStatus pciStatus;
   cPciBrdWrapper_ex pci(pciStatus);
   for (const tSystemSlotDevice& device : devices)
   {
      const tPciAddress at{device.bus, device.device, device.function};
      // If the chassis cannot be looked up, the exception is swallowed and the line below shows
      // chassis 0; the device is still checked.
      uint32_t chassis = 0, slot = 0;
      try
      {
         accessor.getChassisAndSlot(at, chassis, slot);
      }
      catch (const zqerr::Exception&)
      {
      }
      std::printf("Chassis %lu slot 1: \"%s\" / \"%s\" at %s\n", static_cast<unsigned long>(chassis),
                  device.vendor.c_str(), device.model.c_str(), address(at).c_str());
      bool matched = false;
      // The loop does not stop at the first match, so each matching description is reported, and
      // matched remembers whether there was one.
      for (const tRemoteControllerId& controller : controllers)
      {
         if (!cPxiKvxDeviceCache::describes(controller, device))
         {
            // Vendor and model that are equal but for letter case fail the plug-in's own
            // comparison above, so this near miss is pointed out without counting as a match.
            if (ignoreCaseEqual(controller.vendor, device.vendor) && ignoreCaseEqual(controller.model, device.model))
               std::printf("  hint: a description names \"%s\" / \"%s\": vendor and model are compared byte for"
                           " byte\n",
                           controller.vendor.c_str(), controller.model.c_str());
            continue;
         }
         matched = true;
         std::printf("  description: %s\n", descriptionFile(device.vendor, device.model).c_str());
         std::string upstreamMap;
         std::vector<std::string> maps, labels;
         uint32_t widthPerLabel = 0;
         try
         {
            database.getRemoteControllerPorts(device.vendor, device.model, upstreamMap, maps, labels, widthPerLabel);
         }
         catch (const zqerr::Exception& e)
         {
            std::printf("  port layout: cannot be read: %s\n", describeCode(e.code()).c_str());
            ok = false;
            continue;
         }
         // The order of these tests matters. Too few labels is an error with or without a walk; a
         // width of 0 means the ports are taken as listed, so the bridge driver is not needed; and
         // the driver's status counts just for what remains.
         if (!cPxiKvxDeviceCache::hasLabelsForPorts(maps.size(), labels.size()))
         {
            std::printf("  %u downstream ports but %u labels: initialize fails with -388802\n",
                        static_cast<unsigned>(maps.size()), static_cast<unsigned>(labels.size()));
            ok = false;
         }
         else if (widthPerLabel == 0)
            std::printf("  no port layout to walk (%u ports listed with their labels as written)\n",
                        static_cast<unsigned>(maps.size()));
         else if (pciStatus.isFatal())
         {
            std::printf("  the PCI bridge driver cannot be loaded: %s\n", describeCode(pciStatus.code).c_str());
            ok = false;
         }
         else
         {
            std::printf("  ports found on the bridges (%lu lanes per label):\n",
                        static_cast<unsigned long>(widthPerLabel));
            showWalk(device, labels, widthPerLabel, upstreamMap, maps, pci, ok);
         }
      }
      // A device in slot 1 that no description names also fails the check, since the plug-in would
      // not report it.
      if (!matched)
      {
         std::printf("  no description matches: this device is not reported. A link module needs a description"
                     " with exactly this Vendor and Model in \"PXIe System Modules\" (files the database leaves"
                     " out are listed by the folder check)\n");
         ok = false;
      }
   }
}

void showDeviceList(bool& ok)
{
   // Runs the real initialization, so the list below is the plug-in's own result and not one
   // worked out from the steps before.
   const int32_t code = kvxPlugin_initialize();
   cPxiKvxDeviceCache* cache = deviceCache();
   // A null cache is tested along with the code because the loop below reads the devices through
   // it.
   if (code != 0 || cache == nullptr)
   {
      std::printf("Initialization fails: %s: no devices are reported\n", describeCode(code).c_str());
      ok = false;
      return;
   }
   std::printf("Devices the plug-in reports: %u\n", static_cast<unsigned>(cache->getDeviceCount()));
   for (uint32_t i = 0; i < cache->getDeviceCount(); ++i)
   {
      const tKvxDevice& device = cache->getDevice(i);
      std::printf("  %u \"%s\" at %s, type %lu, link value %s, upstream path \"%s\"\n", static_cast<unsigned>(i),
                  device.model.c_str(), address(device.address).c_str(), static_cast<unsigned long>(device.deviceType),
                  number(device.linkValue).c_str(), device.upstreamPath.c_str());
      for (const tKvxPort& port : device.ports)
         std::printf("    port \"%s\" value %s path \"%s\"\n", port.label.c_str(), number(port.value).c_str(),
                     port.path.c_str());
   }
   // Comes after the last use of the cache, since the device references in the loop point into
   // what the plug-in holds.
   kvxPlugin_finalize();
}

}  // namespace

bool platformLibrariesPresent()
{
   for (const char* name : kPlatformLibraries)
   {
      // Really loads the library instead of looking for the file, so one that is there but cannot
      // load, for example because a library it depends on is absent, counts as missing too.
      HMODULE module = LoadLibraryExA(name, nullptr, 0);
      if (module == nullptr)
         return false;
      // The handle was needed just for the test; freeing it keeps the reference count balanced.
      FreeLibrary(module);
   }
   return true;
}

// Does not call platformLibrariesPresent itself. The device list comes last, so that if
// initialization fails the steps printed above it already show where.
bool checkLiveSystem()
{
   std::printf("Live system\n");
   bool ok = true;
   showFinderItems(kFinderKindPorts, "link devices with their ports", false);
   showFinderItems(kFinderKindLink, "link devices with their link value", true);
   std::printf("  (items of other kinds are not read)\n");
   showSystemSlots(ok);
   showDeviceList(ok);
   return ok;
}

}  // namespace nZqDescCheck
