// The item classes over the real simulated "zqqpxi.dll": what each operation asks
// the library, handle ownership (wrapped before a failure is raised, duplicated
// for copies, closed once), the container walk, and the raised statuses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <memory>

#include "tests/support/RaisedCode.h"
#include "tests/zqqpxi/QpxiTestSupport.h"
#include "zqerr/Exception.h"
#include "zqqpxi/zqqpxi.h"

using namespace qpxitest;
using namespace zqqpxi;

namespace {

// One call that reached the library, as the recorder saw it.
struct tCall
{
   // Some names carry the kind or attribute asked for, such as "getU32Attribute 0x1000" or
   // "openContainingItem 2". Kinds of containing items are written in decimal, attributes and
   // container kinds in hexadecimal.
   std::string name;
   uint64_t in;        // the item or container handle given (0 for none)
   // For a string attribute this is 1 when a text came back and 0 when the pointer was null. Calls
   // that return nothing leave 0.
   uint64_t out;       // the handle or value returned
   // Also 0 when the caller passed no status object, so 0 alone does not prove that one was given.
   int32_t statusIn;   // the code of the status object given
   int32_t statusOut;  // and after the call
};

// Passes every call on to the real library and notes it.
class tRecorder : public QPXILibrary
{
public:
   // Keeps a reference and does not own the library, which must therefore outlive the recorder.
   explicit tRecorder(QPXILibrary& real) : _real(real) {}
   std::vector<tCall> calls;

   std::vector<std::string> names() const
   {
      std::vector<std::string> n;
      for (const tCall& c : calls)
         n.push_back(c.name);
      return n;
   }
   // The calls of one name.
   std::vector<tCall> of(const std::string& name) const
   {
      // The whole name is compared, so "getU32Attribute" alone finds nothing; the attribute must
      // be part of the name asked for.
      std::vector<tCall> found;
      for (const tCall& c : calls)
         if (c.name == name)
            found.push_back(c);
      return found;
   }

