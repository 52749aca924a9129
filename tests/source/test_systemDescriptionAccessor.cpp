// The system description accessor over the real simulated "zqqpxi.dll": chassis
// and slot of an address with its two plug-in codes, the slot-1 devices of every
// chassis, everything closed and unloaded after each call, and the slot text of
// the exports answered through it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <boost/make_shared.hpp>

#include <cstring>

#include "source/interfaces/cSystemDescriptionAccessor.h"
#include "source/kvxPluginState.h"
#include "tests/support/RaisedCode.h"
#include "tests/zqqpxi/QpxiTestSupport.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqkvxpxi.h"

using namespace nZqKvxManagerPxiPlugin_15_0;
using namespace qpxitest;

namespace {

// The text is a bare run of objects separated by commas, so systemFile has to wrap it before it
// can be read. Each chassis covers one case: chassis 1 has two devices in slot 1 that differ only
// in function, chassis 2 has a device but none in slot 1, and chassis 5 has u32 values wider than
// a byte.
const char* const kChassis = R"(
   { "number": 1, "slots": 8, "devices": [
      { "slot": 1, "vendor": "Zequora", "model": "ZQ PXIe-4410", "address": [4, 0, 0] },
      { "slot": 1, "vendor": "Zequora", "model": "second in slot 1", "address": [4, 0, 1] },
      { "slot": 2, "vendor": "Other", "model": "DMM", "address": [5, 0, 0] } ] },
   { "number": 2, "slots": 4, "devices": [
      { "slot": 3, "vendor": "Other", "model": "not in slot 1", "address": [7, 0, 0] } ] },
   { "number": 5, "slots": 18, "devices": [
      { "slot": 1, "vendor": "Zequora", "model": "ZQ PXIe-4411", "address": [9, 3, 1],
        "u32": { "0x3000": "0x1FF", "0x3001": "0x103", "0x3002": "0x201" } },
      { "slot": 17, "vendor": "Other", "model": "far", "address": [200, 31, 7] } ] })";

class Accessor : public tQpxiFixture
{
protected:
   // `faults` is the text of JSON fault objects, and the default adds none. Because every accessor
   // call loads the library anew, a system file rewritten here takes effect at the next call.
   void load(const std::string& faults = "") { system(systemFile(kChassis, faults)); }

   // The code raised by `call` (0 when nothing was raised); its description in
   // `raised`.
   template <typename Call>
   int32_t codeOf(Call call)
   {
      // raisedCode empties `raised` before the call, so a description left by an earlier case
      // cannot satisfy a later check. It catches zqerr::Exception only; any other exception leaves
      // the test body and fails the test.
      return raisedCode(call, raised);
   }

   // The description of the accessor's own raise, keys in order.
   void expectRaisedAt(const char* constant, int line)
   {
      // Comparing the dumped texts makes key order count, and an additional key fails too. The
      // line number is part of the text, so the numbers the tests pass here must follow the raises
      // in the accessor's source.
      const nlohmann::ordered_json expected = {{"error_constant", constant},
                                               {"file", "interfaces/cSystemDescriptionAccessor"},
                                               {"line", line},
                                               {"component", "zqkvxpxi"}};
      EXPECT_EQ(expected.dump(), raised.dump());
   }

   cSystemDescriptionAccessor accessor;
   nlohmann::ordered_json raised;
};

TEST_F(Accessor, ChassisAndSlotOfAnAddress)
{
   load();
   struct
   {
      tPciAddress address;
      uint32_t chassis, slot;
   } const known[] = {{{4, 0, 0}, 1, 1}, {{5, 0, 0}, 1, 2}, {{7, 0, 0}, 2, 3}, {{200, 31, 7}, 5, 17}};
   for (const auto& k : known)
   {
      // No expected value is 0, so an output that was never written shows up as a mismatch.
      uint32_t chassis = 0, slot = 0;
      accessor.getChassisAndSlot(k.address, chassis, slot);
      EXPECT_EQ(k.chassis, chassis) << int(k.address.bus);
      EXPECT_EQ(k.slot, slot) << int(k.address.bus);
   }
   // Every call loads the library anew and leaves nothing behind.
   const tAudit a = audit();
   // Four addresses give 4 loads and 4 x 2 = 8 opened handles; reading the two numbers opens
   // nothing further.
   EXPECT_EQ(4u, a.loads);
   EXPECT_EQ(8u, a.opened) << "a session and a device per call";
   expectAllReleased();
}

