// The PCI bridge driver wrapper over the simulated driver "zqpcibrd.dll" and its
// variants: loading, the session, the lookups, the size-query protocol of lists
// and slot path texts, the raised failures, and that every session and bridge is
// closed once and the library unloaded.
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

#include <functional>
#include <string>

#include "pciBrdWrapper/cOpenBridgeGuard.h"
#include "tests/support/tSimTest.h"
#include "zqapal/quarks/memory/tMemory.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0::nZqPciBrdWrapper_15_0;
using nZqPxiDriverTools_1_0::cSlotPath;
using zqtest::variant;

namespace {

// Bus 0: root port 0:1C.0 (bridge 0x1001, secondary bus 1) with the module's
// upstream port 1:00.0 (0x1002, bus 2) below it and two downstream ports 2:01.0
// (0x1003, bus 3) and 2:02.0 (0x1004, bus 4); root port 0:1C.1 (0x1005, bus 5).
// Root bus 0x40 (root number 1): bridge 40:02.0 (0x1006, bus 0x41).
const char* const kTree = R"(
  "pci": [
    { "bus": 0, "bridges": [
      { "name": "root port", "device": 28, "width": 8, "ids": ["0x8086", "0x1234", 0, 0], "bridges": [
        { "name": "upstream", "device": 0, "link": "0x2A", "width": 4, "bridges": [
          { "name": "down 1", "device": 1, "port": 5, "width": 4 },
          { "name": "down 2", "device": 2, "port": 6, "width": 4 }
        ] }
      ] },
      { "name": "root port 2", "device": 28, "function": 1 }
    ] },
    { "bus": "0x40", "bridges": [ { "device": 2 } ] }
  ])";

// The handles follow the order in which kTree lists the bridges, each bridge before its children
// and the children before the next sibling. Adding or moving a bridge in kTree renumbers those
// after it.
constexpr uint32_t kRootPort = 0x1001;
constexpr uint32_t kUpstream = 0x1002;
constexpr uint32_t kDown1 = 0x1003;
constexpr uint32_t kDown2 = 0x1004;
constexpr uint32_t kRootPort2 = 0x1005;
constexpr uint32_t kOtherRoot = 0x1006;

// These ids read the members "link", "port" and "width" of kTree: 0x2A on the upstream port, 5 on
// the first downstream port, 4 on the upstream port. The width can be read only while the bridge
// is open.
constexpr uint32_t kLinkAttribute = 0x20000000;
constexpr uint32_t kPortAttribute = 0x20000300;
constexpr uint32_t kWidthAttribute = 0x20000b00;

// kTree holds only the "pci" member; this adds the braces and, if there are any, the faults.
// Several faults are passed as one text, joined by commas.
std::string tree(const std::string& faults = "")
{
   std::string text = std::string("{") + kTree;
   if (!faults.empty())
      text += ",\n  \"faults\": [" + faults + "]";
   return text + "\n}";
}

// `more` is pasted in as JSON members, for example "call": 2, "status": -313002. It must not be
// empty, or the object would end in a comma.
std::string fault(const std::string& entry, const std::string& more)
{
   return "{ \"entry\": \"" + entry + "\", " + more + " }";
}

std::string describe(const zqerr::Exception& e)
{
   return std::to_string(e.code()) + " " + e.what();
}

// The complete description text of a raised failure. It is compared as a whole, so the order of
// the members and the spacing count too.
std::string expectedDescription(int line)
{
   return "{\"error_constant\":\"l_MacroStatus\",\"file\":\"cPciBrdWrapper_ex\",\"line\":" +
          std::to_string(line) + ",\"component\":\"zqkvxpxi\"}";
}

// Runs `run` and checks that it raised `code` at `line`.
void expectRaised(const std::function<void()>& run, int32_t code, int line)
{
   // ADD_FAILURE records the failure without throwing, so the handler below does not see it. An
   // exception of another type passes through and fails the test in GoogleTest.
   try
   {
      run();
      ADD_FAILURE() << "nothing raised, expected " << code << " at line " << line;
   }
   catch (const zqerr::Exception& e)
   {
      EXPECT_EQ(e.code(), code) << describe(e);
      EXPECT_EQ(std::string(e.what()), expectedDescription(line));
   }
}

// Binds the shared fixture to the bridge driver and makes sure that no planned memory failure
// outlives a test.
class PciBrdWrapper : public zqtest::tSimTest
{
protected:
   void TearDown() override
   {
      // The planned memory failure is not tied to a test object. Switching it off here also covers
      // a test that ended early, and it comes first so that the base's clean-up runs without it.
      nZQAPAL000::tMemory::failAfter(-1);
      zqtest::tSimTest::TearDown();
   }

