// The simulated PCI bridge driver through its own entry points, as the plug-in
// calls them: sessions, the size-query protocol, single lookups, slot paths,
// bridge attributes, open bridges, faults and the event log.
#include "SimTestSupport.h"

using namespace simtest;

namespace
{

typedef int32_t (*OpenSession_t)(uint32_t, uint32_t*);
typedef int32_t (*CloseSession_t)(uint32_t);
typedef int32_t (*FindBridgesByPciIds_t)(uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t*, uint32_t*);
typedef int32_t (*FindBridgeByAddress_t)(uint32_t, uint8_t, uint8_t, uint8_t, uint32_t*);
typedef int32_t (*FindBridgeBySlotPath_t)(uint32_t, const char*, uint32_t*);
typedef int32_t (*FindParentBridgeForBus_t)(uint32_t, uint8_t, uint32_t*);
typedef int32_t (*GetBridgeParent_t)(uint32_t, uint32_t, uint32_t*);
// In the list calls the last pointer works both ways: it brings in the room in the buffer, in
// elements, and takes out the number of elements there are.
typedef int32_t (*GetBridgeList_t)(uint32_t, uint32_t, uint32_t*, uint32_t*);
typedef int32_t (*GetBusChildren_t)(uint32_t, uint8_t, uint32_t*, uint32_t*);
typedef int32_t (*GetRootBuses_t)(uint32_t, uint8_t*, uint32_t*);
typedef int32_t (*GetBridgeAddress_t)(uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*);
typedef int32_t (*GetBridgeSlotPath_t)(uint32_t, uint32_t, char*, uint32_t*);
typedef int32_t (*GetBridgeIds_t)(uint32_t, uint32_t, uint16_t*, uint16_t*, uint16_t*, uint16_t*);
typedef int32_t (*SetAttributeU32_t)(uint32_t, uint32_t, uint32_t, uint32_t);
typedef int32_t (*GetAttributeU32_t)(uint32_t, uint32_t, uint32_t, uint32_t*);
// Opening and closing a bridge have the same shape, so both share this type.
typedef int32_t (*Bridge_t)(uint32_t, uint32_t);
typedef int32_t (*EepromUpdate_t)(uint32_t, uint32_t, uint16_t, uint16_t, uint32_t, uint32_t, uint32_t, void*);

// The size query treats this status as its normal first answer: the needed size has been stored
// and nothing was copied.
constexpr int32_t kBufferTooSmall = -313002;
constexpr int32_t kNotFound = -313003;
constexpr uint32_t kLink = 0x20000000, kPort = 0x20000300, kWidth = 0x20000b00;

// A host link card below a root port, a chassis link module behind it with two
// downstream ports, one more bridge with a given bus number, and a second root.
// Bus numbers are assigned depth first: rp 0:1C.0 -> 1, hostUp 1:0.0 -> 2,
// hostDown 2:0.0 -> 3, modUp 3:0.0 -> 4, d0 4:0.0 -> 5, d1 4:1.0 -> 6,
// other 0:1.1 -> 40, and on root bus 128 the bridge 128:2.0 -> 129.
const char* const kTree = R"({
  "pci": [
    { "bridges": [
        { "name": "rp", "device": 28, "link": 1, "bridges": [
          { "name": "hostUp", "device": 0, "width": 4, "ids": ["0x1D0F", "0x4410", 0, 0], "bridges": [
            { "name": "hostDown", "device": 0, "port": 7, "width": 4, "ids": ["0x1D0F", "0x4411", 1, 2], "bridges": [
              { "name": "modUp", "device": 0, "link": "0xFFFFFFFF", "width": 4, "ids": ["0x1D0F", "0x4410", 3, 4], "bridges": [
                { "name": "d0", "device": 0, "port": 10, "width": 4 },
                { "name": "d1", "device": 1, "port": 11, "width": 8, "attributes": { "0x20000400": 99 } }
              ] }
            ] }
          ] }
        ] },
        { "name": "other", "device": 1, "function": 1, "secondary": 40 }
      ] },
    { "bus": 128, "bridges": [ { "device": 2 } ] }
  ]
})";

// Ids count up from 0x1001 in the order the bridges appear in the text, a whole subtree before the
// next sibling. That is why other, the second bridge on bus 0, is 0x1007 and comes after d1. A
// bridge inserted into kTree shifts each id behind it, so this list has to change with it.
enum : uint32_t
{
   rp = 0x1001,
   hostUp,
   hostDown,
   modUp,
   d0,
   d1,
   other,
   secondRoot
};

