// Discovery and the initialization sequence, end to end: the plug-in's exports
// over the real simulated finder, PCI bridge driver and query library, sample
// systems copied into a folder of their own, and the hardware description files
// read through the registry's description folders.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "finderwrapper/cFinderWrapper.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "source/interfaces/cSystemDescriptionAccessor.h"
#include "source/kvxPluginState.h"
#include "tests/source/tDeviceList.h"
#include "tests/source/tPluginSystem.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/tProbe.h"
#include "zqapal/trace/tTrace.h"
#include "zqkvxpxi.h"

using namespace nZqKvxManagerPxiPlugin_15_0;
using plugintest::deviceList;
using plugintest::tPluginSystem;

namespace {

// The bridge of the system file's PCI tree with this name.
nlohmann::json* bridgeNamed(nlohmann::json& node, const std::string& name)
{
   if (node.is_object() && node.value("name", "") == name)
      return &node;
   if (node.is_object() || node.is_array())
      for (auto& child : node)
         if (nlohmann::json* found = bridgeNamed(child, name))
            return found;
   return nullptr;
}

class Discovery : public ::testing::Test
{
protected:
   void TearDown() override
   {
      kvxPlugin_finalize();
      // every library unloaded, every session, bridge, list and item closed once
      const auto accounts = system.accounts();
      EXPECT_TRUE(accounts.balanced()) << accounts.describe();
   }

   // Changes the one-chassis sample: `edit` gets the system file.
   template <typename Edit>
   void oneChassisWith(Edit edit)
   {
      system.use("one-chassis");
      nlohmann::json s = system.system();
      edit(s);
      system.setSystem(s);
   }
   void setModuleDescription(const std::string& params)
   {
      std::string text = system.description("ZQ PXIe-4410");
      const size_t from = text.find("DownstreamPorts=");
      const size_t to = text.find("[UpstreamPort]");
      ASSERT_NE(from, std::string::npos);
      text.replace(from, to - from, params + "\r\n\r\n");
      system.setDescription("ZQ PXIe-4410", text);
   }
   void setWidth(nlohmann::json& s, const char* bridge, int width) { (*bridgeNamed(s, bridge))["width"] = width; }

   void expectNoCache()
   {
      uint32_t count = 0;
      EXPECT_EQ(kvxPlugin_getDeviceCount(&count), kKvxManErrSoftwareFault);
      EXPECT_EQ(deviceCache(), nullptr);
   }

