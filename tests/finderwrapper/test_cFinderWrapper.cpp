// The finder wrapper over the simulated finder "zqkvxf.dll" and its variants:
// which items it keeps, how it records failures, and that every list it opens is
// closed once and the library unloaded.
#include "finderwrapper/cFinderWrapper.h"

#include <cstring>

#include "tests/support/tSimTest.h"
#include "tools/platform/tToolAccess.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0;
using zqtest::variant;

namespace {

// keptBuses tells items apart by this attribute: for the item at address [3, 0, 0] it reads 3.
// Expectations can then list bus numbers instead of item handles.
constexpr uint32_t kBusAttribute = 0xF000F010;

// Five items; the bus number tells them apart.
const char* const kFiveItems = R"({
  "finder": [
    { "kind": "0xF000", "address": [1, 0, 0], "model": "ZQ PCIe-4430" },
    { "kind": "0xF000", "address": [2, 0, 0], "model": null },
    { "kind": "0xF000", "address": [3, 0, 0], "model": "three" },
    { "kind": 1,        "address": [4, 0, 0], "model": "four", "linkValue": 16 },
    { "kind": "0xF000", "address": [5, 0, 0], "model": "five" }
  ]%s
})";

// Fills the %s in kFiveItems. `faults` is the inside of a JSON array, one object or several
// separated by commas; when it is empty the text has no "faults" member at all. kFiveItems is a
// format string, so a literal percent sign in it would have to be doubled.
std::string fiveItems(const std::string& faults = "")
{
   // Items and faults together must stay below 2048 characters: snprintf cuts off the rest, and
   // the JSON would lose its closing brace.
   char text[2048];
   // The joined fault text is a temporary that lives until the end of this full expression, so its
   // c_str() stays valid during the call.
   std::snprintf(text, sizeof text, kFiveItems,
                 faults.empty() ? "" : (",\n  \"faults\": [" + faults + "]").c_str());
   return text;
}

// Adds to the shared fixture a way to name the kept items and a balance check bound to the finder
// library.
class FinderWrapper : public zqtest::tSimTest
{
protected:
   // The bus numbers of the kept items, in the wrapper's order.
   std::vector<uint32_t> keptBuses(const cFinderWrapper& finder)
   {
      // A status of its own lets the items be read even when the test's status already holds a
      // warning, such as the 17 that a fetch can leave there.
      tStatusRecord status;
      std::vector<tFinderItem> items;
      finder.getItems(items, status);
      std::vector<uint32_t> buses;
      for (tFinderItem item : items)
      {
         // Stays 0 if the read fails. No item of kFiveItems has bus 0, so a failed read also shows
         // up in the compared list.
         uint32_t bus = 0;
         finder.getU32Attribute(item, kBusAttribute, &bus, status);
         buses.push_back(bus);
      }
      // One check covers getItems and every read: the first failure stays in the record and turns
      // the later calls into no-ops. The message names the place that recorded it.
      EXPECT_EQ(status.code, 0) << status.file << ":" << status.line;
      return buses;
   }

   // `loads` is how often the library is expected to be loaded over the test. The qualified call
   // is needed because this method hides the base's method of the same name. Call it once the
   // wrappers are closed or destroyed, since a list still open would not balance.
   void expectBalanced(size_t loads = 1) const { tSimTest::expectBalanced("zqkvxf", loads); }
};

using Buses = std::vector<uint32_t>;

// Three wrappers live at once over the same five items. Kind 0xF000 skips the fourth item and
// keeps the order of the rest, kind 1 keeps just the fourth, and kind 7 matches nothing, which is
// an empty result and no failure.
TEST_F(FinderWrapper, KeepsTheItemsOfItsKindInListOrder)
{
   system(fiveItems());
   {
      // The block ends the wrappers' lives before the log is checked, because their destructors
      // close the lists and let go of the library.
      tStatusRecord status;
      cFinderWrapper finder(0xF000, status);
      EXPECT_EQ(status.code, 0);
      EXPECT_TRUE(finder.isLibraryLoaded());
      EXPECT_NE(finder.getList(), 0u);
      EXPECT_TRUE(finder.isDeviceApiAvailable());
      EXPECT_TRUE(finder.isConnectionStatsAvailable());
      EXPECT_EQ(keptBuses(finder), (Buses{1, 2, 3, 5}));

      tStatusRecord status1;
      cFinderWrapper kindOne(1, status1);
      EXPECT_EQ(status1.code, 0);
      EXPECT_EQ(keptBuses(kindOne), (Buses{4}));

      tStatusRecord status7;
      cFinderWrapper none(7, status7);
      EXPECT_EQ(status7.code, 0);
      EXPECT_EQ(none.getItemCount(), 0u);
   }
   // three lists, each closed once by its wrapper; the library, loaded once for
   // the three, is unloaded when the last one goes
   expectBalanced(1);
   // One list for each of the kinds 0xF000, 1 and 7; the empty result of kind 7 still had a list
   // to close.
   EXPECT_EQ(accounts().callsOf("nZQPXIFINDER100_closeList"), 3u);
}