   ItemHandle openPXISession(uint32_t options, tStatus* s) override
   {
      return note("openPXISession", 0, s, [&] { return _real.openPXISession(options, s); });
   }
   ItemHandle openChassisByNumber(ItemHandle h, uint32_t n, tStatus* s) override
   {
      return note("openChassisByNumber", h, s, [&] { return _real.openChassisByNumber(h, n, s); });
   }
   ItemHandle openSlotByNumber(ItemHandle h, uint32_t n, tStatus* s) override
   {
      return note("openSlotByNumber", h, s, [&] { return _real.openSlotByNumber(h, n, s); });
   }
   ItemHandle openDeviceByAddr(ItemHandle h, const DeviceAddress* a, tStatus* s) override
   {
      return note("openDeviceByAddr", h, s, [&] { return _real.openDeviceByAddr(h, a, s); });
   }
   ItemHandle openContainingItem(ItemHandle h, uint32_t kind, tStatus* s) override
   {
      return note("openContainingItem " + std::to_string(kind), h, s,
                  [&] { return _real.openContainingItem(h, kind, s); });
   }
   uint32_t getU32Attribute(ItemHandle h, uint32_t id, tStatus* s) override
   {
      return static_cast<uint32_t>(
         note("getU32Attribute " + hex(id), h, s, [&] { return _real.getU32Attribute(h, id, s); }));
   }
   const char* getStringAttribute(ItemHandle h, uint32_t id, tStatus* s) override
   {
      // A pointer does not fit the recorder's number result, so the lambda stores the text in this
      // local and reports just whether there was one.
      const char* text = nullptr;
      note("getStringAttribute " + hex(id), h, s, [&] {
         text = _real.getStringAttribute(h, id, s);
         return uint64_t(text != nullptr);
      });
      return text;
   }
   ContainerHandle getItemContainer(ItemHandle h, uint32_t kind, tStatus* s) override
   {
      return note("getItemContainer " + hex(kind), h, s, [&] { return _real.getItemContainer(h, kind, s); });
   }
   ContainerHandle duplicateItemContainer(ContainerHandle c, tStatus* s) override
   {
      return note("duplicateItemContainer", c, s, [&] { return _real.duplicateItemContainer(c, s); });
   }
   ItemIterator ItemIterator_begin(ContainerHandle c, tStatus* s) override
   {
      return note("begin", c, s, [&] { return _real.ItemIterator_begin(c, s); });
   }
   ItemHandle ItemIterator_nextItem(ContainerHandle c, ItemIterator* it, tStatus* s) override
   {
      return note("nextItem", c, s, [&] { return _real.ItemIterator_nextItem(c, it, s); });
   }
   ItemIterator ItemIterator_end(ContainerHandle c, tStatus* s) override
   {
      return note("end", c, s, [&] { return _real.ItemIterator_end(c, s); });
   }
   void destroyItemContainer(ContainerHandle c) override
   {
      // Calls without a status bypass note() and are entered before they are passed on, with zeros
      // for the result and both codes.
      calls.push_back({"destroyItemContainer", c, 0, 0, 0});
      _real.destroyItemContainer(c);
   }
   ItemHandle duplicate(ItemHandle h, tStatus* s) override
   {
      return note("duplicate", h, s, [&] { return _real.duplicate(h, s); });
   }
   void close(ItemHandle h) override
   {
      calls.push_back({"close", h, 0, 0, 0});
      _real.close(h);
   }
   uint32_t waitForSessionInvalidation(ItemHandle h, uint32_t v, tStatus* s) override
   {
      return static_cast<uint32_t>(
         note("waitForSessionInvalidation", h, s, [&] { return _real.waitForSessionInvalidation(h, v, s); }));
   }
   void cancelWaitForInvalidation(ItemHandle h) override
   {
      calls.push_back({"cancelWaitForInvalidation", h, 0, 0, 0});
      _real.cancelWaitForInvalidation(h);
   }

private:
   static std::string hex(uint32_t v)
   {
      // The longest text is "0x" with eight digits and the terminator, 11 characters, so 16 are
      // enough.
      char b[16];
      std::snprintf(b, sizeof b, "0x%x", v);
      return b;
   }
   // Reads the status code on both sides of the real call, because the same object is changed in
   // place. The entry is added once the call has returned, so the list follows the order of
   // completion.
   uint64_t note(const std::string& name, uint64_t in, tStatus* s, const std::function<uint64_t()>& call)
   {
      const int32_t before = s ? s->code : 0;
      const uint64_t out = call();
      calls.push_back({name, in, out, before, s ? s->code : 0});
      return out;
   }

   QPXILibrary& _real;
};

// The tests lean on the details here: numbers 1 and 7 leave 2 unused, chassis 7 has no model, no
// bridges and no devices, slot 1 of chassis 1 holds two devices, and the device in slot 3 differs
// from it in every part of its address.
const char* const kChassis = R"(
   { "number": 1, "slots": 4, "model": "ZQ PXIe-1088", "triggerBridges": 2, "devices": [
      { "slot": 1, "vendor": "Zequora", "model": "ZQ PXIe-4410", "address": [4, 0, 0] },
      { "slot": 1, "vendor": "Zequora", "model": "second in slot 1", "address": [4, 0, 1] },
      { "slot": 3, "vendor": "Other", "model": "DMM", "address": [5, 1, 2] } ] },
   { "number": 7, "slots": 2 })";