class PciBridgeDriver : public tSimTest
{
protected:
   // The tree is written after the base set-up and before a library is loaded; a test that needs
   // another system overwrites it through open() or system().
   void SetUp() override
   {
      tSimTest::SetUp();
      system(kTree);
   }

   // Loads the driver and opens a session.
   void open(const std::string& json = std::string())
   {
      // An empty argument keeps the tree from SetUp. The text has to be in place before the
      // session opens, since a bad system is reported by that call.
      if (!json.empty()) system(json);
      lib.reset(new tLibrary(library("zqpcibrd.dll")));
      ASSERT_TRUE(lib->loaded());
      // A failed ASSERT returns from open() alone, so the test body would go on with the session
      // value it had before.
      ASSERT_EQ(0, lib->get<OpenSession_t>("ZqPciBrd_OpenSession")(0, &session));
   }

   template <typename F>
   F fn(const char* name) { return lib->get<F>(name); }

   // Goes through the size query as a caller would: the first call with no buffer yields the size,
   // the second fills a buffer of just that size and must report the same number. For rp,
   // "MR00:E0" takes 8 bytes with its terminating zero.
   std::string slotPath(uint32_t bridge)
   {
      auto get = fn<GetBridgeSlotPath_t>("ZqPciBrd_GetBridgeSlotPath");
      uint32_t size = 0;
      EXPECT_EQ(kBufferTooSmall, get(session, bridge, nullptr, &size));
      // Filled with 'x' so that the terminating zero must come from the driver and not from a
      // buffer that was zero to begin with.
      std::vector<char> text(size, 'x');
      EXPECT_EQ(0, get(session, bridge, text.data(), &size));
      EXPECT_EQ(text.size(), size);
      return std::string(text.data());
   }

   // The output starts as 0xDEADBEEF, so a result with that value means nothing was written. Calls
   // that expect a failure usually ignore the result.
   uint32_t attribute(uint32_t bridge, uint32_t id, int32_t expected = 0)
   {
      uint32_t value = 0xDEADBEEF;
      EXPECT_EQ(expected, fn<GetAttributeU32_t>("ZqPciBrd_GetAttributeU32")(session, bridge, id, &value))
         << std::hex << bridge << " " << id;
      return value;
   }

   // Unloads the driver when the fixture is destroyed, unless the test has already done so through
   // unload().
   std::unique_ptr<tLibrary> lib;
   // Holds the handle from open(); the start value keeps a test that skips open() from using 0 by
   // accident.
   uint32_t session = 0xFFFFFFFF;
};