// An item that cannot be inspected is dropped and its failure forgotten.
TEST_F(FinderWrapper, DropsItemsThatCannotBeInspected)
{
   struct tCase
   {
      const char* name;
      const char* faults;
      Buses kept;
      // Counted before keptBuses runs, as that helper reads through the same entry point.
      size_t kindReads;  // items whose kind the wrapper asks for
   };
   // For getNthItem "attribute" holds the zero-based index, so 2 hits the third item; "call" picks
   // the nth call of an entry, and "after" lets the entry do its work before it returns the
   // status. In the first case four of the five items are fetched, which gives 4 kind reads, and
   // the item of kind 1 then drops out, which leaves buses 1, 2 and 5.
   const tCase cases[] = {
      {"third item cannot be fetched",
       R"({ "entry": "nZQPXIFINDER100_getNthItem", "attribute": 2, "status": -55004 })", {1, 2, 5}, 4},
      // a handle of 0 is no item: the finder is not asked about it
      {"handle of the second item is 0",
       R"({ "entry": "nZQPXIFINDER100_getNthItem", "attribute": 1, "value": 0 })", {1, 3, 5}, 4},
      {"kind of the first item cannot be read",
       R"({ "entry": "nZQPXIFINDER100_getU32Attribute", "attribute": 0, "call": 1, "status": -55003 })",
       {2, 3, 5}, 5},
      {"kind read of the last item fails after writing the right kind",
       R"({ "entry": "nZQPXIFINDER100_getU32Attribute", "attribute": 0, "call": 5, "status": -55077, "after": true })",
       {1, 2, 3}, 5},
      {"the list claims more items than it has",
       R"({ "entry": "nZQPXIFINDER100_openList", "count": 7 })", {1, 2, 3, 5}, 5},
      {"the list claims fewer items than it has",
       R"({ "entry": "nZQPXIFINDER100_openList", "count": 2 })", {1, 2}, 2},
      {"a warning while fetching an item keeps it",
       R"({ "entry": "nZQPXIFINDER100_getNthItem", "attribute": 0, "status": 17, "after": true })",
       {1, 2, 3, 5}, 5},
   };
   for (const tCase& c : cases)
   {
      SCOPED_TRACE(c.name);
      // The log would otherwise add up over the cases and spoil the call counts.
      clearLog();
      system(fiveItems(c.faults));
      {
         tStatusRecord status;
         cFinderWrapper finder(0xF000, status);
         // Not compared with 0: the last case leaves its warning 17 in the status, while the cases
         // with dropped items leave no failure.
         EXPECT_GE(status.code, 0);
         // Has to stand before keptBuses, which adds one call of this entry point for each kept
         // item.
         EXPECT_EQ(accounts().callsOf("nZQPXIFINDER100_getU32Attribute"), c.kindReads);
         EXPECT_EQ(keptBuses(finder), c.kept);
      }
      expectBalanced();
   }
}

// The counterpart of the dropped failures: a positive status from fetching an item that is then
// kept stays visible to the creator.
TEST_F(FinderWrapper, KeepsAWarningOfAKeptItem)
{
   system(fiveItems(R"({ "entry": "nZQPXIFINDER100_getNthItem", "attribute": 0, "status": 17, "after": true })"));
   tStatusRecord status;
   cFinderWrapper finder(0xF000, status);
   EXPECT_EQ(status.code, 17);
   EXPECT_EQ(finder.getItemCount(), 4u);
}