   // The qualified name is needed because this overload hides the base's method. The destructor
   // closes the session and unloads the driver, so check only after the wrapper is gone.
   void expectBalanced(size_t loads = 1) const { tSimTest::expectBalanced("zqpcibrd", loads); }
};

// One operation of the wrapper, run on a wrapper with an open session.
struct tOperation
{
   const char* name;
   // The driver's export behind the operation, used to aim a fault at it.
   const char* entry;
   int line;       // the raise line (of the size query, for lists)
   int fetchLine;  // lists: the raise line of the fetch; 0 otherwise
   bool lookup;    // "not found" gives 0xFFFFFFFF instead of raising
   // Only the lookups write `out`. The other operations ignore it, so a value set beforehand must
   // come back unchanged from them.
   std::function<void(cPciBrdWrapper_ex&, uint32_t& out)> run;
};

// The table drives both the test without a library and the one with driver failures. The
// operations rely on the bridges of kTree, and a new one needs its raise line here.
std::vector<tOperation> operations()
{
   // Static because the lambdas are returned and run after this function has ended; locals would
   // be gone by then. The values written here are not checked.
   static uint8_t bus, device, function;
   static uint16_t ids[4];
   static uint32_t value;
   return {
      {"FindBridgesByPciIds", "ZqPciBrd_FindBridgesByPciIds", 134, 128, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) {
          // 0xFFFF matches any id, so the query covers all six bridges and goes on to the fetch.
          std::vector<uint32_t> v;
          w.FindBridgesByPciIds(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, v);
       }},
      {"FindBridgeByAddress", "ZqPciBrd_FindBridgeByAddress", 156, 0, true,
       [](cPciBrdWrapper_ex& w, uint32_t& out) { w.FindBridgeByAddress(2, 1, 0, out); }},
      {"FindBridgeBySlotPath", "ZqPciBrd_FindBridgeBySlotPath", 178, 0, true,
       [](cPciBrdWrapper_ex& w, uint32_t& out) {
          // The text names bridge 2:01.0, innermost node first, each node being device * 8 +
          // function: 08 is device 1, 00 is device 0 and E0 is device 28 (28 * 8 = 224), all with
          // function 0.
          cSlotPath path;
          tStatusRecord status;
          path.fromText("MR00:08,00,E0", status);
          w.FindBridgeBySlotPath(path, out);
       }},
      {"FindParentBridgeForBus", "ZqPciBrd_FindParentBridgeForBus", 200, 0, true,
       [](cPciBrdWrapper_ex& w, uint32_t& out) { w.FindParentBridgeForBus(3, out); }},
      {"GetBridgeParent", "ZqPciBrd_GetBridgeParent", 222, 0, true,
       [](cPciBrdWrapper_ex& w, uint32_t& out) { w.GetBridgeParent(kDown1, out); }},
      {"GetBridgeChildren", "ZqPciBrd_GetBridgeChildren", 264, 258, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) {
          std::vector<uint32_t> v;
          w.GetBridgeChildren(kUpstream, v);
       }},
      {"GetBusChildren", "ZqPciBrd_GetBusChildren", 302, 296, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) {
          std::vector<uint32_t> v;
          w.GetBusChildren(0, v);
       }},
      {"GetRootBuses", "ZqPciBrd_GetRootBuses", 337, 331, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) {
          std::vector<uint8_t> v;
          w.GetRootBuses(v);
       }},
      {"GetBridgeAddress", "ZqPciBrd_GetBridgeAddress", 356, 0, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) { w.GetBridgeAddress(kDown1, &bus, &device, &function); }},
      {"GetBridgeSlotPath", "ZqPciBrd_GetBridgeSlotPath", 370, 0, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) {
          cSlotPath path;
          w.GetBridgeSlotPath(kDown1, path);
       }},
      {"GetBridgeIds", "ZqPciBrd_GetBridgeIds", 390, 0, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) { w.GetBridgeIds(kRootPort, &ids[0], &ids[1], &ids[2], &ids[3]); }},
      {"SetAttributeU32", "ZqPciBrd_SetAttributeU32", 406, 0, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) { w.SetAttributeU32(kDown1, 0x20000400, 7); }},
      {"GetAttributeU32", "ZqPciBrd_GetAttributeU32", 422, 0, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) { w.GetAttributeU32(kDown1, kPortAttribute, &value); }},
      {"OpenBridge", "ZqPciBrd_OpenBridge", 434, 0, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) {
          // Closed again at once so that the log balances. If the open raises, the close is
          // skipped and there is nothing to close.
          w.OpenBridge(kDown1);
          w.CloseBridge(kDown1);
       }},
      {"EepromUpdate", "ZqPciBrd_EepromUpdate", 468, 0, false,
       [](cPciBrdWrapper_ex& w, uint32_t&) { w.EepromUpdate(kDown1, 1, 2, 3, 4, 5, nullptr); }},
   };
}