TEST_F(Accessor, AnAddressTheDescriptionDoesNotKnowIsUnidentified)
{
   load();
   // 77 is no chassis or slot number of the description, so finding it afterwards proves that
   // neither output was written.
   uint32_t chassis = 77, slot = 77;
   // Bus 4, device 0 exists with functions 0 and 1 only, so this also shows that the function
   // takes part in the match.
   EXPECT_EQ(kKvxManErrUnidentified, codeOf([&] { accessor.getChassisAndSlot({4, 0, 7}, chassis, slot); }));
   expectRaisedAt("kKvxManErrUnidentified", 62);  // the library's own description stays behind
   EXPECT_EQ(77u, chassis);
   EXPECT_EQ(77u, slot);
   expectAllReleased();
}

// One row of a fault table, used by both failure tests. A null `faults` stands for no system file
// at all, which differs from an empty text, and `code` is what the accessor must raise.
struct tMappingCase
{
   const char* what;
   const char* faults;
   int32_t code;
};

TEST_F(Accessor, EveryFailureOfTheLibraryBecomesOneOfTwoCodes)
{
   // Status -380751 becomes kKvxManErrUnidentified at whichever step it occurs. Its neighbours
   // -380750 and -380752 become kKvxManErrSoftwareFault, so one exact value is matched and not a
   // range.
   const tMappingCase cases[] = {
      {"not found: session", R"({ "entry": "zqqpxi_openPXISession", "status": -380751 })", kKvxManErrUnidentified},
      {"not found: device", R"({ "entry": "zqqpxi_openDeviceByAddr", "status": -380751, "after": true })",
       kKvxManErrUnidentified},
      {"not found: chassis number",
       R"({ "entry": "zqqpxi_getU32Attribute", "attribute": "0x1000", "status": -380751 })", kKvxManErrUnidentified},
      {"not found: slot number", R"({ "entry": "zqqpxi_getU32Attribute", "attribute": "0x2008", "status": -380751 })",
       kKvxManErrUnidentified},
      {"other: session", R"({ "entry": "zqqpxi_openPXISession", "status": -380700 })", kKvxManErrSoftwareFault},
      {"other: device", R"({ "entry": "zqqpxi_openDeviceByAddr", "status": -380750 })", kKvxManErrSoftwareFault},
      {"other: slot number", R"({ "entry": "zqqpxi_getU32Attribute", "attribute": "0x2008", "status": -380752 })",
       kKvxManErrSoftwareFault},
      {"other: a plug-in code", R"({ "entry": "zqqpxi_openDeviceByAddr", "status": -388807 })",
       kKvxManErrSoftwareFault},
      {"no system file", nullptr, kKvxManErrSoftwareFault},
   };
   for (const tMappingCase& c : cases)
   {
      clearLog();
      // The system file of the previous row is still there, so the row without one has to delete
      // it. Clearing the log first keeps the audit below to this row's single load.
      if (c.faults)
         load(c.faults);
      else
         DeleteFileA(systemPath().c_str());
      uint32_t chassis = 0, slot = 0;
      EXPECT_EQ(c.code, codeOf([&] { accessor.getChassisAndSlot({5, 0, 0}, chassis, slot); })) << c.what;
      if (c.code == kKvxManErrUnidentified)
         expectRaisedAt("kKvxManErrUnidentified", 62);
      else
         expectRaisedAt("kKvxManErrSoftwareFault", 68);
      const tAudit a = audit();
      EXPECT_TRUE(a.clean()) << c.what << ": " << problemsText(a);
      EXPECT_EQ(1u, a.loads) << c.what;
   }
   // Asks Windows itself whether the module is still mapped, independently of what the event log
   // says about unloading.
   EXPECT_EQ(nullptr, GetModuleHandleA("zqqpxi.dll"));
}