TEST_F(FinderWrapper, AMissingLibraryFailsWithMinus52005)
{
   // The system file is in place, so the failure comes from the library name alone.
   system(fiveItems());
   {
      tStatusRecord status;
      cFinderWrapper finder("zqkvxf-absent.dll", 0xF000, status);
      EXPECT_EQ(status.code, zqapalerr_invalidParameter);
      EXPECT_STREQ(status.component, "zqkvxpxi");
      // Compares the 21 characters of the prefix, which leaves the rest of the recorded file name
      // free.
      EXPECT_EQ(std::strncmp(status.file, "zqapal/quarks/library", 21), 0) << status.file;
      EXPECT_FALSE(finder.isLibraryLoaded());
      EXPECT_FALSE(finder.isDeviceApiAvailable());
      EXPECT_FALSE(finder.isConnectionStatsAvailable());
      EXPECT_EQ(finder.getList(), 0u);

      // getItems given the failed status leaves the caller's array alone
      std::vector<tFinderItem> items{42};
      finder.getItems(items, status);
      EXPECT_EQ(items, (std::vector<tFinderItem>{42}));

      // the attribute readers have no entry point
      tStatusRecord fresh;
      // A fresh status is needed here: with the failed one the reader would return at once and
      // never record its own code.
      uint32_t value = 0;
      finder.getU32Attribute(1, 0, &value, fresh);
      EXPECT_EQ(fresh.code, zqapalerr_notLoaded);
      EXPECT_STREQ(fresh.component, "zqkvxpxi");
      EXPECT_EQ(std::strncmp(fresh.file, "finderwrapper/cFinderWrapper", 28), 0) << fresh.file;
      tStatusRecord fresh2;
      const char* text = nullptr;
      finder.getStringAttribute(1, 1, &text, fresh2);
      EXPECT_EQ(fresh2.code, zqapalerr_notLoaded);
   }
   EXPECT_EQ(logText(), "");
}

TEST_F(FinderWrapper, AFailedStatusLoadsNothing)
{
   system(fiveItems());
   {
      tStatusRecord status;
      setCode(&status, -7, "caller", "caller.cpp", 3);
      cFinderWrapper finder(0xF000, status);
      EXPECT_EQ(status.code, -7);
      EXPECT_EQ(status.line, 3u);
      EXPECT_FALSE(finder.isLibraryLoaded());
      EXPECT_FALSE(finder.isDeviceApiAvailable());
   }
   EXPECT_EQ(logText(), "");
}

// The library itself loads, so the balance check expects one load and its unload, but with one
// entry point of the list group missing no list is opened.
TEST_F(FinderWrapper, AMissingListEntryPointFailsAndTakesNoItem)
{
   system(fiveItems());
   {
      tStatusRecord status;
      cFinderWrapper finder(variant("finder-no-getStringAttribute", "zqkvxf.dll").c_str(), 0xF000,
                            status);
      EXPECT_EQ(status.code, zqapalerr_invalidParameter);
      EXPECT_EQ(finder.getItemCount(), 0u);
      EXPECT_EQ(finder.getList(), 0u);
      // the optional groups are still resolved; the creator raises the status
      EXPECT_TRUE(finder.isDeviceApiAvailable());
   }
   expectBalanced();
   EXPECT_EQ(accounts().callsOf("nZQPXIFINDER100_openList"), 0u);
}

TEST_F(FinderWrapper, MissingDeviceEntryPointsOnlySwitchTheirGroupOff)
{
   // The flags say which groups the variant still offers. They vary separately: connection stats
   // can be available while the device group is off.
   struct tCase
   {
      const char* variant;
      bool device;
      bool stats;
      bool idselMap;
   };
   const tCase cases[] = {
      {"finder-no-device", false, false, true},
      {"finder-connection-stats-only", false, true, true},
      {"finder-no-getControllerIDSELMap", true, true, false},
   };
   for (const tCase& c : cases)
   {
      SCOPED_TRACE(c.variant);
      clearLog();
      system(fiveItems());
      {
         tStatusRecord status;
         cFinderWrapper finder(variant(c.variant, "zqkvxf.dll").c_str(), 0xF000, status);
         EXPECT_EQ(status.code, 0);
         EXPECT_EQ(finder.getItemCount(), 4u);
         EXPECT_EQ(finder.isDeviceApiAvailable(), c.device);
         EXPECT_EQ(finder.isConnectionStatsAvailable(), c.stats);

         const int32_t groupOff = zqapalerr_groupDisabled;
         // Each call gets its own status, since a failure left in a shared one would silence the
         // calls after it.
         tStatusRecord s1;
         finder.getControllerIDSELMap(nullptr, nullptr, s1);
         EXPECT_EQ(s1.code, c.idselMap ? 0 : groupOff);

         // Stays 0 where openDevice is refused; the attribute calls below are then refused because
         // of their group, whatever the handle is.
         uint64_t device = 0;
         tStatusRecord s2;
         finder.openDevice(&device, s2);
         EXPECT_EQ(s2.code, c.device ? 0 : groupOff);
         tStatusRecord s3;
         double d = 1.0;
         finder.getDoubleAttribute(device, 5, &d, s3);
         EXPECT_EQ(s3.code, c.device ? 0 : groupOff);
         tStatusRecord s4;
         finder.setU32Attribute(device, 5, 6, s4);
         EXPECT_EQ(s4.code, c.device ? 0 : groupOff);
         tStatusRecord s5;
         finder.setStringAttribute(device, 5, "text", s5);
         EXPECT_EQ(s5.code, c.device ? 0 : groupOff);
         tStatusRecord s6;
         finder.setDoubleAttribute(device, 5, 2.5, s6);
         EXPECT_EQ(s6.code, c.device ? 0 : groupOff);
         // without a device group the stats entry point still reaches the
         // finder, which knows no such device
         tStatusRecord s7;
         finder.getConnectionStats(c.device ? device : 0x1234, nullptr, nullptr, s7);
         // Traced through the three variants: finder-no-device gives the group-off code,
         // finder-connection-stats-only gives -55005 for the made-up handle 0x1234, and
         // finder-no-getControllerIDSELMap gives 0 for the device opened above.
         EXPECT_EQ(s7.code, !c.stats ? groupOff : c.device ? 0 : -55005);
         // Balances the open above. It takes no status and also runs with device 0, where nothing
         // was opened.
         finder.closeDevice(device);
      }
      expectBalanced();
      nZqSim_1_0::tSimAccounts a = accounts();
      EXPECT_EQ(a.count("zqkvxf device.open"), c.device ? 1u : 0u);
      EXPECT_EQ(a.callsOf("nZQTORVAFINDER100_getConnectionStats"), c.stats ? 1u : 0u);
      EXPECT_EQ(a.callsOf("nZQPXIFINDER100_getControllerIDSELMap"), c.idselMap ? 1u : 0u);
   }
}