// The real library, a recorder in front of it, and the code and description of
// what an operation raised.
class Items : public tQpxiFixture
{
protected:
   // Loads the stand-in with the sample chassis and the faults given.
   void load(const std::string& faults = "")
   {
      // A test may load several times with different faults, so the previous recorder and library
      // go first. Items of the previous load must be gone by then, since they close their handles
      // through the recorder.
      unload();
      system(systemFile(kChassis, faults));
      tStatus status;
      real.reset(new DynamicQPXILibrary(status));
      ASSERT_EQ(0, status.code) << status.descriptionText();
      // Reached only if the load succeeded. The assertion above leaves just this function, so
      // after a failure the recorder stays null.
      recorder.reset(new tRecorder(*real));
   }
   void unload()
   {
      // The recorder refers to the real library and has to go before it.
      recorder.reset();
      real.reset();
   }
   void TearDown() override
   {
      // The library is released before the base fixture tears down, also when a test ended early
      // on a failed assertion. Items local to the test body are already destroyed at this point.
      unload();
      tQpxiFixture::TearDown();
   }

   // Items made from this session call through the recorder, so their closes are noted too. They
   // must be destroyed before unload(), which is why the tests keep them in an inner block.
   Session session() { return Session::open(*recorder, 0); }

   // The code raised by `call` (0 when nothing was raised); the description is
   // kept in `raised`.
   template <typename Call>
   int32_t codeOf(Call call)
   {
      return raisedCode(call, raised);
   }

   std::unique_ptr<DynamicQPXILibrary> real;
   std::unique_ptr<tRecorder> recorder;
   nlohmann::json raised;
};

TEST_F(Items, TheItemModelOfTheDescription)
{
   // Walks the sample from the session down to devices and back up to their slot and chassis,
   // comparing with the numbers in kChassis. The vectors come in the order of the JSON text.
   load();
   {
      const Session s = session();
      const std::vector<Chassis> chassis = s.getChassis();
      ASSERT_EQ(2u, chassis.size());
      EXPECT_EQ(1u, chassis[0].getU32Attribute(0x1000));
      EXPECT_EQ(7u, chassis[1].getU32Attribute(ChassisAttribute(0x1000)));
      EXPECT_STREQ("ZQ PXIe-1088", chassis[0].getStringAttribute(ChassisAttribute(0x1001)));
      EXPECT_EQ(4u, chassis[0].getSlots().size());
      EXPECT_EQ(2u, chassis[1].getSlots().size());

      const std::vector<TriggerBridge> bridges = chassis[0].getTriggerBridges();
      ASSERT_EQ(2u, bridges.size());
      EXPECT_EQ(1u, bridges[1].getChassis().getU32Attribute(0x1000));
      EXPECT_TRUE(chassis[1].getTriggerBridges().empty());

      const Slot first = chassis[0].openFirstSlot();
      EXPECT_EQ(1u, first.getU32Attribute(SlotAttribute(0x2008)));
      EXPECT_EQ(1u, first.getChassis().getU32Attribute(0x1000));
      const std::vector<Device> devices = first.getDevices();
      ASSERT_EQ(2u, devices.size());
      EXPECT_STREQ("ZQ PXIe-4410", devices[0].getStringAttribute(DeviceAttribute::modelName));
      EXPECT_STREQ("second in slot 1", devices[1].getStringAttribute(DeviceAttribute::modelName));
      EXPECT_STREQ("Zequora", devices[1].getStringAttribute(DeviceAttribute::vendorName));
      EXPECT_TRUE(chassis[1].openFirstSlot().getDevices().empty());

      // The last three numbers are those of the "address" list in the sample, bus 5, device 1 and
      // function 2, with a leading 0 that the sample does not give.
      const Device dmm = s.openDeviceByAddr(DeviceAddress{0, 5, 1, 2});
      EXPECT_EQ((DeviceAddress{0, 5, 1, 2}), dmm.getAddress());
      EXPECT_EQ(3u, dmm.getU32Attribute(DeviceAttribute::slotNumber));
      EXPECT_EQ(1u, dmm.getU32Attribute(DeviceAttribute::chassisNumber));
      EXPECT_EQ(3u, dmm.getSlot().getU32Attribute(0x2008));
      EXPECT_EQ(1u, dmm.getChassis().getU32Attribute(0x1000));
      EXPECT_EQ(7u, s.openChassisByNumber(7).getU32Attribute(0x1000));

      // The generic container of Item: the same walk.
      const std::vector<Item> generic = s.getItemContainer(kContainerChassisOfSession);
      ASSERT_EQ(2u, generic.size());
      EXPECT_EQ(7u, generic[1].getU32Attribute(0x1000));

      EXPECT_EQ(0u, s.waitForSessionInvalidation(10));
      s.cancelWaitForInvalidation();
   }
   // Every call that can fail was given a fresh status.
   for (const tCall& c : recorder->calls)
      EXPECT_EQ(0, c.statusIn) << c.name;
   // The items died with the block above. The recorded calls are read before this line because
   // unload() destroys the recorder.
   unload();
   expectAllReleased();
   // The item model's containers and containing items, as asked.
   EXPECT_EQ(1u, logged("zqqpxi call zqqpxi_cancelWaitForInvalidation"));
}

