// The simulated system-description query library through its own entry points,
// as the plug-in's object layer calls them: status objects, item handles that are
// closed once and duplicated for a second owner, containers and iterators, the
// attributes of the system description, faults and the event log.
#include "SimTestSupport.h"

#include "zqerr/tStatus.h"

#include <set>

using namespace simtest;

namespace
{

// Handles are plain 64-bit numbers, and errors come back through the status object passed last.
// The entries are looked up by name at run time, so the compiler cannot notice a type here that
// disagrees with the library's export.
typedef uint64_t (*openSession_t)(uint32_t, tTestStatus*);
typedef uint64_t (*openByNumber_t)(uint64_t, uint32_t, tTestStatus*);
// The address is an array of four words. The last three are bus, device and function: {0, 1, 2, 3}
// is reported as bus 1 device 2 function 3.
typedef uint64_t (*openDeviceByAddr_t)(uint64_t, const uint32_t*, tTestStatus*);
typedef uint32_t (*getU32_t)(uint64_t, uint32_t, tTestStatus*);
typedef const char* (*getString_t)(uint64_t, uint32_t, tTestStatus*);
typedef uint64_t (*handleOf_t)(uint64_t, tTestStatus*);
typedef uint64_t (*next_t)(uint64_t, uint64_t*, tTestStatus*);
typedef void (*release_t)(uint64_t);
typedef uint32_t (*wait_t)(uint64_t, uint32_t, tTestStatus*);

// The tests count on these details. The bridge named "module" is device 0 behind the bridge at
// device 28, which puts it on bus 1. Two devices share slot 1, the device in slot 3 replaces its
// bus through 0x3000, and chassis 7 has four slots and no devices.
const char* const kDescription = R"({
  "pci": [ { "bridges": [ { "device": 28, "bridges": [ { "name": "module", "device": 0 } ] } ] } ],
  "chassis": [
    { "number": 1, "slots": 8, "model": "ZQ PXIe-1088", "triggerBridges": 2, "devices": [
      { "slot": 1, "vendor": "Zequora", "model": "ZQ PXIe-4410", "address": "module" },
      { "slot": 1, "vendor": "Zequora", "model": "second in slot 1", "address": [ 9, 0, 0 ] },
      { "slot": 3, "vendor": "Other", "model": "DMM", "address": [ 9, 1, 0 ], "u32": { "0x3000": "0x1FF" } }
    ] },
    { "number": 7, "slots": 4 }
  ]
})";

class QueryLibrary : public tStandInTest
{
protected:
   QueryLibrary() : tStandInTest("zqqpxi.dll", kDescription) {}

   uint64_t session()
   {
      tTestStatus s;
      uint64_t h = fn<openSession_t>("zqqpxi_openPXISession")(0, &s);
      EXPECT_EQ(0, s.code) << s.text();
      return h;
   }
   // Serves the entries that take a handle and a number: chassis, slot and containing item. The
   // handle is returned even when an error is expected, because a call can report an error and
   // still have issued a handle that must be closed.
   uint64_t open(const char* entry, uint64_t from, uint32_t number, int32_t expected = 0)
   {
      tTestStatus s;
      uint64_t h = fn<openByNumber_t>(entry)(from, number, &s);
      EXPECT_EQ(expected, s.code) << entry << " " << number << " " << s.text();
      return h;
   }
   // Each call gets a fresh status. One that still held an earlier error could make the library
   // skip the call, as the address test below shows for openDeviceByAddr.
   uint32_t u32(uint64_t item, uint32_t id, int32_t expected = 0)
   {
      tTestStatus s;
      uint32_t v = fn<getU32_t>("zqqpxi_getU32Attribute")(item, id, &s);
      EXPECT_EQ(expected, s.code) << std::hex << id << " " << s.text();
      return v;
   }
   // A null text becomes "(null)", because a std::string must not be built from a null pointer and
   // the fault test has to recognise this case.
   std::string text(uint64_t item, uint32_t id, int32_t expected = 0)
   {
      tTestStatus s;
      const char* t = fn<getString_t>("zqqpxi_getStringAttribute")(item, id, &s);
      EXPECT_EQ(expected, s.code) << std::hex << id << " " << s.text();
      return t ? t : "(null)";
   }
   void close(uint64_t h) { fn<release_t>("zqqpxi_close")(h); }