TEST_F(PciBridgeDriver, ListsFollowTheSizeQueryProtocol)
{
   open();
   auto roots = fn<GetRootBuses_t>("ZqPciBrd_GetRootBuses");
   uint32_t count = 0;
   EXPECT_EQ(kBufferTooSmall, roots(session, nullptr, &count));
   EXPECT_EQ(2u, count);
   uint8_t buses[4] = {0xEE, 0xEE, 0xEE, 0xEE};
   // Room for one while there are two root buses: the call must fail, raise count to 2 and leave
   // the buffer as it was.
   count = 1;
   EXPECT_EQ(kBufferTooSmall, roots(session, buses, &count));
   EXPECT_EQ(2u, count);
   EXPECT_EQ(0xEE, buses[0]) << "a buffer that is too small is not written";
   // More room than needed succeeds, and count drops from 4 to the 2 elements really written.
   count = 4;
   EXPECT_EQ(0, roots(session, buses, &count));
   EXPECT_EQ(2u, count);
   EXPECT_EQ(0, buses[0]);
   EXPECT_EQ(128, buses[1]);

   auto bus = fn<GetBusChildren_t>("ZqPciBrd_GetBusChildren");
   uint32_t ids[4] = {};
   count = 4;
   // Just the bridges sitting directly on bus 0 are listed; those deeper in the tree and the one
   // on root bus 128 are not.
   EXPECT_EQ(0, bus(session, 0, ids, &count));
   ASSERT_EQ(2u, count);
   EXPECT_EQ(rp, ids[0]);
   EXPECT_EQ(other, ids[1]);
   count = 0;
   EXPECT_EQ(0, bus(session, 77, nullptr, &count)) << "an empty list needs no buffer";
   EXPECT_EQ(0u, count);

   auto children = fn<GetBridgeList_t>("ZqPciBrd_GetBridgeChildren");
   count = 0;
   EXPECT_EQ(kBufferTooSmall, children(session, modUp, nullptr, &count));
   ASSERT_EQ(2u, count);
   // count still holds the 2 from the size query and now serves as the room in the buffer, which
   // is the way a caller chains the two calls.
   EXPECT_EQ(0, children(session, modUp, ids, &count));
   EXPECT_EQ(d0, ids[0]);
   EXPECT_EQ(d1, ids[1]);
   // An unknown bridge is an error of its own and not an empty list, as the bus without bridges
   // was above.
   EXPECT_EQ(-313004, children(session, 0xFFFFFFFF, nullptr, &count));

   auto byIds = fn<FindBridgesByPciIds_t>("ZqPciBrd_FindBridgesByPciIds");
   count = 4;
   // 0xFFFF matches any value in the last two ids: hostUp has 0 and 0 there, modUp 3 and 4, and
   // both are found. The search below gives 1 and 2 exactly and finds hostDown alone.
   EXPECT_EQ(0, byIds(session, 0x1D0F, 0x4410, 0xFFFF, 0xFFFF, ids, &count));
   ASSERT_EQ(2u, count);
   EXPECT_EQ(hostUp, ids[0]);
   EXPECT_EQ(modUp, ids[1]);
   count = 4;
   EXPECT_EQ(0, byIds(session, 0x1D0F, 0x4411, 1, 2, ids, &count));
   ASSERT_EQ(1u, count);
   EXPECT_EQ(hostDown, ids[0]);
}

TEST_F(PciBridgeDriver, BusNumbersAreAssignedDepthFirst)
{
   open();
   auto address = fn<GetBridgeAddress_t>("ZqPciBrd_GetBridgeAddress");
   auto parentForBus = fn<FindParentBridgeForBus_t>("ZqPciBrd_FindParentBridgeForBus");
   // Each row holds the bridge's own address and the bus behind it. The row for d1 reads 4:1.0
   // with bus 6, since d0, its sibling in front, has already taken bus 5.
   struct
   {
      uint32_t bridge;
      uint8_t bus, device, function, secondary;
   } const cases[] = {
      {rp, 0, 28, 0, 1},    {hostUp, 1, 0, 0, 2}, {hostDown, 2, 0, 0, 3},     {modUp, 3, 0, 0, 4},
      {d0, 4, 0, 0, 5},     {d1, 4, 1, 0, 6},     {other, 0, 1, 1, 40}, {secondRoot, 128, 2, 0, 129},
   };
   for (const auto& c : cases)
   {
      uint8_t b = 0xEE, d = 0xEE, f = 0xEE;
      EXPECT_EQ(0, address(session, c.bridge, &b, &d, &f));
      EXPECT_EQ(c.bus, b) << std::hex << c.bridge;
      EXPECT_EQ(c.device, d) << std::hex << c.bridge;
      EXPECT_EQ(c.function, f) << std::hex << c.bridge;
      uint32_t found = 0;
      // The reverse lookup: asking for the bridge above the bus behind a bridge must lead back to
      // that same bridge, also for the fixed number 40 and for 129 below the second root.
      EXPECT_EQ(0, parentForBus(session, c.secondary, &found));
      EXPECT_EQ(c.bridge, found) << "bus " << int(c.secondary);
   }
   uint8_t b = 0xEE;
   EXPECT_EQ(0, address(session, d1, &b, nullptr, nullptr)) << "device and function may be null";
   EXPECT_EQ(4, b);
}