   tPluginSystem system;
};

// A change to a sample after it is copied in: its system file, a description.
using tEdit = std::function<void(tPluginSystem&)>;

tEdit editSystem(const std::function<void(nlohmann::json&)>& edit)
{
   return [edit](tPluginSystem& system) {
      nlohmann::json s = system.system();
      edit(s);
      system.setSystem(s);
   };
}

// Sets `key` of `section` in a link module description to `value`.
tEdit editDescription(const std::string& model, const std::string& section, const std::string& key,
                      const std::string& value)
{
   return [=](tPluginSystem& system) {
      std::string text = system.description(model);
      const size_t at = text.find(key + "=", text.find("[" + section + "]"));
      ASSERT_NE(at, std::string::npos) << section << " " << key;
      const size_t from = at + key.size() + 1;
      text.replace(from, text.find_first_of("\r\n", from) - from, value);
      system.setDescription(model, text);
   };
}

tEdit both(tEdit first, tEdit second)
{
   return [=](tPluginSystem& system) {
      first(system);
      second(system);
   };
}

nlohmann::json finderLinkItem(const char* model, int device)
{
   return {{"kind", 1}, {"address", {0, device, 0}}, {"model", model}, {"linkValue", device}};
}

struct tSampleCase
{
   const char* sample;
   std::vector<std::string> devices;
   const char* what = "";
   tEdit edit = nullptr;
};

TEST_F(Discovery, SampleSystemsAndVariants)
{
   const tSampleCase cases[] = {
      {"empty", {}},
      {"one-chassis",
       {"ZQ PXIe-4410 3:0.0 type 20 link _ up d0f0,- PXI1Slot1 ports 1/2/_ 2/3/_",
        "ZQ PCIe-4410 2:0.0 type 10 link _ up _ KVX0 ports 3/1/_"}},
      // the host card hangs above the module on the lower bus and comes last
      {"two-chassis",
       {"ZQ PXIe-4410 32:0.0 type 20 link _ up d0f0,- PXI1Slot1 ports 1/2/_ 2/3/_",
        "ZQ PXIe-4410 16:0.0 type 20 link _ up d0f0,- PXI2Slot1 ports 1/2/_ 2/3/_",
        "ZQ PCIe-4410 15:0.0 type 10 link _ up _ KVX0 ports 16/1/_"}},
      // finder items first (kind 0xF000, then kind 1 but PXI-KVX-4), then the
      // module whose link value the driver reports: no host card
      {"finder-items",
       {"ZQ PCIe-4430 1:0.0 type 20 link _ up _ error -388807 ports 1/A/_ 2/B/_",
        "PXI-KVX-3B 0:3.0 type 20 link 16 up _ _ ports",
        "ZQ PXIe-4411 3:0.0 type 20 link 42 up _ PXI1Slot1 ports 5/3/_"}},
      {"finder-items",
       {"ZQ PCIe-4430 1:0.0 type 20 link _ up _ error -388807 ports 1/A/_ 2/B/_",
        "PXI-KVX-3B 0:3.0 type 20 link 16 up _ _ ports", "pxi-kvx-3 0:11.0 type 20 link 11 up _ _ ports",
        "PXI-KVX-4  0:13.0 type 20 link 13 up _ _ ports",
        "ZQ PXIe-4411 3:0.0 type 20 link 42 up _ PXI1Slot1 ports 5/3/_"},
       "PXI-KVX-3 is left out too, names compared exactly",
       editSystem([](nlohmann::json& s) {
          for (const nlohmann::json& item : {finderLinkItem("PXI-KVX-3", 10), finderLinkItem("pxi-kvx-3", 11),
                                              finderLinkItem("PXI-KVX-4", 12), finderLinkItem("PXI-KVX-4 ", 13)})
             s["finder"].push_back(item);
       })},
      {"one-chassis", {"ZQ PXIe-4410 255:0.0 type 20 link _ up d0f0,- PXI1Slot1 ports 1/2/_ 2/3/_"},
       "a module on bus 0xFF leads to no host card",
       editSystem([](nlohmann::json& s) {
          (*bridgeNamed(s, "host card downstream"))["secondary"] = 255;
          (*bridgeNamed(s, "module upstream"))["secondary"] = 4;
          (*bridgeNamed(s, "module port 2"))["secondary"] = 5;
          (*bridgeNamed(s, "module port 3"))["secondary"] = 6;
       })},
      {"one-chassis", {"ZQ PXIe-4419 3:0.0 type 20 link _ up d0f0,- PXI1Slot1 ports 1/2/_ 2/3/_"},
       "a remote controller of another model leads to no host card",
       both(editSystem([](nlohmann::json& s) { s["chassis"][0]["devices"][0]["model"] = "ZQ PXIe-4419"; }),
            editDescription("ZQ PXIe-4410", "ModuleId", "Model", "ZQ PXIe-4419"))},
      {"one-chassis",
       {"ZQ PXIe-4410 3:0.0 type 20 link _ up d0f0,- PXI1Slot1 ports 2/2/_",
        "ZQ PCIe-4410 2:0.0 type 10 link _ up _ KVX0 ports 3/1/_"},
       "a missing downstream bridge takes no label, and the next port the rest",
       both(editDescription("ZQ PXIe-4410", "DownstreamPort1", "TraversalMap", "d5f0"),
            editSystem([](nlohmann::json& s) { (*bridgeNamed(s, "module port 3"))["width"] = 8; }))},
   };
   for (const tSampleCase& c : cases)
   {
      SCOPED_TRACE(std::string(c.sample) + " " + c.what);
      system.use(c.sample);
      if (c.edit)
         c.edit(system);
      ASSERT_EQ(kvxPlugin_initialize(), 0);
      EXPECT_EQ(deviceList(), c.devices);
      kvxPlugin_finalize();
      const auto accounts = system.accounts();
      EXPECT_TRUE(accounts.balanced()) << accounts.describe();
      // the driver is asked to close only the session it opened
      EXPECT_EQ(accounts.callsOf("ZqPciBrd_CloseSession"), accounts.callsOf("ZqPciBrd_OpenSession"));
   }
}

// Debug output of the process, as a debugger would see it: under Wine, as under
// Windows without a debugger, OutputDebugStringA raises an exception that a
// vectored handler sees first.
std::vector<std::string> gDebugOutput;

LONG CALLBACK captureDebugOutput(EXCEPTION_POINTERS* exception)
{
   const EXCEPTION_RECORD* record = exception->ExceptionRecord;
   if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2)
      gDebugOutput.push_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
   else if (record->ExceptionCode == 0x4001000AL)  // the wide form
      gDebugOutput.push_back("(wide debug output)");
   return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(Discovery, NothingIsTracedWhileDevicesAreFoundAndAnswered)
{
   gDebugOutput.clear();
   void* handler = AddVectoredExceptionHandler(1, captureDebugOutput);
   ASSERT_NE(handler, nullptr);
   for (const char* sample : {"one-chassis", "two-chassis", "finder-items"})
   {
      system.use(sample);
      ASSERT_EQ(kvxPlugin_initialize(), 0) << sample;
      deviceList();
      kvxPlugin_finalize();
   }
   // and on a failure path
   system.use("one-chassis");
   system.addFault({{"entry", "ZqPciBrd_GetBridgeAddress"}, {"status", -313001}});
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault);
   RemoveVectoredExceptionHandler(handler);