   // The container-to-vector walk of the object layer: every handle that
   // nextItem delivers is duplicated for the result and then closed.
   std::vector<uint64_t> items(uint64_t of, uint32_t kind, int32_t expected = 0)
   {
      // The caller owns the handles in the result. If the container cannot be made, the result is
      // empty and the code is still compared with the expected one at the end.
      tTestStatus s;
      uint64_t container = fn<openByNumber_t>("zqqpxi_getItemContainer")(of, kind, &s);
      std::vector<uint64_t> out;
      if (s.code == 0)
      {
         uint64_t it = fn<handleOf_t>("zqqpxi_ItemIterator_begin")(container, &s);
         while (s.code == 0)
         {
            // The end is asked for again on each pass, so a full walk over n items makes n + 1
            // calls of end and n of nextItem. The call numbers in the fault test rest on this.
            uint64_t end = fn<handleOf_t>("zqqpxi_ItemIterator_end")(container, &s);
            if (s.code != 0 || it == end) break;
            uint64_t h = fn<next_t>("zqqpxi_ItemIterator_nextItem")(container, &it, &s);
            // nextItem can fail and still deliver a handle. By then s holds the error, so the
            // duplicate needs a status of its own to go through.
            tTestStatus d;
            if (h) out.push_back(fn<handleOf_t>("zqqpxi_duplicate")(h, &d));
            close(h);
         }
         // This is also reached when the walk stopped on an error, so a failed walk leaves no
         // container behind.
         fn<release_t>("zqqpxi_destroyItemContainer")(container);
      }
      EXPECT_EQ(expected, s.code) << s.text();
      return out;
   }
};

// What an id means depends on the item and on the call. 0x1000 is the number of a chassis, the
// chassis number of a device, the vendor of a device when read as text, and the slots of a chassis
// when asked for as a container.
TEST_F(QueryLibrary, TheItemModelServesTheSystemDescription)
{
   load();
   uint64_t s = session();
   std::vector<uint64_t> chassis = items(s, 0);
   ASSERT_EQ(2u, chassis.size());
   EXPECT_EQ(1u, u32(chassis[0], 0x1000));
   EXPECT_EQ(7u, u32(chassis[1], 0x1000));
   EXPECT_EQ("ZQ PXIe-1088", text(chassis[0], 0x1001));

   // A chassis delivers one item per slot, empty slots included: 8 and 4 here, although devices
   // sit in just two slots.
   EXPECT_EQ(8u, items(chassis[0], 0x1000).size());
   EXPECT_EQ(4u, items(chassis[1], 0x1000).size());
   EXPECT_EQ(2u, items(chassis[0], 0x1001).size());

   uint64_t slot1 = open("zqqpxi_openSlotByNumber", chassis[0], 1);
   EXPECT_EQ(1u, u32(slot1, 0x2008));
   std::vector<uint64_t> devices = items(slot1, 0x2000);
   ASSERT_EQ(2u, devices.size());
   EXPECT_EQ("Zequora", text(devices[0], 0x1000));
   EXPECT_EQ("ZQ PXIe-4410", text(devices[0], 0x1001));
   EXPECT_EQ(1u, u32(devices[0], 0x3000)) << "the named bridge sits on bus 1";
   EXPECT_EQ(0u, u32(devices[0], 0x3001));
   EXPECT_EQ(0u, u32(devices[0], 0x3002));
   EXPECT_EQ(1u, u32(devices[0], 0x1000));
   EXPECT_EQ(1u, u32(devices[0], 0x2008));
   EXPECT_EQ("second in slot 1", text(devices[1], 0x1001));
   // A slot without devices is no error: the container is made and its begin equals its end.
   EXPECT_TRUE(items(open("zqqpxi_openSlotByNumber", chassis[1], 1), 0x2000).empty());

   // A number that the description lacks gives -380751, for slot 5 of a four-slot chassis as well
   // as for chassis 2. An attribute the item does not have gives -380752, and a container kind it
   // does not have gives -380753.
   open("zqqpxi_openSlotByNumber", chassis[1], 5, -380751);
   open("zqqpxi_openChassisByNumber", s, 2, -380751);
   uint64_t seven = open("zqqpxi_openChassisByNumber", s, 7);
   EXPECT_EQ(7u, u32(seven, 0x1000));
   u32(seven, 0x2008, -380752);
   items(seven, 0x2000, -380753);
}

