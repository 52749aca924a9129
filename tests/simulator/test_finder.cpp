// The simulated device finder through its own entry points, as discovery reads
// it: the list, item handles, u32 and text attributes (texts that come back
// null), the device group, faults and the event log.
#include "SimTestSupport.h"

using namespace simtest;

namespace
{

typedef int32_t (*openList_t)(uint32_t*, uint64_t*);
typedef int32_t (*closeList_t)(uint64_t);
typedef int32_t (*getNthItem_t)(uint64_t, uint32_t, uint64_t*);
typedef int32_t (*getU32_t)(uint64_t, uint32_t, uint32_t*);
typedef int32_t (*getString_t)(uint64_t, uint32_t, const char**);
typedef int32_t (*openDevice_t)(void*);
typedef int32_t (*closeDevice_t)(uint64_t);
typedef int32_t (*getDouble_t)(uint64_t, uint32_t, double*);

// The three items differ on purpose: the first takes its address from the endpoint named "card",
// the second spells out bus, device and function, and the third has no address and sets raw
// attribute ids through "u32" and "strings".
const char* const kItems = R"({
  "pci": [ { "bridges": [ { "name": "slot3", "device": 3, "endpoints": [ { "name": "card", "device": 0 } ] } ] } ],
  "finder": [
    { "kind": "0xF000", "address": "card", "model": "ZQ PXIe-4430",
      "ports": [ { "value": 5, "label": "A" }, { "value": 6, "label": null } ] },
    { "kind": 1, "address": [ "0x1FF", 2, 1 ], "model": null, "linkValue": 7 },
    { "kind": 1, "model": "PXI-KVX-4", "u32": { "0x1F010": 9, "0xF000F010": 3 }, "strings": { "0x77": "extra" } }
  ]
})";

class Finder : public tStandInTest
{
protected:
   Finder() : tStandInTest("zqkvxf.dll", kItems) {}

   // A failed call is recorded but does not stop the test; the result is then 0 unless the library
   // wrote something.
   uint64_t item(uint64_t list, uint32_t n)
   {
      uint64_t h = 0;
      EXPECT_EQ(0, fn<getNthItem_t>("nZQPXIFINDER100_getNthItem")(list, n, &h));
      return h;
   }
   // Tests that care just about the status call this as a plain statement with the expected code.
   // The start value 0xDEADBEEF shows up in the result when the library leaves the output alone.
   uint32_t u32(uint64_t item, uint32_t id, int32_t expected = 0)
   {
      uint32_t v = 0xDEADBEEF;
      EXPECT_EQ(expected, fn<getU32_t>("nZQPXIFINDER100_getU32Attribute")(item, id, &v)) << std::hex << id;
      return v;
   }
   // The start value "unset" separates an untouched output from a text that the library
   // deliberately returned as null.
   const char* text(uint64_t item, uint32_t id, int32_t expected = 0)
   {
      const char* t = "unset";
      EXPECT_EQ(expected, fn<getString_t>("nZQPXIFINDER100_getStringAttribute")(item, id, &t)) << std::hex << id;
      return t;
   }
};