   EXPECT_EQ(gDebugOutput, std::vector<std::string>{});
   EXPECT_FALSE(nZQAPAL000::gTrace.isLockCreated());
}

TEST_F(Discovery, TheHostCardIsFoundAboveTheModuleOnTheLowestBusWhereverItIsListed)
{
   system.use("two-chassis");
   nlohmann::json s = system.system();
   std::reverse(s["chassis"].begin(), s["chassis"].end());
   system.setSystem(s);
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   const std::vector<std::string> devices = deviceList();
   ASSERT_EQ(devices.size(), 3u);
   EXPECT_EQ(devices[0].substr(0, 20), "ZQ PXIe-4410 16:0.0 ");
   EXPECT_EQ(devices[2], "ZQ PCIe-4410 15:0.0 type 10 link _ up _ KVX0 ports 16/1/_");
}

TEST_F(Discovery, LabelsAreHandedOutByLinkWidth)
{
   // x8 upstream takes labels 1 and 2; the first downstream port takes 3 and
   // the walk stops there
   oneChassisWith([&](nlohmann::json& s) { setWidth(s, "module upstream", 8); });
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   const std::vector<std::string> devices = deviceList();
   ASSERT_EQ(devices.size(), 2u);
   EXPECT_EQ(devices[0], "ZQ PXIe-4410 3:0.0 type 20 link _ up d0f0,- PXI1Slot1 ports 1/3/_");
}

TEST_F(Discovery, LabelsLeftOverOrOverrunFailTheWalk)
{
   // a downstream bridge that is not there: label 3 is left over
   oneChassisWith([](nlohmann::json& s) {
      nlohmann::json& ports = (*bridgeNamed(s, "module upstream"))["bridges"];
      ports.erase(1);
   });
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault);
   expectNoCache();
   kvxPlugin_finalize();
   EXPECT_TRUE(system.accounts().balanced()) << system.accounts().describe();

   // an x12 upstream port with two labels of 4 lanes would pass the end
   oneChassisWith([&](nlohmann::json& s) { setWidth(s, "module upstream", 12); });
   setModuleDescription("DownstreamPorts=1\r\nLabels=1,2\r\nLinkWidthPerLabel=4");
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault);
   expectNoCache();
}

TEST_F(Discovery, TooFewLabelsForTheDownstreamPortsAreAnInvalidDescription)
{
   oneChassisWith([](nlohmann::json&) {});
   setModuleDescription("DownstreamPorts=1,2\r\nLabels=1,2\r\nLinkWidthPerLabel=4");
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrInvalidParam);
   expectNoCache();
}

TEST_F(Discovery, AModuleDescribedWithoutLinkWidthHasNoPortsButLeadsToTheHostCard)
{
   oneChassisWith([](nlohmann::json&) {});
   setModuleDescription("DownstreamPorts=1,2\r\nLabels=1,2,3");
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   const std::vector<std::string> devices = deviceList();
   ASSERT_EQ(devices.size(), 2u);
   // the database gives no port layout without a link width: no ports, so no
   // slot text, but it is still the module the host card is found from
   EXPECT_EQ(devices[0], "ZQ PXIe-4410 3:0.0 type 20 link _ up d0f0,- _ ports");
   EXPECT_EQ(devices[1], "ZQ PCIe-4410 2:0.0 type 10 link _ up _ KVX0 ports 3/1/_");
}