TEST_F(PciBrdWrapper, AMissingLibraryLeavesMinus52005AndEveryOperationRaisesNotLoaded)
{
   system(tree());
   {
      // The constructor reports a failed load in the status and does not raise; the failures of
      // the operations come as exceptions.
      tStatus status;
      cPciBrdWrapper_ex wrapper("zqpcibrd-absent.dll", status);
      EXPECT_EQ(status.code, zqapalerr_invalidParameter);
      EXPECT_NE(std::string(status.descriptionText()).find("\"path\":\"zqpcibrd-absent.dll\""),
                std::string::npos)
         << status.descriptionText();
      EXPECT_FALSE(wrapper.getDynLib().isLoaded());
      EXPECT_FALSE(wrapper.IsSessionOpen());
      EXPECT_EQ(wrapper.getSessionId(), kNoSession);

      // Opening the session fails for lack of the entry point, so the operations below run without
      // a session and still report the missing library with their own lines.
      expectRaised([&] { wrapper.OpenSession(0); }, kPciBrdErrNotLoaded, 72);
      EXPECT_FALSE(wrapper.IsSessionOpen());
      for (const tOperation& op : operations())
      {
         SCOPED_TRACE(op.name);
         // A value that is neither a bridge of kTree nor kNoBridge. Finding it unchanged shows
         // that a lookup writes nothing when it raises, and so cannot be mistaken for "not found".
         uint32_t out = 0x1234;
         expectRaised([&] { op.run(wrapper, out); }, kPciBrdErrNotLoaded, op.line);
         EXPECT_EQ(out, 0x1234u);
      }
      // closing has nothing to call and reports nothing
      EXPECT_EQ(wrapper.CloseBridge(kDown1), 0);
      wrapper.CloseSession();
      {
         // The guard closes its bridge at the end of this block. With no library loaded the
         // destructor must get through without raising.
         cOpenBridgeGuard guard(wrapper, kDown1);
      }
   }
   EXPECT_EQ(logText(), "");
}

TEST_F(PciBrdWrapper, AFailedStatusLoadsNothing)
{
   system(tree());
   tStatus status;
   // Set before the constructor runs, which must then leave both the status and the library alone.
   status.code = -1;
   {
      cPciBrdWrapper_ex wrapper(status);
      EXPECT_FALSE(wrapper.getDynLib().isLoaded());
      EXPECT_EQ(status.code, -1);
   }
   EXPECT_EQ(logText(), "");
}

// The entry points are resolved in a fixed order that stops at the first missing name. Here
// GetRootBuses comes before the gap and still works, while OpenBridge and CloseBridge come after
// it and stay unresolved.
TEST_F(PciBrdWrapper, AMissingEntryPointFailsTheLoadAndLeavesTheLaterOnesUnresolved)
{
   system(tree());
   {
      tStatus status;
      cPciBrdWrapper_ex wrapper(variant("pcibrd-no-GetAttributeU32", "zqpcibrd.dll").c_str(),
                                status);
      EXPECT_EQ(status.code, zqapalerr_invalidParameter);
      const std::string description = status.descriptionText();
      EXPECT_NE(description.find("\"zqdynlib_symbol\":\"ZqPciBrd_GetAttributeU32\""),
                std::string::npos)
         << description;

      // the names before the missing one were resolved, the later ones not
      wrapper.OpenSession(0);
      // A failed load does not make the wrapper unusable: the creator has to look at the status,
      // since the resolved operations still answer.
      EXPECT_TRUE(wrapper.IsSessionOpen());
      uint32_t value = 0;
      expectRaised([&] { wrapper.GetAttributeU32(kDown1, kPortAttribute, &value); },
                   kPciBrdErrNotLoaded, 422);
      expectRaised([&] { wrapper.OpenBridge(kDown1); }, kPciBrdErrNotLoaded, 434);
      // An unresolved CloseBridge gives 0 instead of raising, as clean-up code calls it.
      EXPECT_EQ(wrapper.CloseBridge(kDown1), 0);
      std::vector<uint8_t> buses;
      wrapper.GetRootBuses(buses);
      EXPECT_EQ(buses, (std::vector<uint8_t>{0, 0x40}));
   }
   // the session is still closed by the destructor before the unload
   expectBalanced();
   EXPECT_EQ(accounts().callsOf("ZqPciBrd_OpenBridge"), 0u);
   EXPECT_EQ(accounts().callsOf("ZqPciBrd_CloseBridge"), 0u);

   clearLog();
   {
      tStatus status;
      // EepromUpdate is resolved after GetAttributeU32, so this gap leaves the attribute read
      // working and takes away just the update.
      cPciBrdWrapper_ex wrapper(variant("pcibrd-no-EepromUpdate", "zqpcibrd.dll").c_str(), status);
      EXPECT_EQ(status.code, zqapalerr_invalidParameter);
      wrapper.OpenSession(0);
      uint32_t value = 0;
      wrapper.GetAttributeU32(kDown1, kPortAttribute, &value);
      EXPECT_EQ(value, 5u);
      expectRaised([&] { wrapper.EepromUpdate(kDown1, 1, 2, 3, 4, 5, nullptr); },
                   kPciBrdErrNotLoaded, 468);
   }
   expectBalanced();
}