TEST_F(Accessor, TheChassisNumberIsWrittenBeforeTheSlotNumberFails)
{
   load(R"({ "entry": "zqqpxi_getU32Attribute", "attribute": "0x2008", "status": -380752 })");
   uint32_t chassis = 0, slot = 55;
   EXPECT_EQ(kKvxManErrSoftwareFault, codeOf([&] { accessor.getChassisAndSlot({5, 0, 0}, chassis, slot); }));
   // The outputs are not written as a unit: {5, 0, 0} lies in chassis 1, which is already stored
   // when the slot query fails, while `slot` keeps its 55. A caller must not read either one after
   // a raise.
   EXPECT_EQ(1u, chassis);
   EXPECT_EQ(55u, slot);
   expectAllReleased();
}

TEST_F(Accessor, TheFirstDeviceOfSlotOneOfEveryChassis)
{
   load();
   std::vector<tSystemSlotDevice> out;
   out.push_back({"earlier", "record", 1, 2, 3});
   accessor.getSystemSlotDevices(out);
   // One record from before, one from chassis 1 and one from chassis 5 make three.
   ASSERT_EQ(3u, out.size());
   EXPECT_EQ("earlier", out[0].vendor) << "the records found follow the ones there";
   EXPECT_EQ("record", out[0].model);
   EXPECT_EQ(1, out[0].bus);

   // Chassis 1: the first of its two slot-1 devices; chassis 2: nothing in slot 1.
   EXPECT_EQ("Zequora", out[1].vendor);
   EXPECT_EQ("ZQ PXIe-4410", out[1].model);
   EXPECT_EQ(4, out[1].bus);
   EXPECT_EQ(0, out[1].device);
   EXPECT_EQ(0, out[1].function);
   // Chassis 5: the low byte of every number (bus 0x1FF, device 0x103, function 0x201).
   EXPECT_EQ("ZQ PXIe-4411", out[2].model);
   // The u32 entries win over the address [9, 3, 1]. Only the bus proves it, since 0x1FF cut to
   // 0xFF differs from 9, whereas 0x103 and 0x201 cut to 3 and 1, the same as in the address.
   EXPECT_EQ(0xFF, out[2].bus);
   EXPECT_EQ(0x03, out[2].device);
   EXPECT_EQ(0x01, out[2].function);
   expectAllReleased();
   // One load serves the walk over all three chassis.
   EXPECT_EQ(1u, audit().loads);
}

TEST_F(Accessor, AnEmptyDescriptionAddsNothing)
{
   // The chassis exists but names no slots or devices, so this is not an empty list of chassis.
   system(systemFile(R"({ "number": 1 })"));
   std::vector<tSystemSlotDevice> out;
   accessor.getSystemSlotDevices(out);
   EXPECT_TRUE(out.empty());
   expectAllReleased();
}

TEST_F(Accessor, ATextWithoutValueIsCopiedAsEmpty)
{
   load(R"({ "entry": "zqqpxi_getStringAttribute", "attribute": "0x1000", "call": 1, "nullText": true })");
   std::vector<tSystemSlotDevice> out;
   accessor.getSystemSlotDevices(out);
   // A missing vendor text does not drop the device. The fault names call 1, so only the first
   // record is affected and the second keeps its vendor.
   ASSERT_EQ(2u, out.size());
   EXPECT_EQ("", out[0].vendor);
   EXPECT_EQ("ZQ PXIe-4410", out[0].model);
   EXPECT_EQ("Zequora", out[1].vendor);
}