TEST_F(Discovery, AModuleWhoseLinkValueIsReadIsNotWalkedAbove)
{
   oneChassisWith([](nlohmann::json& s) { (*bridgeNamed(s, "module upstream"))["link"] = 7; });
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   EXPECT_EQ(deviceList(), std::vector<std::string>{"ZQ PXIe-4410 3:0.0 type 20 link 7 up _ PXI1Slot1 ports 1/2/_ 2/3/_"});
}

TEST_F(Discovery, FailuresLeaveNoCacheAndCloseEverything)
{
   struct tFaultCase
   {
      const char* sample;
      nlohmann::json fault;
      int32_t code;
   };
   const tFaultCase cases[] = {
      // either finder list cannot be opened: kind 0xF000's first, then kind 1's
      {"finder-items", {{"entry", "nZQPXIFINDER100_openList"}, {"call", 1}, {"status", -55009}},
       kKvxManErrSoftwareFault},
      {"finder-items", {{"entry", "nZQPXIFINDER100_openList"}, {"call", 2}, {"status", -55009}},
       kKvxManErrSoftwareFault},
      // a port label the finder does not give
      {"finder-items",
       {{"entry", "nZQPXIFINDER100_getStringAttribute"}, {"attribute", 0xF000F831u}, {"nullText", true}},
       kKvxManErrSoftwareFault},
      // a finder attribute that cannot be read: the finder's own code
      {"finder-items", {{"entry", "nZQPXIFINDER100_getU32Attribute"}, {"attribute", 0x1F010}, {"status", -55001}},
       kKvxManErrSoftwareFault},
      // the driver fails in the middle of the walk, with bridges open
      {"one-chassis", {{"entry", "ZqPciBrd_GetAttributeU32"}, {"call", 3}, {"status", -313001}},
       kKvxManErrSoftwareFault},
      // the host card's address cannot be read
      {"one-chassis", {{"entry", "ZqPciBrd_GetBridgeAddress"}, {"status", -313001}}, kKvxManErrSoftwareFault},
      // the system description cannot list the chassis
      {"one-chassis", {{"entry", "zqqpxi_openPXISession"}, {"status", -380751}}, kKvxManErrSoftwareFault},
   };
   for (const tFaultCase& c : cases)
   {
      system.use(c.sample);
      system.addFault(c.fault);
      EXPECT_EQ(kvxPlugin_initialize(), c.code) << c.fault.dump();
      expectNoCache();
      kvxPlugin_finalize();
      const auto accounts = system.accounts();
      EXPECT_TRUE(accounts.balanced()) << c.fault.dump() << ": " << accounts.describe();
   }
}

TEST_F(Discovery, TheHostCardAddressIsNoneWhenTheDriverLeavesItUnwritten)
{
   system.use("one-chassis");
   system.addFault({{"entry", "ZqPciBrd_GetBridgeAddress"}, {"call", 1}, {"skipOut", true}});
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   const std::vector<std::string> devices = deviceList();
   ASSERT_EQ(devices.size(), 2u);
   EXPECT_EQ(devices[1], "ZQ PCIe-4410 255:255.255 type 10 link _ up _ KVX0 ports 3/1/_");
}

TEST_F(Discovery, InitializeKeepsAnExistingCacheUntilFinalize)
{
   system.use("one-chassis");
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   const cPxiKvxDeviceCache* first = deviceCache();

   // the system grows a chassis: a second initialize does not look again
   system.use("two-chassis");
   EXPECT_EQ(kvxPlugin_initialize(), 0);
   EXPECT_EQ(deviceCache(), first);
   // no discovery while a cache exists: no session, no system description
   EXPECT_EQ(system.accounts().callsOf("ZqPciBrd_OpenSession"), 0u);
   EXPECT_EQ(system.accounts().loads["zqqpxi"], 0u);
   EXPECT_EQ(deviceList().size(), 2u);

   // a finder list that cannot be opened while a cache exists: the code, and
   // the cache stays (the first list is kind 0xF000's, the second kind 1's)
   for (int list = 1; list <= 2; ++list)
   {
      system.use("two-chassis");
      system.addFault({{"entry", "nZQPXIFINDER100_openList"}, {"call", list}, {"status", -55001}});
      EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault) << list;
      EXPECT_EQ(system.accounts().callsOf("nZQPXIFINDER100_openList"), static_cast<size_t>(list));
      EXPECT_EQ(deviceCache(), first);
      EXPECT_TRUE(system.accounts().balanced()) << system.accounts().describe();
   }

   system.use("two-chassis");
   kvxPlugin_finalize();
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   EXPECT_EQ(deviceList().size(), 3u);
}