TEST_F(PciBrdWrapper, SessionIsOpenedClosedAndReplaced)
{
   system(tree());
   {
      tStatus status;
      cPciBrdWrapper_ex wrapper(status);
      ASSERT_EQ(status.code, 0) << status.descriptionText();
      EXPECT_TRUE(wrapper.getDynLib().isLoaded());
      EXPECT_FALSE(wrapper.IsSessionOpen());
      EXPECT_EQ(wrapper.getSessionId(), kNoSession);

      wrapper.OpenSession(0);
      EXPECT_TRUE(wrapper.IsSessionOpen());
      // Kept because the second open replaces the id, and the log line of the first close can only
      // be found with it.
      const uint32_t first = wrapper.getSessionId();
      EXPECT_NE(first, kNoSession);

      // a second open closes the first session before it opens the next
      wrapper.OpenSession(0);
      EXPECT_TRUE(wrapper.IsSessionOpen());
      EXPECT_NE(wrapper.getSessionId(), first);
      char closeFirst[64];
      std::snprintf(closeFirst, sizeof closeFirst, "zqpcibrd session.close 0x%x", first);
      EXPECT_EQ(logged(closeFirst), 1u);
      // Compares positions in the log: the close of the first session has to stand before the open
      // of the second. The lambda formats the new id in hex, as the log writes it.
      EXPECT_LT(firstLine(closeFirst), firstLine("zqpcibrd session.open 0x" +
                                                  [&] {
                                                     char t[16];
                                                     std::snprintf(t, sizeof t, "%x", wrapper.getSessionId());
                                                     return std::string(t);
                                                  }()));

      wrapper.CloseSession();
      EXPECT_FALSE(wrapper.IsSessionOpen());
      EXPECT_EQ(wrapper.getSessionId(), kNoSession);

      // the destructor closes a session left open
      wrapper.OpenSession(0);
   }
   expectBalanced();
   nZqSim_1_0::tSimAccounts a = accounts();
   // The three sessions end in three ways: the first is closed by the second open, the second by
   // CloseSession, and the third by the destructor.
   EXPECT_EQ(a.count("zqpcibrd session.open"), 3u);
   EXPECT_EQ(a.count("zqpcibrd session.close"), 3u);
   EXPECT_EQ(a.callsOf("ZqPciBrd_CloseSession"), 3u);
   EXPECT_LT(firstLine("zqpcibrd session.close"), firstLine("zqpcibrd unload"));
   EXPECT_EQ(logged("zqpcibrd session.left-open"), 0u);
}

TEST_F(PciBrdWrapper, AFailedOpenSessionRaisesAndLeavesNoSession)
{
   // Also when the driver wrote an id with its failure: that id is not the
   // wrapper's, and it never closes it.
   for (bool after : {false, true})
   {
      SCOPED_TRACE(after ? "an id written with the failure" : "nothing written");
      clearLog();
      // With "after" the driver opens a session and writes its id, then returns the failure;
      // without it nothing is opened.
      system(tree(fault("ZqPciBrd_OpenSession", after ? "\"status\": -313009, \"after\": true" : "\"status\": -313009")));
      {
         tStatus status;
         cPciBrdWrapper_ex wrapper(status);
         expectRaised([&] { wrapper.OpenSession(0); }, -313009, 72);
         EXPECT_FALSE(wrapper.IsSessionOpen());
         EXPECT_EQ(wrapper.getSessionId(), kNoSession);
      }
      const nZqSim_1_0::tSimAccounts a = accounts();
      EXPECT_EQ(a.count("zqpcibrd session.open"), after ? 1u : 0u);
      // The wrapper takes over an id only from a successful open, so there is nothing for its
      // destructor to close.
      EXPECT_EQ(a.callsOf("ZqPciBrd_CloseSession"), 0u);
      // With "after" the driver's session stays open in its log, so the balance can be checked
      // only for the plain failure.
      if (!after)
         expectBalanced();
   }
}