TEST_F(QueryLibrary, DevicesAreFoundByAddressAndNameTheirSlotAndChassis)
{
   load();
   uint64_t s = session();
   auto byAddr = fn<openDeviceByAddr_t>("zqqpxi_openDeviceByAddr");
   // The description places this device at [9, 1, 0], but its "u32" entry replaces the bus with
   // 0x1FF. The search has to use the replaced value, which also shows that a bus above 255 is
   // kept whole.
   const uint32_t dmm[4] = {0, 0x1FF, 1, 0};
   tTestStatus st;
   uint64_t device = byAddr(s, dmm, &st);
   ASSERT_EQ(0, st.code) << st.text();
   EXPECT_EQ(1u, u32(device, 0x1000));
   EXPECT_EQ(3u, u32(device, 0x2008));
   EXPECT_EQ("DMM", text(device, 0x1001));

   // The number names the kind of item wanted: 2 for the slot, 1 for the chassis. A chassis lies
   // in no other chassis, hence the error further down.
   uint64_t slot = open("zqqpxi_openContainingItem", device, 2);
   EXPECT_EQ(3u, u32(slot, 0x2008));
   uint64_t chassis = open("zqqpxi_openContainingItem", slot, 1);
   EXPECT_EQ(1u, u32(chassis, 0x1000));
   open("zqqpxi_openContainingItem", chassis, 1, -380753);

   // An address that the description does not know: the code the plug-in turns
   // into "unidentified", with a description left in the status object.
   const uint32_t nowhere[4] = {0, 1, 2, 3};
   tTestStatus unknown;
   EXPECT_EQ(0u, byAddr(s, nowhere, &unknown));
   EXPECT_EQ(-380751, unknown.code);
   EXPECT_NE(std::string::npos, unknown.text().find("\"Message\":\"no device of the system description is at PCI bus 1 device 2 function 3\""))
      << unknown.text();
   // The mark 'J' is in the last byte of the buffer, so it is found through the capacity and not
   // the text length. The ASSERT comes first because a capacity of 0 would put the index outside
   // the buffer.
   ASSERT_GE(unknown.capacity, 4u);
   EXPECT_EQ('J', unknown.description[unknown.capacity - 1]);

   // A status that already holds an error: the call does nothing.
   EXPECT_EQ(0u, byAddr(s, dmm, &unknown));
   EXPECT_EQ(-380751, unknown.code);
   // The three refused opens in this test add no line to the count.
   EXPECT_EQ(4u, logged("zqqpxi item.open ")) << "session, device, slot, chassis";
}