TEST_F(Items, CopiesOwnADuplicateAndMovesHandTheHandleOn)
{
   load();
   {
      Session s = session();
      const ItemHandle original = s.handle();
      {
         Session copy(s);
         // The copy must have a handle of its own. If both shared one, the end of the inner block
         // would close the handle that `s` still uses.
         EXPECT_NE(original, copy.handle());
         EXPECT_NE(0u, copy.handle());
         EXPECT_EQ(1u, copy.openChassisByNumber(1).getU32Attribute(0x1000));
         // Starts from handle 0, so the assignment has to obtain a handle by duplicating the one
         // in `copy`.
         Item assigned(*recorder, 0);
         assigned = copy;
         EXPECT_NE(copy.handle(), assigned.handle());
         // One duplicate comes from the copy constructor and one from the copy assignment.
         EXPECT_EQ(2u, recorder->of("duplicate").size());

         Session moved(std::move(copy));
         // The source of a move is left with handle 0, so its destructor cannot close the handle
         // that `moved` now owns.
         EXPECT_EQ(0u, copy.handle());
         EXPECT_EQ(2u, recorder->of("duplicate").size()) << "a move duplicates nothing";
      }
      EXPECT_EQ(original, s.handle());
   }
   unload();
   expectAllReleased();
}

TEST_F(Items, AnItemWithHandleZeroIsCopiedWithoutTheLibraryAndStillClosed)
{
   load();
   {
      const Device none(*recorder, 0);
      const Device copy(none);
      EXPECT_EQ(0u, copy.handle());
      EXPECT_TRUE(recorder->of("duplicate").empty());
   }
   // Both entries are the destructors closing handle 0. Nothing else was called, as neither the
   // construction from a bare handle nor the copy of a zero handle reaches the library.
   ASSERT_EQ(2u, recorder->calls.size());
   for (const tCall& c : recorder->calls)
   {
      EXPECT_EQ("close", c.name);
      EXPECT_EQ(0u, c.in);
   }
}

TEST_F(Items, AFailingOpenIsRaisedAfterItsHandleWasWrappedAndClosed)
{
   // With "after" set, the fault strikes once the real work is done, so the call returns a live
   // handle together with the error. That handle leaks unless it is wrapped before the status is
   // checked.
   load(R"({ "entry": "zqqpxi_openSlotByNumber", "status": -380701, "after": true },
           { "entry": "zqqpxi_openContainingItem", "attribute": 2, "status": -380702, "after": true })");
   {
      const Session s = session();
      const Chassis one = s.openChassisByNumber(1);
      EXPECT_EQ(-380701, codeOf([&] { one.openFirstSlot(); }));
      EXPECT_EQ("zqqpxi", raised["component"]) << "the library's description travels unchanged";
      const tCall open = recorder->of("openSlotByNumber").at(0);
      ASSERT_NE(0u, open.out);
      // The handle that came with the error is the last one closed, and this has happened by the
      // time the exception reaches the test. The session and chassis are still open here.
      EXPECT_EQ(open.out, recorder->calls.back().in);
      EXPECT_EQ("close", recorder->calls.back().name);

      const Device dmm = s.openDeviceByAddr(DeviceAddress{0, 5, 1, 2});
      // The fault's attribute 2 matches the kind that getSlot asks for. getChassis asks for kind 1
      // and passes, which shows that the fault is tied to the kind and not to the entry point as a
      // whole.
      EXPECT_EQ(-380702, codeOf([&] { dmm.getSlot(); }));
      EXPECT_EQ(1u, dmm.getChassis().getU32Attribute(0x1000)) << "kind 1 is not affected";
   }
   unload();
   expectAllReleased();
}