TEST_F(Accessor, AFailureAnywhereInTheListLeavesTheVectorAsItWas)
{
   // The rows follow the walk from opening the session to the last number of the last device, with
   // "call" choosing which of the repeated calls fails. Only chassis 1 and 5 yield records, so
   // call 2 of a device attribute belongs to the last device. The expected code equals the
   // injected status, even for -380751, which getChassisAndSlot would translate.
   const tMappingCase cases[] = {
      {"session", R"({ "entry": "zqqpxi_openPXISession", "status": -380761 })", -380761},
      {"chassis list", R"({ "entry": "zqqpxi_getItemContainer", "attribute": 0, "status": -380762 })", -380762},
      {"slot 1 of the second chassis", R"({ "entry": "zqqpxi_openSlotByNumber", "call": 2, "status": -380763 })",
       -380763},
      {"device list of the third chassis",
       R"({ "entry": "zqqpxi_getItemContainer", "attribute": "0x2000", "call": 3, "status": -380764 })", -380764},
      {"model of the last device",
       R"({ "entry": "zqqpxi_getStringAttribute", "attribute": "0x1001", "call": 2, "status": -380765 })", -380765},
      {"function of the last device",
       R"({ "entry": "zqqpxi_getU32Attribute", "attribute": "0x3002", "call": 2, "status": -380766, "after": true })",
       -380766},
      {"not found stays as it is", R"({ "entry": "zqqpxi_openSlotByNumber", "call": 3, "status": -380751 })",
       -380751},
   };
   for (const tMappingCase& c : cases)
   {
      clearLog();
      load(c.faults);
      std::vector<tSystemSlotDevice> out;
      out.push_back({"earlier", "record", 1, 2, 3});
      EXPECT_EQ(c.code, codeOf([&] { accessor.getSystemSlotDevices(out); })) << c.what;
      // The accessor's own raises carry the component "zqkvxpxi", so this tells the two sources
      // apart.
      EXPECT_EQ("zqqpxi", raised.value("component", "")) << c.what << ": the library's description";
      // In the rows for the last device the record of chassis 1 has already been read, so a size
      // of 2 would mean that partial results had leaked into the caller's vector.
      ASSERT_EQ(1u, out.size()) << c.what;
      EXPECT_EQ("earlier", out[0].vendor);
      const tAudit a = audit();
      EXPECT_TRUE(a.clean()) << c.what << ": " << problemsText(a);
   }
   EXPECT_EQ(nullptr, GetModuleHandleA("zqqpxi.dll"));
}

TEST_F(Accessor, AMissingSystemFileIsRaisedUnchangedByTheList)
{
   std::vector<tSystemSlotDevice> out;
   // No load() comes first, so this test has written no system file. The list passes the status
   // on, where getChassisAndSlot answers the same situation with kKvxManErrSoftwareFault.
   EXPECT_EQ(-380759, codeOf([&] { accessor.getSystemSlotDevices(out); }));
   EXPECT_TRUE(out.empty());
   expectAllReleased();
}

// Run in a copy of the program in a folder without "zqqpxi.dll".
TEST(AccessorProbe, DISABLED_WithoutTheLibrary)
{
   // With the library beside the program the load would succeed and the checks below would lose
   // their meaning, so the probe stops here.
   ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((programFolder() + "zqqpxi.dll").c_str()));
   cSystemDescriptionAccessor accessor;
   uint32_t chassis = 0, slot = 0;
   try
   {
      accessor.getChassisAndSlot({4, 0, 0}, chassis, slot);
      // Without this the test would pass when nothing is raised, because the checks sit in the
      // handler.
      ADD_FAILURE() << "nothing raised";
   }
   catch (const zqerr::Exception& e)
   {
      EXPECT_EQ(kKvxManErrSoftwareFault, e.code());
      const auto d = nlohmann::json::parse(e.what());
      EXPECT_EQ("kKvxManErrSoftwareFault", d["error_constant"]);
      // The same line as for a failing library call: a load that fails goes through the same
      // translation.
      EXPECT_EQ(68, d["line"]);
   }
   std::vector<tSystemSlotDevice> out;
   try
   {
      accessor.getSystemSlotDevices(out);
      ADD_FAILURE() << "nothing raised";
   }
   catch (const zqerr::Exception& e)
   {
      EXPECT_EQ(zqapalerr_invalidParameter, e.code()) << "the loader's status, unchanged";
      EXPECT_EQ("zqqpxi.dll", nlohmann::json::parse(e.what())["zqdynlib_debug"]["path"]);
   }

   // Through the exports: the slot text of a chassis device.
   std::vector<tKvxDevice> records;
   records.emplace_back(tPciAddress{4, 0, 0}, "ZQ PXIe-4410", std::vector<tKvxPort>{{1, "MR00:00", "Port 0"}},
                        std::string("MR00"));
   placeDeviceCache(new cPxiKvxDeviceCache(boost::make_shared<cSystemDescriptionAccessor>(), records));
   char buffer[kStringBufferSize] = "untouched";
   // The export returns the code instead of raising it. The first argument is the position of the
   // device in `records`.
   EXPECT_EQ(kKvxManErrSoftwareFault, kvxPlugin_getDeviceAttributeUTF8(0, kKvxManAttrSlotText, buffer));
   EXPECT_STREQ("untouched", buffer);
   kvxPlugin_finalize();
}