TEST_F(QueryLibrary, ADeviceCanFailChosenAttributes)
{
   // 0x1000 is the chassis number (u32) and the vendor (text): each fails alone
   load(R"({"chassis":[{"devices":[
      {"slot":1,"vendor":"V","address":[1,0,0],"errors":{"u32":{"0x1000":-380799},"strings":{"0x1001":-380798}}},
      {"slot":2,"vendor":"W","model":"M","address":[2,0,0]}]}]})");
   uint64_t s = session();
   auto byAddr = fn<openDeviceByAddr_t>("zqqpxi_openDeviceByAddr");
   const uint32_t first[4] = {0, 1, 0, 0}, second[4] = {0, 2, 0, 0};
   tTestStatus st;
   // Both calls share one status: if the first failed, the error would still be there at the
   // check, so one check covers both.
   const uint64_t failing = byAddr(s, first, &st), other = byAddr(s, second, &st);
   ASSERT_EQ(0, st.code) << st.text();
   u32(failing, 0x1000, -380799);
   EXPECT_EQ("V", text(failing, 0x1000));
   text(failing, 0x1001, -380798);
   EXPECT_EQ(1u, u32(failing, 0x2008));
   // This description gives its chassis no number, and 1 is what the device then reports.
   EXPECT_EQ(1u, u32(other, 0x1000));
   EXPECT_EQ("M", text(other, 0x1001));
   for (uint64_t h : {failing, other, s}) close(h);
}

TEST_F(QueryLibrary, EveryHandleIsClosedOnceAndDuplicatesAreOwnHandles)
{
   load();
   uint64_t s = session();
   tTestStatus st;
   uint64_t copy = fn<handleOf_t>("zqqpxi_duplicate")(s, &st);
   // The duplicate stays valid after the original is closed, which is why the chassis can be
   // opened through it below.
   EXPECT_NE(s, copy);
   close(s);
   u32(s, 0x1000, -380750); // a closed handle is gone
   uint64_t c = open("zqqpxi_openChassisByNumber", copy, 1);
   close(copy);
   close(c);
   close(c); // a second close is logged as an unknown handle
   close(0); // closing "no item" is allowed

   // Iterators past the end and containers that are gone are refused.
   uint64_t s2 = session();
   tTestStatus cs;
   uint64_t container = fn<openByNumber_t>("zqqpxi_getItemContainer")(s2, 0, &cs);
   // The end position is passed to nextItem as if it were an item. The call must return 0 and an
   // error, reported in a status of its own so that cs stays usable for the calls that follow.
   uint64_t end = fn<handleOf_t>("zqqpxi_ItemIterator_end")(container, &cs);
   tTestStatus past;
   EXPECT_EQ(0u, fn<next_t>("zqqpxi_ItemIterator_nextItem")(container, &end, &past));
   EXPECT_EQ(-380755, past.code);
   // The twin has to outlive the first container and needs its own destroy. The log therefore
   // shows two containers made and two destroyed, plus one destroy of an unknown handle.
   uint64_t twin = fn<handleOf_t>("zqqpxi_duplicateItemContainer")(container, &cs);
   fn<release_t>("zqqpxi_destroyItemContainer")(container);
   fn<release_t>("zqqpxi_destroyItemContainer")(container);
   tTestStatus gone;
   fn<handleOf_t>("zqqpxi_ItemIterator_begin")(container, &gone);
   EXPECT_EQ(-380754, gone.code);
   fn<release_t>("zqqpxi_destroyItemContainer")(twin);
   EXPECT_EQ(0u, fn<wait_t>("zqqpxi_waitForSessionInvalidation")(s2, 10, &cs));
   fn<release_t>("zqqpxi_cancelWaitForInvalidation")(s2);
   close(s2);
   EXPECT_EQ(0, cs.code) << cs.text();
   // Unloading comes before the log is read, because the last line checked is written by the
   // unload.
   lib->unload();

   std::vector<std::string> lines = log();
   EXPECT_EQ("zqqpxi load", lines.front());
   EXPECT_EQ("zqqpxi unload", lines.back());
   // The opens are two sessions and one chassis. The four closes are those three and the
   // duplicate. The second close of c counts as unknown, and close(0) adds to neither count. The
   // space that ends each prefix keeps "item.close-unknown" out of the "item.close" count.
   EXPECT_EQ(3u, countPrefix(lines, "zqqpxi item.open "));
   EXPECT_EQ(1u, countPrefix(lines, "zqqpxi item.dup "));
   EXPECT_EQ(4u, countPrefix(lines, "zqqpxi item.close "));
   EXPECT_EQ(1u, countPrefix(lines, "zqqpxi item.close-unknown "));
   EXPECT_EQ(0u, countPrefix(lines, "zqqpxi item.left-open "));
   EXPECT_EQ(2u, countPrefix(lines, "zqqpxi container.make "));
   EXPECT_EQ(2u, countPrefix(lines, "zqqpxi container.destroy 0x"));
   EXPECT_EQ(1u, countPrefix(lines, "zqqpxi container.destroy-unknown "));
}