TEST_F(PciBridgeDriver, SingleLookupsReportNotFound)
{
   open();
   // An unusual start value, checked after the six failing lookups, proves that none of them
   // touched the output.
   uint32_t found = 0x12345678;
   EXPECT_EQ(kNotFound, fn<FindParentBridgeForBus_t>("ZqPciBrd_FindParentBridgeForBus")(session, 0, &found))
      << "a root bus has no bridge above it";
   EXPECT_EQ(kNotFound, fn<FindParentBridgeForBus_t>("ZqPciBrd_FindParentBridgeForBus")(session, 200, &found));
   // Bus 4 exists and has devices 0 and 1, so device 2 is a well-formed address with nothing
   // there.
   EXPECT_EQ(kNotFound, fn<FindBridgeByAddress_t>("ZqPciBrd_FindBridgeByAddress")(session, 4, 2, 0, &found));
   EXPECT_EQ(kNotFound, fn<GetBridgeParent_t>("ZqPciBrd_GetBridgeParent")(session, rp, &found));
   EXPECT_EQ(kNotFound, fn<FindBridgeBySlotPath_t>("ZqPciBrd_FindBridgeBySlotPath")(session, "MR00:07", &found));
   // An empty path counts as one that matches nothing, not as a malformed text, which has a
   // different status.
   EXPECT_EQ(kNotFound, fn<FindBridgeBySlotPath_t>("ZqPciBrd_FindBridgeBySlotPath")(session, "", &found));
   EXPECT_EQ(0x12345678u, found) << "nothing found writes nothing";

   EXPECT_EQ(0, fn<FindBridgeByAddress_t>("ZqPciBrd_FindBridgeByAddress")(session, 4, 1, 0, &found));
   EXPECT_EQ(d1, found);
   EXPECT_EQ(0, fn<GetBridgeParent_t>("ZqPciBrd_GetBridgeParent")(session, hostDown, &found));
   EXPECT_EQ(hostUp, found);
   // Contrast with rp above: rp is a known bridge that has no parent, while this id is no bridge
   // at all, and the two cases get different codes.
   EXPECT_EQ(-313004, fn<GetBridgeParent_t>("ZqPciBrd_GetBridgeParent")(session, 0xFFFFFFFF, &found))
      << "the id of no bridge is refused";
}

TEST_F(PciBridgeDriver, SlotPathsFollowTheTree)
{
   open();
   // Each byte is device * 8 + function in hex, from the bridge itself up to the root port. Device
   // 28 gives 28 * 8 = 224 = E0, and other at 1.1 gives 8 + 1 = 09. The number after MR is the
   // root, counted from 0 here, not the bus number 128.
   EXPECT_EQ("MR00:E0", slotPath(rp));
   EXPECT_EQ("MR00:00,00,00,E0", slotPath(modUp));
   EXPECT_EQ("MR00:08,00,00,00,E0", slotPath(d1));
   EXPECT_EQ("MR00:09", slotPath(other));
   EXPECT_EQ("MR01:10", slotPath(secondRoot));

   auto get = fn<GetBridgeSlotPath_t>("ZqPciBrd_GetBridgeSlotPath");
   char small[8] = "unset";
   uint32_t size = sizeof small;
   EXPECT_EQ(kBufferTooSmall, get(session, d1, small, &size));
   // Five characters of "MR00:", five two-digit bytes and four commas make 19; the zero makes 20.
   // The 8 bytes offered are too few, so the buffer keeps its text.
   EXPECT_EQ(20u, size) << "the size counts the terminating zero";
   EXPECT_STREQ("unset", small);

   auto find = fn<FindBridgeBySlotPath_t>("ZqPciBrd_FindBridgeBySlotPath");
   // The search is looser than the output format: lower-case digits, a trailing comma and a path
   // without the MR prefix all lead to the same bridge.
   struct
   {
      const char* text;
      uint32_t bridge;
   } const cases[] = {
      {"MR00:08,00,00,00,E0", d1}, {"MR00:08,00,00,00,e0,", d1}, {"08,00,00,00,E0", d1},
      {"MR00:E0", rp},             {"MR01:10", secondRoot},
   };
   for (const auto& c : cases)
   {
      uint32_t found = 0;
      EXPECT_EQ(0, find(session, c.text, &found)) << c.text;
      EXPECT_EQ(c.bridge, found) << c.text;
   }
   uint32_t found = 0;
   // ZZ is not a hex byte, so the whole text is rejected as malformed instead of being reported as
   // not found.
   EXPECT_EQ(-313010, find(session, "MR00:1C,ZZ", &found)) << "a text that is no slot path is refused";
}