TEST_F(PciBrdWrapper, LookupsFindBridgesOrReportNone)
{
   system(tree());
   {
      tStatus status;
      cPciBrdWrapper_ex wrapper(status);
      wrapper.OpenSession(0);

      auto byPath = [&](const char* text) {
         cSlotPath path;
         tStatusRecord s;
         path.fromText(text, s);
         // Starts from a value that no lookup returns, so a lookup that writes nothing cannot pass
         // for one that found no bridge.
         uint32_t bridge = 0x1234;
         wrapper.FindBridgeBySlotPath(path, bridge);
         return bridge;
      };
      auto byAddress = [&](uint8_t b, uint8_t d, uint8_t f) {
         uint32_t bridge = 0x1234;
         wrapper.FindBridgeByAddress(b, d, f, bridge);
         return bridge;
      };
      // Looks for the bridge whose secondary bus is the given one: bus 2 lies behind the upstream
      // port, while root bus 0 has no bridge above it.
      auto parentForBus = [&](uint8_t b) {
         uint32_t bridge = 0x1234;
         wrapper.FindParentBridgeForBus(b, bridge);
         return bridge;
      };
      auto parentOf = [&](uint32_t b) {
         uint32_t bridge = 0x1234;
         wrapper.GetBridgeParent(b, bridge);
         return bridge;
      };
      struct tCase
      {
         const char* name;
         uint32_t got;
         uint32_t expected;
      };
      // The lookups run while this table is built, so a raise would end the test before the first
      // comparison. "MR01:10" is device 2 on the second root (2 * 8 = 0x10); "MR00:18,00,E0" asks
      // for device 3 below the upstream port, where kTree has only devices 1 and 2.
      const tCase cases[] = {
         {"path of a downstream port", byPath("MR00:08,00,E0"), kDown1},
         {"path on the second root", byPath("MR01:10"), kOtherRoot},
         {"path with no bridge", byPath("MR00:18,00,E0"), kNoBridge},
         {"empty path", byPath("MR00:"), kNoBridge},
         {"address of a downstream port", byAddress(2, 2, 0), kDown2},
         {"address of a root port", byAddress(0, 28, 1), kRootPort2},
         {"address with no bridge", byAddress(9, 0, 0), kNoBridge},
         {"bridge to bus 2", parentForBus(2), kUpstream},
         {"bridge to bus 0x41", parentForBus(0x41), kOtherRoot},
         {"bus that the driver does not know", parentForBus(0x99), kNoBridge},
         {"root bus", parentForBus(0), kNoBridge},
         {"parent of a downstream port", parentOf(kDown2), kUpstream},
         {"parent of a root port", parentOf(kRootPort), kNoBridge},
      };
      for (const tCase& c : cases)
         EXPECT_EQ(c.got, c.expected) << c.name;
   }
   expectBalanced();
}

TEST_F(PciBrdWrapper, ReadsAddressesIdsAttributesAndSlotPaths)
{
   system(tree());
   {
      tStatus status;
      cPciBrdWrapper_ex wrapper(status);
      wrapper.OpenSession(0);

      // Filled with 0xFF because the expected bus is 0, which an untouched zero could not be told
      // from.
      uint8_t bus = 0xFF, device = 0xFF, function = 0xFF;
      wrapper.GetBridgeAddress(kRootPort2, &bus, &device, &function);
      EXPECT_EQ(bus, 0);
      EXPECT_EQ(device, 28);
      EXPECT_EQ(function, 1);
      bus = 0;
      // The outputs are optional: a null pointer leaves out the part that the caller does not
      // need.
      wrapper.GetBridgeAddress(kDown2, &bus, nullptr, nullptr);
      EXPECT_EQ(bus, 2);

      // Starts with ones so that the zero expected in the last id must have been written.
      uint16_t ids[4] = {1, 1, 1, 1};
      wrapper.GetBridgeIds(kRootPort, &ids[0], &ids[1], &ids[2], &ids[3]);
      EXPECT_EQ(ids[0], 0x8086);
      EXPECT_EQ(ids[1], 0x1234);
      EXPECT_EQ(ids[3], 0);

      uint32_t value = 0;
      wrapper.GetAttributeU32(kUpstream, kLinkAttribute, &value);
      EXPECT_EQ(value, 0x2Au);
      wrapper.SetAttributeU32(kDown1, 0x20000400, 77);
      // Reads back the value just set, which shows that both calls reach the same attribute of the
      // same bridge.
      wrapper.GetAttributeU32(kDown1, 0x20000400, &value);
      EXPECT_EQ(value, 77u);
      wrapper.EepromUpdate(kDown1, 1, 2, 3, 4, 5, nullptr);
      EXPECT_EQ(logged("zqpcibrd eeprom.update"), 1u);

      cSlotPath path;
      wrapper.GetBridgeSlotPath(kDown1, path);
      cSlotPath expected;
      tStatusRecord s;
      expected.fromText("MR00:08,00,E0", s);
      EXPECT_TRUE(path == expected);
      // Reuses the path that held three nodes; the count of 1 below shows that the old nodes are
      // replaced, not added to.
      wrapper.GetBridgeSlotPath(kOtherRoot, path);
      EXPECT_EQ(path.getRoot(), 1);
      EXPECT_EQ(path.getNodeCount(), 1u);
      // Device 2, function 0 gives 2 * 8 + 0 = 0x10.
      EXPECT_EQ(path.getNode(0), 0x10);

      // a driver failure is raised with the driver's code
      expectRaised([&] { wrapper.GetAttributeU32(kRootPort2, kLinkAttribute, &value); }, -313005,
                   422);
      // kNoBridge, the answer of a lookup that found nothing, is no valid handle: passing it on
      // raises the driver's failure.
      expectRaised([&] { wrapper.GetBridgeAddress(kNoBridge, &bus, nullptr, nullptr); }, -313004,
                   356);
   }
   expectBalanced();
}