TEST_F(Finder, ItemsAnswerTheAttributesDiscoveryReads)
{
   load();
   uint32_t count = 0;
   uint64_t list = 0;
   ASSERT_EQ(0, fn<openList_t>("nZQPXIFINDER100_openList")(&count, &list));
   ASSERT_EQ(3u, count);
   EXPECT_NE(0u, list);

   uint64_t a = item(list, 0), b = item(list, 1), c = item(list, 2);
   EXPECT_NE(a, b);
   EXPECT_EQ(0xF000u, u32(a, 0));
   EXPECT_EQ(1u, u32(b, 0));
   // The bridge "slot3" sits on bus 0 and the bus behind it is 1, so its endpoint "card" is 1:0.0.
   // The three reads from here on give bus, device and function.
   EXPECT_EQ(1u, u32(a, 0xF000F010)) << "the named endpoint sits on bus 1";
   EXPECT_EQ(0u, u32(a, 0xF000F020));
   EXPECT_EQ(0u, u32(a, 0xF000F030));
   EXPECT_STREQ("ZQ PXIe-4430", text(a, 1));
   // The port count comes first; port n then has its value at 0xF000F050 + n and its label at
   // 0xF000F830 + n. With two ports, n = 2 is refused with -55003 for both.
   EXPECT_EQ(2u, u32(a, 0xF000F040));
   EXPECT_EQ(5u, u32(a, 0xF000F050));
   EXPECT_EQ(6u, u32(a, 0xF000F051));
   EXPECT_STREQ("A", text(a, 0xF000F830));
   EXPECT_EQ(nullptr, text(a, 0xF000F831)) << "a null label comes back as a null pointer";
   u32(a, 0xF000F052, -55003);
   text(a, 0xF000F832, -55003);
   // The first item has no "linkValue", so the id is not there at all, while the second answers 7
   // from that key and the third 9 from its "u32" table.
   u32(a, 0x1F010, -55003);

   EXPECT_EQ(0x1FFu, u32(b, 0xF000F010));
   EXPECT_EQ(2u, u32(b, 0xF000F020));
   EXPECT_EQ(1u, u32(b, 0xF000F030));
   EXPECT_EQ(nullptr, text(b, 1));
   EXPECT_EQ(7u, u32(b, 0x1F010));
   EXPECT_EQ(9u, u32(c, 0x1F010));
   EXPECT_EQ(3u, u32(c, 0xF000F010));
   EXPECT_STREQ("extra", text(c, 0x77));
   // Setting the bus through "u32" does not bring the device number along; an id that nobody set
   // still answers -55003.
   u32(c, 0xF000F020, -55003);

   uint64_t none = 0;
   // Items are numbered from 0, so with three of them index 3 is the first one past the end.
   EXPECT_EQ(-55004, fn<getNthItem_t>("nZQPXIFINDER100_getNthItem")(list, 3, &none));
   // Handle 0 belongs to no item. count merely serves as an output here; its old value is no
   // longer needed.
   EXPECT_EQ(-55002, fn<getU32_t>("nZQPXIFINDER100_getU32Attribute")(0, 0, &count));

   EXPECT_EQ(0, fn<closeList_t>("nZQPXIFINDER100_closeList")(list));
   u32(a, 0, -55002); // the items died with their list
   EXPECT_EQ(-55001, fn<closeList_t>("nZQPXIFINDER100_closeList")(list));
}

TEST_F(Finder, OneItemCanFailChosenAttributes)
{
   // The "errors" keys are attribute ids, written in hex or decimal, and hold for one item: the
   // kind of the failing item still reads 1, and its sibling answers both ids.
   load(R"({"finder":[{"kind":1,"model":"M","linkValue":7,"errors":{"0x1F010":-55099,"1":-55098}},
                      {"kind":1,"model":"N","linkValue":8}]})");
   uint32_t count = 0;
   uint64_t list = 0;
   ASSERT_EQ(0, fn<openList_t>("nZQPXIFINDER100_openList")(&count, &list));
   const uint64_t failing = item(list, 0), other = item(list, 1);
   EXPECT_EQ(1u, u32(failing, 0));
   u32(failing, 0x1F010, -55099);
   text(failing, 1, -55098);
   EXPECT_EQ(8u, u32(other, 0x1F010));
   EXPECT_STREQ("N", text(other, 1));
   EXPECT_EQ(0, fn<closeList_t>("nZQPXIFINDER100_closeList")(list));
}

TEST_F(Finder, TheEventLogAccountsForListsAndItems)
{
   load();
   uint32_t count = 0;
   uint64_t first = 0, second = 0;
   ASSERT_EQ(0, fn<openList_t>("nZQPXIFINDER100_openList")(&count, &first));
   ASSERT_EQ(0, fn<openList_t>("nZQPXIFINDER100_openList")(&count, &second));
   item(first, 0);
   item(first, 2);
   EXPECT_EQ(0, fn<closeList_t>("nZQPXIFINDER100_closeList")(first));
   // Unload before reading the log, so that the list left open and the final unload line are in
   // it. Entry points fetched earlier must not be called after this.
   lib->unload();

   std::vector<std::string> lines = log();
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ("zqkvxf load", lines.front());
   EXPECT_EQ("zqkvxf unload", lines.back());
   // Two lists were opened and one was closed, so the other appears as left-open. Two items were
   // handed out, both from the first list.
   EXPECT_EQ(2u, countPrefix(lines, "zqkvxf list.open "));
   EXPECT_EQ(1u, countPrefix(lines, "zqkvxf list.close "));
   EXPECT_EQ(1u, countPrefix(lines, "zqkvxf list.left-open "));
   EXPECT_EQ(2u, countPrefix(lines, "zqkvxf item.issue "));
}