TEST_F(PciBridgeDriver, AttributesAndTheLinkWidthOfAnOpenBridge)
{
   open();
   // Here 0xFFFFFFFF is a real value from the tree, delivered with status 0, so a caller cannot
   // treat it as a sign of failure.
   EXPECT_EQ(0xFFFFFFFFu, attribute(modUp, kLink));
   EXPECT_EQ(1u, attribute(rp, kLink));
   EXPECT_EQ(10u, attribute(d0, kPort));
   // Ids without a key of their own can be given through the bridge's "attributes" table.
   EXPECT_EQ(99u, attribute(d1, 0x20000400));
   // d0 has no "link" in the tree, which gives -313005 for an attribute the bridge does not
   // support; the next call shows the different status for an unknown bridge.
   attribute(d0, kLink, -313005);
   attribute(0xFFFFFFFF, kLink, -313004);
   attribute(d1, kWidth, -313006); // the width is read only while the bridge is open

   auto openBridge = fn<Bridge_t>("ZqPciBrd_OpenBridge");
   auto closeBridge = fn<Bridge_t>("ZqPciBrd_CloseBridge");
   EXPECT_EQ(0, openBridge(session, d1));
   // A bridge opens once: the second open is refused, and the width can still be read afterwards,
   // so the refusal did not disturb the first open.
   EXPECT_EQ(-313007, openBridge(session, d1));
   EXPECT_EQ(8u, attribute(d1, kWidth));
   EXPECT_EQ(0, closeBridge(session, d1));
   EXPECT_EQ(-313006, closeBridge(session, d1));
   // Closing takes the width away again, with the same status as before the first open.
   attribute(d1, kWidth, -313006);
   EXPECT_EQ(-313004, openBridge(session, 0xFFFFFFFF));

   // The write replaces the 10 from the tree, and later reads in the session see 42.
   EXPECT_EQ(0, fn<SetAttributeU32_t>("ZqPciBrd_SetAttributeU32")(session, d0, kPort, 42));
   EXPECT_EQ(42u, attribute(d0, kPort));

   uint16_t ids[4] = {};
   EXPECT_EQ(0, fn<GetBridgeIds_t>("ZqPciBrd_GetBridgeIds")(session, hostDown, &ids[0], &ids[1], &ids[2], &ids[3]));
   EXPECT_EQ(0x1D0F, ids[0]);
   EXPECT_EQ(0x4411, ids[1]);
   EXPECT_EQ(1, ids[2]);
   EXPECT_EQ(2, ids[3]);
   // The update call succeeds even with a null data pointer; the test asks for nothing beyond the
   // status.
   EXPECT_EQ(0, fn<EepromUpdate_t>("ZqPciBrd_EepromUpdate")(session, d0, 1, 2, 3, 4, 5, nullptr));
}

TEST_F(PciBridgeDriver, OneBridgeCanFailChosenAttributes)
{
   open(R"({"pci":[{"bridges":[
      {"device":1,"port":1,"width":4,"errors":{"0x20000300":-313099,"0x20000b00":"-313098"}},
      {"device":2,"port":2,"width":4}]}]})");
   // The two bridges stand alone in the tree, so they get the first two ids in file order.
   const uint32_t failing = 0x1001, sibling = 0x1002;
   attribute(failing, kPort, -313099);
   EXPECT_EQ(2u, attribute(sibling, kPort));
   attribute(failing, kLink, -313005); // not supported: the errors name only their own ids
   auto openBridge = fn<Bridge_t>("ZqPciBrd_OpenBridge");
   // The bridge has to be open first, so that the failure below is the chosen -313098 and not the
   // -313006 of a closed bridge. One code is written as a number and the other as text; both forms
   // work.
   ASSERT_EQ(0, openBridge(session, failing));
   attribute(failing, kWidth, -313098);
   EXPECT_EQ(0, fn<Bridge_t>("ZqPciBrd_CloseBridge")(session, failing));
}

TEST_F(PciBridgeDriver, ALibraryTheSystemLeavesOutRefusesToLoad)
{
   // Replaces the tree from SetUp; the list names the library file together with its extension.
   system(R"({"missing":["zqpcibrd.dll"]})");
   {
      // The inner block unloads the finder before the log is checked. The driver object holds no
      // module, so its destructor has nothing to free.
      tLibrary driver(library("zqpcibrd.dll"));
      EXPECT_FALSE(driver.loaded());
      tLibrary finder(library("zqkvxf.dll"));
      EXPECT_TRUE(finder.loaded()) << "only the library named is missing";
   }
   EXPECT_EQ(1u, logged("zqpcibrd load-refused"));
   expectBalanced("zqpcibrd", 1);
}