// One way to make an operation fail. An empty fault text means that the sample data itself
// provokes the error, for example by asking for a chassis that is not there.
struct tRaiseCase
{
   // Serves as the label in failure messages and also selects the operation in the test, so the
   // two spellings must match.
   const char* what;
   const char* faults;
   int32_t code;
};

// Every operation raises the library's code; the library's description comes along.
TEST_F(Items, EveryOperationRaisesTheLibrarysStatus)
{
   const tRaiseCase cases[] = {
      {"session", R"({ "entry": "zqqpxi_openPXISession", "status": -380711 })", -380711},
      {"chassis by number", "", -380751},
      {"device by address", "", -380751},
      {"u32 attribute", "", -380752},
      {"string attribute", "", -380752},
      {"container", R"({ "entry": "zqqpxi_getItemContainer", "attribute": 0, "status": -380712 })", -380712},
      {"begin", R"({ "entry": "zqqpxi_ItemIterator_begin", "status": -380713 })", -380713},
      {"end", R"({ "entry": "zqqpxi_ItemIterator_end", "call": 2, "status": -380714 })", -380714},
      {"duplicate", R"({ "entry": "zqqpxi_duplicate", "status": -380715 })", -380715},
      {"wait", R"({ "entry": "zqqpxi_waitForSessionInvalidation", "status": -380716 })", -380716},
   };
   for (const tRaiseCase& c : cases)
   {
      // The log is emptied before each load so that the audit covers one case.
      clearLog();
      load(c.faults);
      const std::string what = c.what;
      const int32_t code = codeOf([&] {
         // Opened inside the lambda, so the session is destroyed before codeOf returns and the
         // later unload() finds no item left. The "session" case raises here already.
         const Session s = session();
         // The cases without a fault rely on the sample: there is no chassis 2, no function 7 at
         // bus 4, device 0, no slot attribute 0x2008 on a chassis, and no model for chassis 7.
         if (what == "chassis by number") s.openChassisByNumber(2);
         if (what == "device by address") s.openDeviceByAddr(DeviceAddress{0, 4, 0, 7});
         if (what == "u32 attribute") s.openChassisByNumber(1).getU32Attribute(0x2008);
         if (what == "string attribute") s.openChassisByNumber(7).getStringAttribute(0x1001);
         if (what == "container" || what == "begin" || what == "end") s.getChassis();
         if (what == "duplicate") Session copy(s);
         if (what == "wait") s.waitForSessionInvalidation(1);
      });
      EXPECT_EQ(c.code, code) << c.what;
      EXPECT_EQ("zqqpxi", raised.value("component", "")) << c.what << ": " << raised.dump();
      unload();
      const tAudit a = audit();
      EXPECT_TRUE(a.clean()) << c.what << ": " << problemsText(a);
   }
}

TEST_F(Items, AWarningIsNotRaisedAndTheNextCallStartsFromZero)
{
   // Limited to the first call, so the second read shows whether the 5 was carried over.
   load(R"({ "entry": "zqqpxi_getU32Attribute", "status": 5, "after": true, "call": 1 })");
   const Session s = session();
   const Chassis one = s.openChassisByNumber(1);
   EXPECT_EQ(1u, one.getU32Attribute(0x1000));
   EXPECT_EQ(1u, one.getU32Attribute(0x1000));
   const std::vector<tCall> reads = recorder->of("getU32Attribute 0x1000");
   ASSERT_EQ(2u, reads.size());
   EXPECT_EQ(5, reads[0].statusOut);
   // The first call left 5 behind, yet the second was given 0. With a reused status the old
   // warning would look like the result of the new call.
   EXPECT_EQ(0, reads[1].statusIn);
}