// Every operation raises a failing driver status with its own line; the single
// lookups turn "not found" into 0xFFFFFFFF; a warning is never raised.
TEST_F(PciBrdWrapper, EachOperationRaisesTheDriversFailureWithItsLine)
{
   // Each step gets a new wrapper and system file, so that the call numbers in the faults count
   // from the first call.
   for (const tOperation& op : operations())
   {
      SCOPED_TRACE(op.name);
      struct tStep
      {
         const char* name;
         std::string fault;
         int32_t raised;  // 0: nothing raised
         int line;
      };
      // "not found" is raised by all but the single lookups. The warning uses "after", so the
      // driver does its work and returns 9, which must pass as success.
      std::vector<tStep> steps = {
         {"failure", fault(op.entry, "\"status\": -313077"), -313077, op.line},
         {"not found", fault(op.entry, "\"status\": -313003"), op.lookup ? 0 : -313003, op.line},
         {"warning", fault(op.entry, "\"status\": 9, \"after\": true"), 0, 0},
      };
      // "call": 2 lets the size query through and hits the fetch. This shows that the two calls of
      // a list raise at different lines.
      if (op.fetchLine)
         steps.push_back({"failure of the fetch", fault(op.entry, "\"call\": 2, \"status\": -313078"),
                          -313078, op.fetchLine});
      for (const tStep& step : steps)
      {
         SCOPED_TRACE(step.name);
         clearLog();
         system(tree(step.fault));
         {
            tStatus status;
            cPciBrdWrapper_ex wrapper(status);
            ASSERT_EQ(status.code, 0);
            wrapper.OpenSession(0);
            uint32_t out = 0x1234;
            if (step.raised)
               expectRaised([&] { op.run(wrapper, out); }, step.raised, step.line);
            else
               EXPECT_NO_THROW(op.run(wrapper, out));
            // The warning step raises nothing either, but there the lookup has found its bridge,
            // so the step's name decides whether kNoBridge is expected.
            if (op.lookup && step.raised == 0 && std::string(step.name) == "not found")
            {
               EXPECT_EQ(out, kNoBridge);
            }
         }
         expectBalanced();
      }
   }
}

TEST_F(PciBrdWrapper, ListsRunTheSizeQueryProtocol)
{
   system(tree());
   {
      tStatus status;
      cPciBrdWrapper_ex wrapper(status);
      wrapper.OpenSession(0);

      // Starts longer than the result: the list is replaced and shrinks from five entries to two.
      std::vector<uint8_t> buses{9, 9, 9, 9, 9};
      wrapper.GetRootBuses(buses);
      EXPECT_EQ(buses, (std::vector<uint8_t>{0, 0x40}));

      std::vector<uint32_t> bridges{9};
      wrapper.GetBusChildren(0, bridges);
      EXPECT_EQ(bridges, (std::vector<uint32_t>{kRootPort, kRootPort2}));
      wrapper.GetBridgeChildren(kUpstream, bridges);
      EXPECT_EQ(bridges, (std::vector<uint32_t>{kDown1, kDown2}));
      // Each id must match unless it is 0xFFFF. Only the first root port has 0x8086 as its first
      // id.
      wrapper.FindBridgesByPciIds(0x8086, 0xFFFF, 0xFFFF, 0xFFFF, bridges);
      EXPECT_EQ(bridges, (std::vector<uint32_t>{kRootPort}));
      wrapper.FindBridgesByPciIds(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, bridges);
      // All the bridges of kTree under both root buses.
      EXPECT_EQ(bridges.size(), 6u);

      // an empty list succeeds at the size query: the caller's vector stays
      bridges = {7, 7};
      wrapper.GetBridgeChildren(kDown1, bridges);
      EXPECT_EQ(bridges, (std::vector<uint32_t>{7, 7}));
      wrapper.GetBusChildren(0x77, bridges);
      EXPECT_EQ(bridges, (std::vector<uint32_t>{7, 7}));
      wrapper.FindBridgesByPciIds(0x1111, 0xFFFF, 0xFFFF, 0xFFFF, bridges);
      EXPECT_EQ(bridges, (std::vector<uint32_t>{7, 7}));
   }
   expectBalanced();
}