TEST_F(QueryLibrary, HandlesLeftOpenAreListedAtUnload)
{
   load();
   uint64_t s = session();
   // items closes the original handles and destroys its container, so just the two duplicates
   // remain for the unload to list.
   items(s, 0); // the duplicates are kept: two chassis handles left open
   close(s);
   lib->unload();
   EXPECT_EQ(2u, logged("zqqpxi item.left-open "));
   EXPECT_EQ(0u, logged("zqqpxi container.left-open "));
}

TEST_F(QueryLibrary, FaultsFailChosenCalls)
{
   // The last closing brace of the description is replaced by a comma, the fault list and a new
   // brace, which keeps the JSON whole. Calls are counted per matching attribute: "renamed" comes
   // with the second read of 0x1001, not with the second text read overall.
   load(std::string(kDescription).replace(std::string(kDescription).rfind('}'), 1, R"(,
     "faults": [
       { "entry": "zqqpxi_getU32Attribute", "attribute": "0x2008", "call": 2, "status": -380700 },
       { "entry": "zqqpxi_openSlotByNumber", "call": 1, "status": -380701, "after": true },
       { "entry": "zqqpxi_ItemIterator_nextItem", "call": 2, "status": -380702, "after": true },
       { "entry": "zqqpxi_getStringAttribute", "attribute": "0x1000", "nullText": true },
       { "entry": "zqqpxi_ItemIterator_end", "call": 5, "count": 9 },
       { "entry": "zqqpxi_openDeviceByAddr", "value": 0 },
       { "entry": "zqqpxi_getU32Attribute", "attribute": "0x3000", "value": "0x1FF" },
       { "entry": "zqqpxi_getStringAttribute", "attribute": "0x1001", "call": 2, "text": "renamed" }
     ] })"));
   uint64_t s = session();
   // The second call of nextItem fails after delivering its item.
   std::vector<uint64_t> chassis = items(s, 0, -380702);
   // The failing second call still delivered its handle, so both chassis are in the result.
   EXPECT_EQ(2u, chassis.size());
   // The fifth end lies beyond the items: nextItem past the last item fails.
   chassis = items(s, 0, -380755);
   // The first walk broke off after two calls of end. This one makes calls three and four ahead of
   // its two items, and call five reports an end too far away. The loop goes on, and nextItem
   // fails without a handle, so the result still has two.
   EXPECT_EQ(2u, chassis.size());

   // An open that fails after issuing its handle: the handle must still be closed.
   uint64_t slot = open("zqqpxi_openSlotByNumber", chassis[0], 1, -380701);
   EXPECT_NE(0u, slot);
   close(slot);
   // The fault on openSlotByNumber names call 1, so this second call works. at(0) throws if the
   // walk found nothing, where an index would read past the vector.
   uint64_t device = items(open("zqqpxi_openSlotByNumber", chassis[0], 3), 0x2000).at(0);
   EXPECT_EQ(3u, u32(device, 0x2008));
   u32(device, 0x2008, -380700);
   EXPECT_EQ(3u, u32(device, 0x2008));
   EXPECT_EQ("(null)", text(device, 0x1000));
   EXPECT_EQ("DMM", text(device, 0x1001));
   EXPECT_EQ("renamed", text(device, 0x1001));
   EXPECT_EQ(0x1FFu, u32(device, 0x3000));

   const uint32_t dmm[4] = {0, 0x1FF, 1, 0};
   tTestStatus st;
   EXPECT_EQ(0u, fn<openDeviceByAddr_t>("zqqpxi_openDeviceByAddr")(s, dmm, &st)) << "handle 0 and success";
   EXPECT_EQ(0, st.code);
}