TEST_F(PciBridgeDriver, CallsNeedAnOpenSession)
{
   open();
   auto close = fn<CloseSession_t>("ZqPciBrd_CloseSession");
   uint32_t found = 0;
   // At this point one session is open, so the next number up belongs to none.
   EXPECT_EQ(-313001, fn<FindBridgeByAddress_t>("ZqPciBrd_FindBridgeByAddress")(session + 1, 4, 1, 0, &found));
   uint32_t second = 0;
   EXPECT_EQ(0, fn<OpenSession_t>("ZqPciBrd_OpenSession")(0, &second));
   EXPECT_NE(session, second);
   // Sessions are independent: after this close the first handle is refused by lookups and by a
   // second close, while the same lookup through the other handle still works.
   EXPECT_EQ(0, close(session));
   EXPECT_EQ(-313001, close(session));
   EXPECT_EQ(-313001, fn<FindBridgeByAddress_t>("ZqPciBrd_FindBridgeByAddress")(session, 4, 1, 0, &found));
   EXPECT_EQ(0, fn<FindBridgeByAddress_t>("ZqPciBrd_FindBridgeByAddress")(second, 4, 1, 0, &found));
   EXPECT_EQ(0, close(second));
}

TEST_F(PciBridgeDriver, TheEventLogAccountsForSessionsBridgesAndTheLibrary)
{
   open();
   auto openBridge = fn<Bridge_t>("ZqPciBrd_OpenBridge");
   auto closeBridge = fn<Bridge_t>("ZqPciBrd_CloseBridge");
   EXPECT_EQ(0, openBridge(session, d0));
   EXPECT_EQ(0, closeBridge(session, d0));
   // The session is closed over this open bridge. The log must then show two opens, one close and
   // a left-open line naming both session and bridge.
   EXPECT_EQ(0, openBridge(session, d1)); // left open
   EXPECT_EQ(0, fn<CloseSession_t>("ZqPciBrd_CloseSession")(session));
   // The last line can be the unload only if the library is gone before the log is read.
   lib->unload();

   std::vector<std::string> lines = log();
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ("zqpcibrd load", lines.front());
   EXPECT_EQ("zqpcibrd unload", lines.back());
   char text[64];
   // The handle differs from run to run of the numbering, so the text is built from it. Matching
   // by prefix is enough because a single session is opened here.
   std::snprintf(text, sizeof text, "zqpcibrd session.open 0x%x", session);
   EXPECT_EQ(1u, countPrefix(lines, text));
   std::snprintf(text, sizeof text, "zqpcibrd session.close 0x%x", session);
   EXPECT_EQ(1u, countPrefix(lines, text));
   EXPECT_EQ(2u, countPrefix(lines, "zqpcibrd bridge.open "));
   EXPECT_EQ(1u, countPrefix(lines, "zqpcibrd bridge.close "));
   std::snprintf(text, sizeof text, "zqpcibrd bridge.left-open 0x%x 0x%x", session, d1);
   EXPECT_EQ(1u, countPrefix(lines, text));
   EXPECT_EQ(1u, countPrefix(lines, "zqpcibrd call ZqPciBrd_CloseSession"));
}