TEST_F(Items, AnEmptyContainerGivesAnEmptyVectorAndIsDestroyed)
{
   load();
   {
      const Session s = session();
      const Chassis seven = s.openChassisByNumber(7);
      const Slot first = seven.openFirstSlot();
      // Drops the calls that opened the items, so the list below holds just those of getDevices.
      recorder->calls.clear();
      EXPECT_TRUE(first.getDevices().empty());
      EXPECT_EQ((std::vector<std::string>{"getItemContainer 0x2000", "begin", "end", "destroyItemContainer"}),
                recorder->names());
      // The container that was handed out is the one destroyed, even though begin already equals
      // end and no item was taken.
      EXPECT_EQ(recorder->calls[0].out, recorder->calls[3].in);
   }
   unload();
   expectAllReleased();
}

TEST_F(Items, TheWalkDuplicatesEachDeliveredItemAndClosesTheDelivered)
{
   load();
   {
      const Session s = session();
      recorder->calls.clear();
      const std::vector<Chassis> chassis = s.getChassis();
      ASSERT_EQ(2u, chassis.size());
      // Each pass asks for the end, takes an item, duplicates it for the vector and closes the
      // delivered handle. Two items therefore need two passes and a third end that stops the walk.
      EXPECT_EQ((std::vector<std::string>{"getItemContainer 0x0", "begin", "end", "nextItem", "duplicate", "close",
                                          "end", "nextItem", "duplicate", "close", "end", "destroyItemContainer"}),
                recorder->names());
      const std::vector<tCall>& c = recorder->calls;
      // Entry 3 delivers the first item. Entry 4 duplicates that handle and entry 5 closes it, so
      // the vector's chassis owns the duplicate and not the delivered handle. Entry 8 is the
      // duplicate for the second chassis.
      EXPECT_EQ(c[3].out, c[4].in);
      EXPECT_EQ(c[3].out, c[5].in);
      EXPECT_EQ(c[4].out, chassis[0].handle());
      EXPECT_EQ(c[8].out, chassis[1].handle());
      // end is asked anew on every pass
      EXPECT_EQ(3u, recorder->of("end").size());
   }
   unload();
   expectAllReleased();
}

TEST_F(Items, ANextItemThatFailsAppendsAndClosesBeforeTheRaise)
{
   // After delivering its item (a handle comes with the failure), and at once
   // (handle 0 with the failure).
   for (const char* after : {"true", "false"})
   {
      clearLog();
      load(std::string(R"({ "entry": "zqqpxi_ItemIterator_nextItem", "call": 2, "status": -380721, "after": )") +
           after + " }");
      {
         const Session s = session();
         recorder->calls.clear();
         EXPECT_EQ(-380721, codeOf([&] { s.getChassis(); })) << after;
         // In both cases the second item is appended before the status is raised. With a delivered
         // handle it is duplicated first. With handle 0 there is no duplicate, since copying a
         // zero handle skips the library, but close is still called. The three closes in a row are
         // the delivered 0 and the two vector elements.
         const std::vector<std::string> expected =
            std::string(after) == "true"
               ? std::vector<std::string>{"getItemContainer 0x0", "begin", "end", "nextItem", "duplicate", "close",
                                          "end", "nextItem", "duplicate", "close",
                                          // the vector dies with the raise, then the container
                                          "close", "close", "destroyItemContainer"}
               : std::vector<std::string>{"getItemContainer 0x0", "begin", "end", "nextItem", "duplicate", "close",
                                          "end", "nextItem", "close", "close", "close", "destroyItemContainer"};
         EXPECT_EQ(expected, recorder->names()) << after;
      }
      unload();
      const tAudit a = audit();
      EXPECT_TRUE(a.clean()) << after << ": " << problemsText(a);
   }
}