TEST_F(Finder, FaultsFailChosenCalls)
{
   // The last closing brace is the one that ends the whole object; replacing it with a comma, the
   // faults and a new brace adds a key to the shared system text.
   load(std::string(kItems).replace(std::string(kItems).rfind('}'), 1, R"(,
     "faults": [
       { "entry": "nZQPXIFINDER100_openList", "call": 2, "count": 5 },
       { "entry": "nZQPXIFINDER100_getNthItem", "attribute": 1, "status": -55100 },
       { "entry": "nZQPXIFINDER100_getU32Attribute", "attribute": 0, "call": 3, "status": -55101 },
       { "entry": "nZQPXIFINDER100_getStringAttribute", "attribute": 1, "call": 1, "nullText": true },
       { "entry": "nZQPXIFINDER100_getU32Attribute", "attribute": "0xF000F040", "skipOut": true },
       { "entry": "nZQPXIFINDER100_getNthItem", "attribute": 2, "call": 2, "value": 0 },
       { "entry": "nZQPXIFINDER100_getU32Attribute", "attribute": "0xF000F010", "value": "0x1FF" },
       { "entry": "nZQPXIFINDER100_getStringAttribute", "attribute": "0xF000F830", "text": "relabelled" }
     ] })"));
   auto openList = fn<openList_t>("nZQPXIFINDER100_openList");
   uint32_t count = 0;
   uint64_t list = 0;
   ASSERT_EQ(0, openList(&count, &list));
   EXPECT_EQ(3u, count);
   ASSERT_EQ(0, openList(&count, &list));
   EXPECT_EQ(5u, count) << "a count that does not fit the list";
   uint64_t h = 0;
   // The fault inflates just the reported count. The list still holds three items, so index 4,
   // which a caller trusting the 5 might ask for, is refused.
   EXPECT_EQ(-55004, fn<getNthItem_t>("nZQPXIFINDER100_getNthItem")(list, 4, &h));

   EXPECT_EQ(-55100, fn<getNthItem_t>("nZQPXIFINDER100_getNthItem")(list, 1, &h)) << "the filter is the item number";
   // This is the first request for item 2, so it gets a real handle; the fault waits for the
   // second one further down.
   uint64_t a = item(list, 0), c = item(list, 2);
   // Calls are counted for the entry point and attribute together, not for each item: reads on a,
   // c and a make three, so the third fails and the fourth works again.
   u32(a, 0);
   u32(c, 0);
   u32(a, 0, -55101);
   u32(a, 0);
   EXPECT_EQ(nullptr, text(a, 1)) << "first model read comes back null";
   EXPECT_STREQ("ZQ PXIe-4430", text(a, 1));
   EXPECT_EQ(0xDEADBEEFu, u32(a, 0xF000F040)) << "success, but nothing written";
   EXPECT_EQ(0u, item(list, 2)) << "the second time item 2 comes back as handle 0";
   // The real bus is 1; the fault puts 0x1FF in its place while the status stays 0.
   EXPECT_EQ(0x1FFu, u32(a, 0xF000F010));
   EXPECT_STREQ("relabelled", text(a, 0xF000F830));
}

TEST_F(Finder, TheDeviceGroupOpensAndClosesDevices)
{
   load();
   uint64_t device = 0;
   ASSERT_EQ(0, fn<openDevice_t>("nZQTORVAFINDER100_openDevice")(&device));
   double value = 1;
   EXPECT_EQ(0, fn<getDouble_t>("nZQTORVAFINDER100_getDoubleAttribute")(device, 3, &value));
   EXPECT_EQ(0, fn<closeDevice_t>("nZQTORVAFINDER100_closeDevice")(device));
   // Closing ends the handle for both calls: a second close and an attribute read are refused with
   // the same status.
   EXPECT_EQ(-55005, fn<closeDevice_t>("nZQTORVAFINDER100_closeDevice")(device));
   EXPECT_EQ(-55005, fn<getDouble_t>("nZQTORVAFINDER100_getDoubleAttribute")(device, 3, &value));
}

TEST_F(Finder, AMissingSystemFileFailsTheList)
{
   // The fixture names a file that was never written.
   lib.reset(new tLibrary(library("zqkvxf.dll")));
   uint32_t count = 0;
   uint64_t list = 0;
   EXPECT_EQ(-55009, fn<openList_t>("nZQPXIFINDER100_openList")(&count, &list));
   EXPECT_EQ(0u, list);
   // The failed open also leaves a line in the log, so the reason can be told apart from a list
   // that is simply empty.
   EXPECT_EQ(1u, logged("zqkvxf system-error"));
}

} // namespace