TEST_F(PciBrdWrapper, AFailedFetchLeavesTheCallersListAlone)
{
   // Both faults hit the second call, after the size query has announced entries. The values must
   // therefore be fetched into storage of the wrapper's own and handed over only on success.
   system(tree(fault("ZqPciBrd_GetBridgeChildren", "\"call\": 2, \"status\": -313002") + "," +
               fault("ZqPciBrd_GetRootBuses", "\"call\": 2, \"status\": -313006")));
   tStatus status;
   cPciBrdWrapper_ex wrapper(status);
   wrapper.OpenSession(0);
   std::vector<uint32_t> bridges{7, 7, 7};
   // 258 is the line of the fetch; a failing size query would raise at 264.
   expectRaised([&] { wrapper.GetBridgeChildren(kUpstream, bridges); }, -313002, 258);
   EXPECT_EQ(bridges, (std::vector<uint32_t>{7, 7, 7}));
   std::vector<uint8_t> buses{7};
   expectRaised([&] { wrapper.GetRootBuses(buses); }, -313006, 331);
   EXPECT_EQ(buses, (std::vector<uint8_t>{7}));
}

TEST_F(PciBrdWrapper, AListKeepsTheCountOfTheSizeQuery)
{
   // The first two faults make the size query announce more entries than there are, 4 for 2
   // bridges and 3 for 2 buses. The third makes the fetch report 1 where the query said 2.
   system(tree(fault("ZqPciBrd_GetBusChildren", "\"call\": 1, \"count\": 4") + "," +
               fault("ZqPciBrd_GetRootBuses", "\"call\": 1, \"count\": 3") + "," +
               fault("ZqPciBrd_GetBridgeChildren", "\"call\": 2, \"count\": 1")));
   {
      tStatus status;
      cPciBrdWrapper_ex wrapper(status);
      wrapper.OpenSession(0);
      std::vector<uint32_t> bridges;
      wrapper.GetBusChildren(0, bridges);
      // The list keeps the announced length of 4, and the two entries that the driver did not fill
      // read as 0. A caller can thus meet 0 in a list.
      EXPECT_EQ(bridges, (std::vector<uint32_t>{kRootPort, kRootPort2, 0, 0}));
      std::vector<uint8_t> buses;
      wrapper.GetRootBuses(buses);
      EXPECT_EQ(buses, (std::vector<uint8_t>{0, 0x40, 0}));
      // a fetch that reports fewer than it was given room for does not shrink
      wrapper.GetBridgeChildren(kUpstream, bridges);
      EXPECT_EQ(bridges, (std::vector<uint32_t>{kDown1, kDown2}));
   }
   expectBalanced();
}

TEST_F(PciBrdWrapper, SlotPathTextsThatDoNotParseOrDoNotCome)
{
   struct tCase
   {
      const char* name;
      std::string fault;
      int32_t raised;
   };
   // With "skipOut" the size query succeeds without giving a size. The wrapper takes that as
   // nothing to fetch: it raises nothing and leaves the path alone.
   const tCase cases[] = {
      {"a node that is not hexadecimal", fault("ZqPciBrd_GetBridgeSlotPath", "\"text\": \"MR00:1C,ZZ\""),
       kZqDtErrInvalidArgument},
      {"the fetch fails", fault("ZqPciBrd_GetBridgeSlotPath", "\"call\": 2, \"status\": -313004"), -313004},
      {"the size query succeeds", fault("ZqPciBrd_GetBridgeSlotPath", "\"call\": 1, \"skipOut\": true"), 0},
      {"the size query fails", fault("ZqPciBrd_GetBridgeSlotPath", "\"call\": 1, \"status\": -313001"),
       -313001},
   };
   for (const tCase& c : cases)
   {
      SCOPED_TRACE(c.name);
      clearLog();
      system(tree(c.fault));
      {
         tStatus status;
         cPciBrdWrapper_ex wrapper(status);
         wrapper.OpenSession(0);
         cSlotPath path;
         tStatusRecord s;
         // A path that the driver does not return for this bridge, so that an unchanged path can
         // be recognized.
         path.fromText("MR03:AA", s);
         const cSlotPath before = path;
         if (c.raised)
            expectRaised([&] { wrapper.GetBridgeSlotPath(kDown1, path); }, c.raised, 370);
         else
            EXPECT_NO_THROW(wrapper.GetBridgeSlotPath(kDown1, path));
         // When the text arrives but does not parse, the content of the path is left open, so
         // callers should not use it after that failure.
         if (c.raised != kZqDtErrInvalidArgument)
         {
            EXPECT_TRUE(path == before);
         }
      }
      expectBalanced();
   }
}