TEST_F(Items, AnEndBeyondTheItemsFailsInNextItem)
{
   // The session has two chassis, and the fault puts the end at three. The walk goes on to a third
   // nextItem, and the code raised is the library's own, not one set by the fault.
   load(R"({ "entry": "zqqpxi_ItemIterator_end", "count": 3 })");
   {
      const Session s = session();
      EXPECT_EQ(-380755, codeOf([&] { s.getChassis(); }));
   }
   unload();
   expectAllReleased();
}

// A container is destroyed only when it came with success: a handle given back
// with a failure is none of ours (an item handle is different: it is wrapped,
// and closed, before the status is looked at).
TEST_F(Items, AContainerThatComesWithAFailureIsNotDestroyed)
{
   load(R"({ "entry": "zqqpxi_getItemContainer", "status": -380731, "after": true })");
   {
      const Session s = session();
      EXPECT_EQ(-380731, codeOf([&] { s.getChassis(); }));
      EXPECT_TRUE(recorder->of("destroyItemContainer").empty());
   }
   unload();
   const tAudit a = audit();
   EXPECT_EQ(a.containers, 1u);
   EXPECT_EQ(a.destroyed, 0u);
   EXPECT_EQ(a.opened, a.closed) << problemsText(a);
}

TEST_F(Items, ADuplicateThatComesWithAFailureIsClosed)
{
   load(R"({ "entry": "zqqpxi_duplicate", "status": -380732, "after": true })");
   {
      const Session s = session();
      // The raise leaves the copy's constructor, yet the duplicate it received must not be lost.
      // The next lines check that this handle was closed.
      EXPECT_EQ(-380732, codeOf([&] { Session copy(s); }));
      const tCall dup = recorder->of("duplicate").at(0);
      EXPECT_NE(0u, dup.out);
      EXPECT_EQ("close", recorder->calls.back().name);
      EXPECT_EQ(dup.out, recorder->calls.back().in);
   }
   unload();
   expectAllReleased();
}

TEST_F(Items, GetAddressReadsFunctionThenDeviceThenBus)
{
   // Replaces the bus number read back with 0x1FF, which needs nine bits. A bus cut down to a byte
   // would come out as 0xFF and fail the comparison below.
   load(R"({ "entry": "zqqpxi_getU32Attribute", "attribute": "0x3000", "value": "0x1FF" })");
   {
      const Session s = session();
      const Device dmm = s.openDeviceByAddr(DeviceAddress{0, 5, 1, 2});
      recorder->calls.clear();
      EXPECT_EQ((DeviceAddress{0, 0x1FF, 1, 2}), dmm.getAddress());
      // The order of the reads decides which error is raised when more than one would fail, so it
      // is checked as well as the values.
      EXPECT_EQ((std::vector<std::string>{"getU32Attribute 0x3002", "getU32Attribute 0x3001",
                                          "getU32Attribute 0x3000"}),
                recorder->names());
   }
   // The first failing read is raised and the later ones are not made.
   const std::pair<const char*, size_t> failing[] = {{"0x3002", 1}, {"0x3001", 2}, {"0x3000", 3}};
   for (const auto& f : failing)
   {
      unload();
      load(std::string(R"({ "entry": "zqqpxi_getU32Attribute", "status": -380741, "attribute": ")") + f.first +
           "\" }");
      const Session s = session();
      const Device dmm = s.openDeviceByAddr(DeviceAddress{0, 5, 1, 2});
      // Cleared after the opens, so the size compared below counts the reads of getAddress alone.
      recorder->calls.clear();
      EXPECT_EQ(-380741, codeOf([&] { dmm.getAddress(); })) << f.first;
      EXPECT_EQ(f.second, recorder->calls.size()) << f.first;
   }
}

}  // namespace