TEST_F(Discovery, EveryInitializeReadsTheDescriptionsAsTheyAreThen)
{
   system.use("two-chassis");
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   std::vector<std::string> devices = deviceList();
   ASSERT_EQ(devices.size(), 3u);
   EXPECT_NE(devices[0].find(" ports 1/2/_ 2/3/_"), std::string::npos) << devices[0];
   kvxPlugin_finalize();

   // edited in place, which leaves the folder's last-write time as it was
   setModuleDescription("DownstreamPorts=1,2\r\nLabels=1,7,9\r\nLinkWidthPerLabel=4");
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   devices = deviceList();
   ASSERT_EQ(devices.size(), 3u);
   // both chassis's modules, from the description as it is now
   EXPECT_NE(devices[0].find(" ports 1/7/_ 2/9/_"), std::string::npos) << devices[0];
   EXPECT_NE(devices[1].find(" ports 1/7/_ 2/9/_"), std::string::npos) << devices[1];
}

TEST_F(Discovery, DiscoveryRefusesAMissingCollaborator)
{
   system.use("one-chassis");
   {
      const boost::shared_ptr<iSystemDescriptionAccessor> accessor = boost::make_shared<cSystemDescriptionAccessor>();
      cHardwareInfoDb hardwareInfo;
      tStatusRecord statusA;
      cFinderWrapper finderA(0xF000, statusA);
      tStatusRecord statusB;
      cFinderWrapper finderB(1, statusB);
      tStatus pciStatus;
      nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex pci(pciStatus);
      for (int missing = 0; missing < 5; ++missing)
      {
         nlohmann::json raised;
         EXPECT_EQ(zqtest::raisedCode(
                      [&] {
                         cPxiKvxDeviceCache cache(
                            missing == 0 ? boost::shared_ptr<iSystemDescriptionAccessor>() : accessor,
                            missing == 1 ? nullptr : &hardwareInfo, missing == 2 ? nullptr : &finderA,
                            missing == 3 ? nullptr : &finderB, missing == 4 ? nullptr : &pci);
                      },
                      raised),
                   kKvxManErrInvalidParam)
            << "collaborator " << missing;
      }
   }
   // nothing was asked of the drivers but the finder lists
   EXPECT_EQ(system.accounts().callsOf("ZqPciBrd_OpenSession"), 0u);
   EXPECT_EQ(system.accounts().loads["zqqpxi"], 0u);
}

TEST_F(Discovery, AMissingSystemFileFailsInitialize)
{
   system.use("one-chassis");
   DeleteFileA(system.path("system.json").c_str());
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault);
   expectNoCache();
}

// Without a driver library: a copy of this program in a folder of its own, with
// only the other stand-ins beside it.
TEST_F(Discovery, AMissingDriverLibraryFailsInitialize)
{
   system.use("one-chassis");
   zqtest::tScratch withoutFinder;
   const zqtest::tProbe finder =
      zqtest::runProbe(withoutFinder, "DiscoveryProbe.DISABLED_WithoutTheFinder", {"zqpcibrd.dll", "zqqpxi.dll"});
   EXPECT_TRUE(finder.passed()) << finder.output;

   zqtest::tScratch withoutDriver;
   const zqtest::tProbe driver = zqtest::runProbe(
      withoutDriver, "DiscoveryProbe.DISABLED_WithoutThePciDriverWhileACacheExists", {"zqkvxf.dll", "zqqpxi.dll"});
   EXPECT_TRUE(driver.passed()) << driver.output;
}

TEST(DiscoveryProbe, DISABLED_WithoutTheFinder)
{
   tPluginSystem system;
   system.use("one-chassis");
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault);
   EXPECT_EQ(deviceCache(), nullptr);
}

TEST(DiscoveryProbe, DISABLED_WithoutThePciDriverWhileACacheExists)
{
   tPluginSystem system;
   system.use("one-chassis");
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault);
   EXPECT_EQ(deviceCache(), nullptr);

   placeDeviceCache(new cPxiKvxDeviceCache(boost::shared_ptr<iSystemDescriptionAccessor>(),
                                           std::vector<tKvxDevice>(1)));
   EXPECT_EQ(kvxPlugin_initialize(), kKvxManErrSoftwareFault);
   uint32_t count = 0;
   EXPECT_EQ(kvxPlugin_getDeviceCount(&count), 0);
   EXPECT_EQ(count, 1u);
   kvxPlugin_finalize();
}

}  // namespace