TEST_F(FinderWrapper, RecordsWhatTheFinderReports)
{
   // "call": 2 counts the reads of attribute 1, so the first read below gets the model and the
   // second gets null. Another such read placed before them would shift the fault.
   system(fiveItems(R"({ "entry": "nZQPXIFINDER100_getStringAttribute", "attribute": 1, "call": 2, "nullText": true })"));
   tStatusRecord status;
   cFinderWrapper finder(0xF000, status);
   ASSERT_EQ(status.code, 0);
   std::vector<tFinderItem> items;
   finder.getItems(items, status);
   // Fatal on a mismatch because the lines below index the array: items[2] is bus 3, whose model
   // is "three" without the fault, and items[3] is bus 5.
   ASSERT_EQ(items.size(), 4u);

   const char* text = nullptr;
   finder.getStringAttribute(items[0], 1, &text, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_STREQ(text, "ZQ PCIe-4430");

   // a null text comes back as it is: the caller decides
   text = "stale";
   finder.getStringAttribute(items[2], 1, &text, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(text, nullptr);

   // an attribute the item does not have: the finder's code
   uint32_t value = 0;
   finder.getU32Attribute(items[3], 0x1F010, &value, status);
   EXPECT_EQ(status.code, -55003);
   EXPECT_STREQ(status.component, "zqkvxpxi");
   EXPECT_EQ(std::strncmp(status.file, "finderwrapper/cFinderWrapper", 28), 0) << status.file;
   // Kept to show later that the record still names the first failure's place and not just the
   // same code.
   const uint32_t line = status.line;

   // the first failure wins, and a failed status makes every call do nothing
   const size_t before = logged("zqkvxf call");
   // With a good status this read would succeed, so the unchanged call count shows that the failed
   // status stopped it before the library.
   finder.getU32Attribute(items[0], kBusAttribute, &value, status);
   finder.getStringAttribute(items[0], 1, &text, status);
   finder.reopen(1, status);
   EXPECT_EQ(status.code, -55003);
   EXPECT_EQ(status.line, line);
   EXPECT_EQ(logged("zqkvxf call"), before);
   EXPECT_EQ(finder.getItemCount(), 4u);
}

TEST_F(FinderWrapper, AFailedListOpenIsRecordedAndAnIssuedListStillClosed)
{
   struct tCase
   {
      const char* name;
      const char* faults;
      size_t closes;
   };
   const tCase cases[] = {
      {"fails at once", R"({ "entry": "nZQPXIFINDER100_openList", "status": -55009 })", 0},
      {"fails after issuing a list", R"({ "entry": "nZQPXIFINDER100_openList", "status": -55009, "after": true })", 1},
   };
   for (const tCase& c : cases)
   {
      SCOPED_TRACE(c.name);
      clearLog();
      system(fiveItems(c.faults));
      {
         tStatusRecord status;
         cFinderWrapper finder(0xF000, status);
         EXPECT_EQ(status.code, -55009);
         EXPECT_EQ(finder.getItemCount(), 0u);
         // the count written with the failure is no list's count
         EXPECT_EQ(nZqTools::tToolAccess::finderListCount(finder), 0u);
         // No item may be fetched after a failed open, even though a list handle and a count can
         // have been written.
         EXPECT_EQ(accounts().callsOf("nZQPXIFINDER100_getNthItem"), 0u);
      }
      expectBalanced();
      EXPECT_EQ(accounts().callsOf("nZQPXIFINDER100_closeList"), c.closes);
   }
}

TEST_F(FinderWrapper, WithoutASystemFileTheFinderCodeIsRecorded)
{
   SetEnvironmentVariableA("ZQ_SIM_SYSTEM", (systemPath() + ".absent").c_str());
   {
      tStatusRecord status;
      cFinderWrapper finder(0xF000, status);
      EXPECT_EQ(status.code, -55009);
   }
   expectBalanced();
}

TEST_F(FinderWrapper, ReopenReplacesTheListInPlace)
{
   system(fiveItems());
   {
      tStatusRecord status;
      cFinderWrapper finder(0xF000, status);
      const tFinderList first = finder.getList();
      // Swaps the list but keeps the library: the old list is closed, a new one is opened for kind
      // 1, and the log shows one load in total.
      finder.reopen(1, status);
      EXPECT_EQ(status.code, 0);
      EXPECT_NE(finder.getList(), first);
      EXPECT_EQ(keptBuses(finder), (Buses{4}));
      EXPECT_EQ(logged("zqkvxf list.close"), 1u);
      EXPECT_EQ(logged("zqkvxf list.open"), 2u);
   }
   expectBalanced();
   // The first list was closed by reopen, the second by the destructor.
   EXPECT_EQ(accounts().callsOf("nZQPXIFINDER100_closeList"), 2u);
}

TEST_F(FinderWrapper, CloseReleasesListAndLibraryAndKeepsTheItems)
{
   system(fiveItems());
   {
      tStatusRecord status;
      cFinderWrapper finder(0xF000, status);
      finder.close();
      EXPECT_EQ(finder.getList(), 0u);
      EXPECT_FALSE(finder.isLibraryLoaded());
      EXPECT_FALSE(finder.isDeviceApiAvailable());
      // The count still answers after close, though the list the items came from is gone.
      EXPECT_EQ(finder.getItemCount(), 4u);
      expectBalanced();  // already unloaded while the wrapper lives

      // the entry points went with the library: nothing is called
      uint32_t value = 0;
      tStatusRecord s1;
      finder.getU32Attribute(1, 0, &value, s1);
      EXPECT_EQ(s1.code, zqapalerr_notLoaded);
      tStatusRecord s2;
      // reopen needs the library to be loaded and does not load it again; after close it takes
      // open to start over.
      finder.reopen(0xF000, s2);
      EXPECT_EQ(s2.code, zqapalerr_notLoaded);
      tStatusRecord s3;
      finder.openDevice(&value, s3);
      EXPECT_EQ(s3.code, zqapalerr_groupDisabled);
      finder.close();  // a second close does nothing
   }
   expectBalanced();
   // Neither the second close nor the destructor closes the list again.
   EXPECT_EQ(accounts().callsOf("nZQPXIFINDER100_closeList"), 1u);
}

TEST_F(FinderWrapper, OpenAgainReleasesWhatTheWrapperHeld)
{
   system(fiveItems());
   {
      tStatusRecord status;
      cFinderWrapper finder(0xF000, status);
      // Unlike reopen, open also lets go of the library before loading it anew, hence two loads in
      // the balance check below.
      finder.open(cFinderWrapper::kLibraryName, 1, status);
      EXPECT_EQ(status.code, 0);
      EXPECT_EQ(keptBuses(finder), (Buses{4}));
   }
   expectBalanced(2);
   EXPECT_EQ(accounts().callsOf("nZQPXIFINDER100_closeList"), 2u);
}

TEST_F(FinderWrapper, GetItemsReplacesTheCallersArray)
{
   system(fiveItems());
   tStatusRecord status;
   cFinderWrapper finder(1, status);
   // Values of the test's own, none of which may survive: the array ends with the single item of
   // kind 1 instead of growing to four.
   std::vector<tFinderItem> items{7, 8, 9};
   finder.getItems(items, status);
   EXPECT_EQ(status.code, 0);
   ASSERT_EQ(items.size(), 1u);
   EXPECT_NE(items[0], 0u);
}

}  // namespace