// The plug-in loads the query library anew for every query: a fault can pick
// the load, counted in the process's environment.
TEST_F(QueryLibrary, AFaultCanPickTheNthLoad)
{
   // Passing null removes the variable, so loads made by earlier tests in this process do not
   // shift the count.
   SetEnvironmentVariableA("ZQ_SIM_LOADS_zqqpxi", nullptr);
   std::string json = std::string(kDescription).replace(std::string(kDescription).rfind('}'), 1, R"(,
     "faults": [ { "entry": "zqqpxi_openPXISession", "load": 2, "status": -380703 } ] })");
   for (int n = 1; n <= 3; ++n)
   {
      load(json);
      tTestStatus s;
      uint64_t h = fn<openSession_t>("zqqpxi_openPXISession")(0, &s);
      EXPECT_EQ(n == 2 ? -380703 : 0, s.code) << "load " << n;
      // Close is called for the failed load too: a handle that was issued must be closed, and 0 is
      // allowed.
      close(h);
      // The library has to go before the next round, so that each round is a load of its own.
      lib.reset();
   }
}

// The plug-in's own status object: the library grows its description through
// the plug-in's handler and leaves a text that the plug-in can read and extend.
TEST_F(QueryLibrary, ThePlugInsStatusObjectCarriesTheDescription)
{
   load();
   // The same entries are typed with the plug-in's tStatus in place of tTestStatus, so the library
   // writes straight into the plug-in's structure and the two layouts have to agree.
   typedef uint64_t (*openSessionReal_t)(uint32_t, tStatus*);
   typedef uint64_t (*openDeviceByAddrReal_t)(uint64_t, const uint32_t*, tStatus*);
   tStatus s;
   uint64_t session = lib->get<openSessionReal_t>("zqqpxi_openPXISession")(0, &s);
   ASSERT_EQ(0, s.code);
   const uint32_t nowhere[4] = {0, 1, 2, 3};
   EXPECT_EQ(0u, lib->get<openDeviceByAddrReal_t>("zqqpxi_openDeviceByAddr")(session, nowhere, &s));
   EXPECT_EQ(-380751, s.code);
   std::string text = s.descriptionText();
   EXPECT_EQ(0u, text.find("{\"Message\":\"no device of the system description is at PCI bus 1 device 2 function 3\""))
      << text;
   EXPECT_EQ("}", text.substr(text.size() - 1));
   ASSERT_NE(nullptr, s.description);
   EXPECT_EQ('J', s.description[s.descriptionCapacity - 1]);
   // One byte more than the capacity forces the buffer to grow. The text must come through this
   // unchanged.
   EXPECT_TRUE(statusReserveDescription(&s, s.descriptionCapacity + 1)) << "the buffer stays the plug-in's to grow";
   EXPECT_EQ(text, s.descriptionText());
   close(session);
}

TEST_F(QueryLibrary, AMissingSystemFileFailsTheSessionWithAMessage)
{
   // The library is created directly and not through load(), and the message checked below shows
   // that it then finds no system file.
   lib.reset(new tLibrary(library("zqqpxi.dll")));
   tTestStatus s;
   EXPECT_EQ(0u, fn<openSession_t>("zqqpxi_openPXISession")(0, &s));
   EXPECT_EQ(-380759, s.code);
   EXPECT_NE(std::string::npos, s.text().find("the file does not exist")) << s.text();
}

} // namespace