TEST_F(PciBridgeDriver, FaultsFailChosenCalls)
{
   // As the faults are appended to the full tree, the expected ids and values are those of kTree
   // wherever a fault does not apply.
   open(std::string(kTree).replace(std::string(kTree).rfind('}'), 1, R"(,
     "faults": [
       { "entry": "ZqPciBrd_GetAttributeU32", "attribute": "0x20000300", "call": 2, "status": -313100 },
       { "entry": "ZqPciBrd_FindParentBridgeForBus", "status": -1 },
       { "entry": "ZqPciBrd_GetBridgeChildren", "call": 1, "count": 5 },
       { "entry": "ZqPciBrd_GetBridgeSlotPath", "call": 2, "count": 3 },
       { "entry": "ZqPciBrd_GetBridgeAddress", "skipOut": true },
       { "entry": "ZqPciBrd_OpenBridge", "status": 17, "after": true }
     ] })"));
   // The fault names the port attribute and its second read. This link read leaves that counter
   // alone, so the port reads give 10, then the failure, then 10 again.
   EXPECT_EQ(0xFFFFFFFFu, attribute(modUp, kLink)) << "other attributes do not count";
   EXPECT_EQ(10u, attribute(d0, kPort));
   EXPECT_EQ(0xDEADBEEFu, attribute(d0, kPort, -313100)) << "the second port read fails, writing nothing";
   EXPECT_EQ(10u, attribute(d0, kPort));

   uint32_t found = 0;
   // A fault without a "call" applies each time; three rounds show that it does not wear off.
   for (int i = 0; i < 3; ++i)
      EXPECT_EQ(-1, fn<FindParentBridgeForBus_t>("ZqPciBrd_FindParentBridgeForBus")(session, 4, &found));

   // A first call that asks for more than the second delivers.
   auto children = fn<GetBridgeList_t>("ZqPciBrd_GetBridgeChildren");
   uint32_t count = 0;
   EXPECT_EQ(kBufferTooSmall, children(session, modUp, nullptr, &count));
   EXPECT_EQ(5u, count);
   // Sized for the inflated 5. The second call finds enough room and reports the 2 children there
   // really are, so a caller has to take the count from the last call.
   uint32_t ids[5] = {};
   EXPECT_EQ(0, children(session, modUp, ids, &count));
   EXPECT_EQ(2u, count);

   // A size that does not fit: the second call reports 3 bytes.
   auto get = fn<GetBridgeSlotPath_t>("ZqPciBrd_GetBridgeSlotPath");
   uint32_t size = 0;
   EXPECT_EQ(kBufferTooSmall, get(session, d1, nullptr, &size));
   // size is the true 20 at this point, so the text fits; the fault changes just the size reported
   // afterwards, to 3, with status 0.
   std::vector<char> text(size);
   EXPECT_EQ(0, get(session, d1, text.data(), &size));
   EXPECT_EQ(3u, size);

   // With "skipOut" the status says success, but the three values stay as they were; 0xFF is none
   // of the real 4, 1 and 0.
   uint8_t b = 0xFF, d = 0xFF, f = 0xFF;
   EXPECT_EQ(0, fn<GetBridgeAddress_t>("ZqPciBrd_GetBridgeAddress")(session, d1, &b, &d, &f));
   EXPECT_EQ(0xFF, b);
   EXPECT_EQ(0xFF, d);
   EXPECT_EQ(0xFF, f);

   // "after" lets the call do its work before the status is replaced. A positive status such as 17
   // therefore does not mean that the bridge stayed closed, which the width read confirms.
   EXPECT_EQ(17, fn<Bridge_t>("ZqPciBrd_OpenBridge")(session, d1)) << "a warning after the work";
   EXPECT_EQ(8u, attribute(d1, kWidth)) << "the bridge was opened all the same";
}

TEST_F(PciBridgeDriver, FaultsReplaceTextsAndValues)
{
   open(std::string(kTree).replace(std::string(kTree).rfind('}'), 1, R"(,
     "faults": [
       { "entry": "ZqPciBrd_GetBridgeSlotPath", "text": "MR00:1C,ZZ" },
       { "entry": "ZqPciBrd_GetBridgeParent", "value": "0xFFFFFFFF" },
       { "entry": "ZqPciBrd_GetAttributeU32", "attribute": "0x20000b00", "call": 1, "value": 12 }
     ] })"));
   // The replacement holds for both calls of the size query, so the size is 11 each time, and the
   // helper's check that the two sizes agree still passes. The text is the malformed one that the
   // path search refuses.
   EXPECT_EQ("MR00:1C,ZZ", slotPath(d1));
   uint32_t parent = 0;
   EXPECT_EQ(0, fn<GetBridgeParent_t>("ZqPciBrd_GetBridgeParent")(session, d1, &parent));
   // The call succeeds with an id that belongs to no bridge; the real parent of d1 is modUp.
   EXPECT_EQ(0xFFFFFFFFu, parent);
   EXPECT_EQ(12u, attribute(d1, kWidth)) << "replaced, even before the bridge is open";
   // The fault covered the first read alone, so the second meets the normal rule for a closed
   // bridge.
   attribute(d1, kWidth, -313006);
}