TEST_F(PciBrdWrapper, APathThatCannotBecomeTextIsRaisedWithoutCallingTheDriver)
{
   system(tree());
   {
      tStatus status;
      cPciBrdWrapper_ex wrapper(status);
      wrapper.OpenSession(0);
      cSlotPath original;
      tStatusRecord s;
      original.fromText("MR00:08,00,E0", s);
      // Makes an allocation inside the copy fail. The copy constructor does not raise; the failure
      // stays in the copy until someone uses it.
      nZQAPAL000::tMemory::failAfter(1);
      cSlotPath incomplete(original);  // its own status holds -52000
      // Switched off at once, so that the lookup and the checks below have memory again.
      nZQAPAL000::tMemory::failAfter(-1);

      uint32_t bridge = 0x1234;
      expectRaised([&] { wrapper.FindBridgeBySlotPath(incomplete, bridge); },
                   zqapalerr_memoryFull, 178);
      EXPECT_EQ(bridge, 0x1234u);
      EXPECT_EQ(accounts().callsOf("ZqPciBrd_FindBridgeBySlotPath"), 0u);
   }
   expectBalanced();
}

TEST_F(PciBrdWrapper, TheGuardClosesTheBridgeAlsoWhenTheReadRaises)
{
   // Hits the second read of the width. The first read, on the upstream port, succeeds; the second
   // raises under the guard; the third gets the driver's own answer.
   system(tree(fault("ZqPciBrd_GetAttributeU32", "\"attribute\": \"0x20000b00\", \"call\": 2, \"status\": -313077")));
   {
      tStatus status;
      cPciBrdWrapper_ex wrapper(status);
      wrapper.OpenSession(0);

      uint32_t width = 0;
      {
         // The guard only closes, so the bridge is opened before the guard is made: if the open
         // raises, there is no guard and nothing is closed.
         wrapper.OpenBridge(kUpstream);
         cOpenBridgeGuard guard(wrapper, kUpstream);
         wrapper.GetAttributeU32(kUpstream, kWidthAttribute, &width);
      }
      EXPECT_EQ(width, 4u);
      EXPECT_EQ(logged("zqpcibrd bridge.close"), 1u);

      // The exception leaves the lambda through the guard's destructor, which closes the bridge;
      // the second close in the log comes from there.
      expectRaised(
         [&] {
            wrapper.OpenBridge(kDown1);
            cOpenBridgeGuard guard(wrapper, kDown1);
            wrapper.GetAttributeU32(kDown1, kWidthAttribute, &width);
         },
         -313077, 422);
      EXPECT_EQ(logged("zqpcibrd bridge.close"), 2u);

      // the width is read only while the bridge is open; closing a closed
      // bridge reports the driver's status without raising
      expectRaised([&] { wrapper.GetAttributeU32(kDown1, kWidthAttribute, &width); }, -313006, 422);
      EXPECT_EQ(wrapper.CloseBridge(kDown1), -313006);
      // opening an open bridge fails
      wrapper.OpenBridge(kDown2);
      // The refused open leaves the bridge as it was, so the single close below is enough.
      expectRaised([&] { wrapper.OpenBridge(kDown2); }, -313007, 434);
      EXPECT_EQ(wrapper.CloseBridge(kDown2), 0);
   }
   expectBalanced();
   // The upstream port and the two downstream ports were opened once each; the refused second open
   // of kDown2 does not count.
   EXPECT_EQ(accounts().count("zqpcibrd bridge.open"), 3u);
   EXPECT_EQ(accounts().count("zqpcibrd bridge.close"), 3u);
}

}  // namespace

namespace {

// A driver text without a terminating zero is read within the buffer only.
TEST(PciBrdWrapperUnterminated, ASlotPathTextWithoutTerminatorIsReadWithinItsBuffer)
{
   tStatus status;
   // Uses a driver of its own instead of the simulated one, so the test needs neither the fixture
   // nor a system file.
   cPciBrdWrapper_ex wrapper("zqpcibrd-unterminated.dll", status);
   ASSERT_EQ(status.code, 0) << status.descriptionText();
   wrapper.OpenSession(0);
   cSlotPath path;
   wrapper.GetBridgeSlotPath(1, path);
   // Exactly two nodes: reading on past the end of the buffer could add nodes or make the text
   // fail to parse.
   EXPECT_EQ(path.getNodeCount(), 2u);
   EXPECT_EQ(path.getNode(0), 0xE0);
   EXPECT_EQ(path.getNode(1), 0x08);
}

}  // namespace