TEST_F(Accessor, WithoutTheLibrary)
{
   // No libraries are named, so none is copied beside the program. The filter must match the
   // probe's name exactly: if it selects nothing, passed() does not find its "1 test." line and
   // this test fails.
   const tProbe probe = runProbe(scratch, "AccessorProbe.DISABLED_WithoutTheLibrary");
   EXPECT_TRUE(probe.passed()) << probe.output;
}

// The slot text of the exports, from a cache built from records with the real
// accessor.
class SlotText : public Accessor
{
protected:
   void SetUp() override
   {
      // The base comes first here and last in TearDown, so the cache exists only while the fixture
      // is set up.
      Accessor::SetUp();
      std::vector<tKvxDevice> records;
      records.emplace_back(tPciAddress{5, 0, 0}, "ZQ PXIe-4410",
                           std::vector<tKvxPort>{{1, "MR00:00", "Port 0"}}, std::string("MR00"));
      records.emplace_back(tPciAddress{200, 31, 7}, "ZQ PXIe-4411",
                           std::vector<tKvxPort>{{1, "MR00:00", "Port 0"}}, std::string("MR00"));
      // No device of kChassis has bus 6; this record serves the unidentified case.
      records.emplace_back(tPciAddress{6, 0, 0}, "ZQ PXIe-4410",
                           std::vector<tKvxPort>{{1, "MR00:00", "Port 0"}}, std::string("MR00"));
      placeDeviceCache(new cPxiKvxDeviceCache(boost::make_shared<cSystemDescriptionAccessor>(), records));
   }
   void TearDown() override
   {
      kvxPlugin_finalize();
      Accessor::TearDown();
   }
};

TEST_F(SlotText, IsAskedOfTheSystemDescription)
{
   // The cache was placed before this system file was written, which works because the slot is
   // looked up at the time of the query.
   load();
   char buffer[kStringBufferSize] = {};
   ASSERT_EQ(0, kvxPlugin_getDeviceAttributeUTF8(0, kKvxManAttrSlotText, buffer));
   // Chassis 1 and slot 2 of {5, 0, 0}. The description calls that device "DMM" while the record
   // says "ZQ PXIe-4410", so the address alone decides.
   EXPECT_STREQ("PXI1Slot2", buffer);
   ASSERT_EQ(0, kvxPlugin_getDeviceAttributeUTF8(1, kKvxManAttrSlotText, buffer));
   EXPECT_STREQ("PXI5Slot17", buffer);

   // An address that the description does not know.
   std::strcpy(buffer, "untouched");
   EXPECT_EQ(kKvxManErrUnidentified, kvxPlugin_getDeviceAttributeUTF8(2, kKvxManAttrSlotText, buffer));
   EXPECT_STREQ("untouched", buffer);
   // Any other failure of the library.
   DeleteFileA(systemPath().c_str());
   // Device 0 was answered a moment ago and fails now, so an earlier slot text is not kept for
   // reuse.
   EXPECT_EQ(kKvxManErrSoftwareFault, kvxPlugin_getDeviceAttributeUTF8(0, kKvxManAttrSlotText, buffer));
   EXPECT_STREQ("untouched", buffer);
   // Two answered and two failed queries; a failure costs a load as well.
   EXPECT_EQ(4u, audit().loads) << "one load per query";
   expectAllReleased();
}

}  // namespace