TEST_F(PciBridgeDriver, HandWrittenFilesMayCarryCommentsAndHexTexts)
{
   // Numbers may be given as text in hex or decimal, and a "comment" key is accepted at the top
   // and inside a bridge, although other unknown keys are refused.
   open(R"({
     // a comment line
     "comment": "and a comment key",
     "pci": [ { "bus": "0x10", "root": "2", /* inline */ "bridges": [ { "device": "0x1F", "function": 7, "comment": "x" } ] } ]
   })");
   uint32_t found = 0;
   EXPECT_EQ(0, fn<FindBridgeByAddress_t>("ZqPciBrd_FindBridgeByAddress")(session, 0x10, 31, 7, &found));
   // 31 * 8 + 7 = 255 = FF, the highest byte possible. The 02 comes from the "root" key, which
   // overrides the position in the list.
   EXPECT_EQ("MR02:FF", slotPath(found));
}

TEST_F(PciBridgeDriver, ABadTreeIsRefused)
{
   // Each row breaks one rule and gives a part of the message that must name it. Some examples:
   // bus 0 is already the root bus when a bridge claims it as secondary, device 32 is one above
   // the highest number 31, and slot 5 lies outside a chassis with 4 slots.
   struct
   {
      const char* json;
      const char* message;
   } const cases[] = {
      {R"({"pci":[{"bridges":[{"device":1,"secondary":0}]}]})", "bus 0 is used twice"},
      {R"({"pci":[{"bridges":[{"device":32}]}]})", "too large"},
      {R"({"pci":[{"bridges":[{"device":1},{"device":1}]}]})", "is used twice"},
      {R"({"pci":[{"bridges":[{"device":1,"widht":4}]}]})", "unknown key"},
      {R"({"chassis":[{"devices":[{"slot":1,"address":"nowhere"}]}]})", "no bridge or endpoint named"},
      {R"({"pci": [ })", "not valid JSON at line 1"},
      {"{\n  \"pci\": [\n    { \"bus\": -1 }\n  ]\n}", "pci[0].bus: must not be negative"},
      {R"({"pci":[{"bus":"0x1G"}]})", "is not a number"},
      {R"({"chassis":[{"number":1},{"number":1}]})", "chassis number 1 is used twice"},
      {R"({"chassis":[{"slots":4,"devices":[{"slot":5}]}]})", "the chassis has slots 1 to 4"},
      {R"({"finder":[{"model":"x"}]})", "finder[0]: \"kind\" is missing"},
      {R"({"faults":[{"entry":"ZqPciBrd_OpenSession","call":0,"status":-1}]})", "calls count from 1"},
      {R"({"faults":[{"entry":"ZqPciBrd_OpenSession"}]})", "says nothing to do"},
      {R"([])", "(top): must be an object"},
      {R"({"pci":[{"bridges":[{"device":1,"errors":{"0x20000300":5}}]}]})", "must be a failure status"},
      {R"({"missing":["zqpcibrd"]})", "missing[0]: must be \"zqkvxf.dll\""},
   };
   for (const auto& c : cases)
   {
      system(c.json);
      tScratch out;
      // Loaded anew for each row and unloaded at the end of the pass, so a failure remembered from
      // one text cannot answer for the next.
      tLibrary driver(library("zqpcibrd.dll"));
      uint32_t id = 0;
      // The reason goes to standard error; catch it in a file.
      int saved = _dup(2);
      // Descriptor 2 points to this file until it is restored below. The checks in between are
      // EXPECTs, because an early return would leave standard error redirected for the rest of the
      // run.
      FILE* err = std::fopen(out.path("stderr.txt").c_str(), "wb");
      _dup2(_fileno(err), 2);
      EXPECT_EQ(-313009, driver.get<OpenSession_t>("ZqPciBrd_OpenSession")(0, &id)) << c.json;
      // The second open must fail in the same way, but without printing the reason again; the last
      // check of the loop relies on this repeat.
      EXPECT_EQ(-313009, driver.get<OpenSession_t>("ZqPciBrd_OpenSession")(0, &id)) << c.json;
      // Flush while descriptor 2 still leads to the file, then put the original back and close the
      // file, so that the text is complete when it is read.
      std::fflush(stderr);
      _dup2(saved, 2);
      _close(saved);
      std::fclose(err);
      std::string said = readFile(out.path("stderr.txt"));
      EXPECT_NE(std::string::npos, said.find(c.message)) << said;
      EXPECT_NE(std::string::npos, said.find("zqpcibrd (simulated)")) << said;
      // The first mention of the library and the last tagged mention are at the same position, so
      // the tagged message occurs once even after two failed opens.
      EXPECT_EQ(said.find("zqpcibrd"), said.rfind("zqpcibrd (simulated)")) << "said once: " << said;
   }
}

} // namespace
