// The device database manager on real folders, found through the real registry
// values.
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pxiHardwareDatabase/cChassisDescIni.h"
#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxiHardwareDatabase/descriptionClasses.h"
#include "pxidrivertools/winlap/Filesystem.h"
#include "tests/pxiHardwareDatabase/tDatabaseFolders.h"
#include "tests/pxiHardwareDatabase/tIniText.h"
#include "tests/robustness/tAllocSeam.h"
#include "tests/robustness/tProcessCounts.h"
#include "zqapal/quarks/memory/tMemory.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0;
using Strings = std::vector<std::string>;

namespace {

// Remote and embedded controllers are both read from this folder; what a file says under
// ModuleStyle tells the two kinds apart, not where it lies.
const char* const kModules = "PXIe System Modules";

// The smallest text that files as an embedded controller: a vendor, a model and the module style.
// Both names go in as they stand, so a line break in them would start a new key.
std::string embedded(const std::string& vendor, const std::string& model)
{
   return "[ModuleId]\nVendor=" + vendor + "\nModel=" + model +
          "\n[ModuleParams]\nModuleStyle=Embedded\n";
}

// Gives each test its own folders and its own manager, so no table read by one test is seen by the
// next. Files may be written after the manager is made, because the folders are read when a
// request asks for them.
class DeviceDatabase : public ::testing::Test
{
protected:
   // The status handed over is a member declared before the manager; members are made in the order
   // of their declaration, so it already exists when the manager's constructor uses it.
   DeviceDatabase() : manager(construction) {}

   // Writes a file into the resource manager's "PXIe System Modules" folder.
   void module(const std::string& name, const std::string& text)
   {
      // `rm` writes a file below the resource manager's folder and removes nothing. A name written
      // a second time gets the new text, which the test of edited files relies on.
      folders.rm(std::string(kModules) + "/" + name, text);
   }

   // "vendor/model" of every entry of the list of the mask.
   Strings list(int32_t mask, tStatusRecord& into)
   {
      // A fresh vector for each request, so what is returned comes from this request alone. The
      // order is left as the manager gives it, and the tests compare it; sorting here would hide
      // an ordering mistake.
      std::vector<tDeviceListEntry> entries;
      manager.getDeviceList(mask, entries, into);
      Strings texts;
      for (const tDeviceListEntry& entry : entries)
         texts.push_back(*entry.vendor + "/" + *entry.model);
      return texts;
   }

   // Looks the description up and reads its upstream map. Where two files carry the same vendor
   // and model, the map shows which file an entry was made from.
   std::string upstreamMapOf(const char* vendor, const char* model)
   {
      iPxiDeviceIni* found = nullptr;
      tStatusRecord own;
      manager.findDescription(kPxieRemoteController, vendor, model, &found, own);
      EXPECT_EQ(own.code, 0);
      // The cast gives null both for a failed search, which leaves `found` null, and for a
      // description of another class. Either way the caller compares against "(none)" instead of
      // the test crashing.
      auto* controller = dynamic_cast<cPxieRemoteControllerIni*>(found);
      if (controller == nullptr)
         return "(none)";
      std::string map;
      controller->getUpstreamTraversalMap(map, own);
      return map;
   }

   // The order of these members matters: the folders are set up before the manager is made and,
   // since destruction runs backwards, are still there while the manager is destroyed.
   tDatabaseFolders folders;
   tStatusRecord construction;
   cTorvaDeviceDbManager manager;
   tStatusRecord status;
};

// Both files have the key V/M and differ only in the upstream map, so the list shows one entry
// whichever file was kept, and the map tells which one it was.
TEST_F(DeviceDatabase, twoFilesWithOneKeyKeepTheFirstListed)
{
   module("a.ini", remoteControllerText("V", "M", "d1f0"));
   module("b.ini", remoteControllerText("V", "M", "d2f0"));
   std::vector<std::string> listed;
   tStatusRecord listing;
   // Which file comes first depends on the file system, so the test takes the order from a
   // directory listing of its own instead of assuming that a.ini leads.
   nZqPxiDriverTools_1_0::Filesystem::listDirectory(
      (tTempFolder::toUtf8(folders.rmPath(kModules).wstring()) + "\\*.ini").c_str(), listed,
      listing);
   ASSERT_EQ(listed.size(), 2u);
   // If the first path listed holds "a.ini", the map expected is d1f0, otherwise d2f0.
   const std::string firstMap = listed[0].find("a.ini") != std::string::npos ? "d1f0" : "d2f0";

   EXPECT_EQ(list(kPxieRemoteController, status), Strings{"V/M"});
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(upstreamMapOf("V", "M"), firstMap);
}

// Files that cannot be used sit next to two good ones. The requests still end with code 0 and list
// the good ones, so here a bad file costs its own entry and not the request.
TEST_F(DeviceDatabase, filesOfAnotherKindOrThatDoNotParseAreLeftOut)
{
   module("remote.ini", remoteControllerText("Zequora", "ZQ PXIe-4410"));
   module("embedded.ini", embedded("Zequora", "ZQ PXIe-8840"));
   // The length is given because the text holds null characters: built from the bare literal, the
   // string would end after the "[", three bytes in, and the file would no longer be UTF-16 text.
   module("utf16.ini", std::string("\xFF\xFE[\0M\0]\0", 8));
   module("empty.ini", "");
   // Here a missing vendor just leaves the file out. A chassis description without one fails its
   // whole type instead, see standardChassisFileWithoutVendorFailsItsType.
   module("novendor.ini", "[ModuleId]\nModel=X\n[ModuleParams]\nModuleStyle=Remote\n");
   // The content is that of a good remote controller, so it is the file name's extension alone
   // that keeps it out of the list.
   module("notes.txt", remoteControllerText("Zequora", "Notes"));

   EXPECT_EQ(list(kPxieRemoteController, status), Strings{"Zequora/ZQ PXIe-4410"});
   EXPECT_EQ(status.code, 0);
   // The same folder asked for another type: the remote controller is now the file left out.
   EXPECT_EQ(list(kPxieEmbeddedController, status), Strings{"Zequora/ZQ PXIe-8840"});
   EXPECT_EQ(status.code, 0);
   // The group: 512 before 256.
   EXPECT_EQ(list(kPxieSystemModule, status),
             (Strings{"Zequora/ZQ PXIe-4410", "Zequora/ZQ PXIe-8840"}));
   EXPECT_EQ(status.code, 0);
}

// Lists with a new manager again and again, refusing allocation 1, then 2, and so on, until a run
// gets through without meeting a refusal. That way each point at which memory can run out is
// visited once.
TEST_F(DeviceDatabase, runningOutOfMemoryWhileFilesAreReadFailsTheRequest)
{
   // Each allocation of a fresh manager's listing refused in turn: the request
   // either fails or gives the whole list, never a list with files left out.
   module("a.ini", remoteControllerText("V", "A", "d1f0"));
   module("b.ini", remoteControllerText("V", "B", "d2f0"));
   const Strings all = list(kPxieRemoteController, status);  // the base path and the runtime's statics now exist
   ASSERT_EQ(all, (Strings{"V/A", "V/B"}));
   using zqtest::tAllocSeam;
   // A null name gives the handle of the test program itself, so it is this program's module that
   // the seam is installed on.
   ASSERT_TRUE(tAllocSeam::install(GetModuleHandleA(nullptr)));
   size_t failed = 0, complete = 0;
   // The loop ends through the break below; the limit merely stops a run that would go on
   // refusing. With 50 allocations in a listing, for example, n = 51 refuses nothing and ends it.
   for (uint64_t n = 1; n < 100000; ++n)
   {
      // Construction and request have a status each, because a failed status handed on would make
      // the request do nothing and hide how the manager answers.
      tStatusRecord made, asked;
      Strings texts;
      uint64_t refused = 0;
      {
         tAllocSeam::arm(tAllocSeam::tMode::failOne, n);
         cTorvaDeviceDbManager fresh(made);
         std::vector<tDeviceListEntry> entries;
         fresh.getDeviceList(kPxieRemoteController, entries, asked);
         // The count is taken before the seam is disarmed, and the seam is disarmed before the
         // texts are built, so that the test's own strings cannot meet the refusal.
         refused = tAllocSeam::refusals();
         tAllocSeam::disarm();
         for (const tDeviceListEntry& entry : entries)
            texts.push_back(*entry.vendor + "/" + *entry.model);
      }
      if (refused == 0)
         break;
      // Both codes have to be 0 for the list to count as complete. It must then equal the list
      // read without refusals: a result with just "V/A" would mean that b.ini was silently
      // dropped.
      if (made.code == 0 && asked.code == 0)
      {
         EXPECT_EQ(texts, all) << "allocation " << n;
         ++complete;
      }
      else
      {
         // Failed for want of memory, not for a missing table or file.
         const int32_t code = made.code < 0 ? made.code : asked.code;
         // The construction's code goes first: a manager that could not be fully made may answer a
         // later request with a different code, as the memoryShortage test at the end shows, and
         // that code would not name the cause.
         EXPECT_TRUE(code == zqapalerr_memoryFull || code == kZqDtErrDocumentCreate)
            << "allocation " << n << ": " << code;
         ++failed;
      }
   }
   // Taken out again before the last checks, so that the tests that follow in this process
   // allocate normally.
   tAllocSeam::restore();
   // Guards against a loop that tested nothing: if the seam refused no allocation at all, the
   // first round would break with both counters at 0.
   EXPECT_GT(failed, 10u);
   EXPECT_GT(complete, 0u);  // some allocations have a way round them
}

// The same procedure for the search in a table that is already filled. A refusal must not be
// reported as a missing description, since a caller would take that as an answer about the files.
TEST_F(DeviceDatabase, runningOutOfMemoryWhileADescriptionIsSoughtFailsTheSearch)
{
   // Names too long to be kept inside a text object: copying them allocates.
   const std::string vendor(40, 'V'), model(40, 'M');
   module("a.ini", remoteControllerText(vendor, model, "d1f0"));
   // This request fills the table before the seam is installed, so the refusals below hit the
   // search and not the first reading of the folder.
   ASSERT_EQ(list(kPxieRemoteController, status), Strings{vendor + "/" + model});
   using zqtest::tAllocSeam;
   ASSERT_TRUE(tAllocSeam::install(GetModuleHandleA(nullptr)));
   size_t failed = 0;
   for (uint64_t n = 1; n < 1000; ++n)
   {
      tStatusRecord own;
      // Set to null in each round, since the checks below take the pointer as the sign of whether
      // the search succeeded.
      iPxiDeviceIni* found = nullptr;
      tAllocSeam::arm(tAllocSeam::tMode::failOne, n);
      manager.findDescription(kPxieRemoteController, vendor.c_str(), model.c_str(), &found, own);
      const uint64_t refused = tAllocSeam::refusals();
      tAllocSeam::disarm();
      if (refused == 0)
         break;
      // Found (a folder whose time cannot be read leaves only a warning), or
      // failed for want of memory: never "not found".
      if (found != nullptr)
         EXPECT_GE(own.code, 0) << "allocation " << n;
      else
      {
         // kZqDtErrDatabase2, the code of a search without a match, would fail here: the
         // description is in the table, and just the memory to look for it was short.
         EXPECT_EQ(own.code, zqapalerr_memoryFull) << "allocation " << n;
         ++failed;
      }
   }
   tAllocSeam::restore();
   EXPECT_GT(failed, 0u);
}

// Nothing has been written, so the modules folder does not exist. That is an error, whereas a
// folder that exists without any description gives a warning, as the next test shows.
TEST_F(DeviceDatabase, missingFolderFailsTheRequest)
{
   EXPECT_TRUE(list(kPxieRemoteController, status).empty());
   EXPECT_EQ(status.code, kZqDtErrSearchFailed);
}

TEST_F(DeviceDatabase, emptyFolderGivesAnEmptyListAndTheWarning)
{
   // `module` would make the folder as well; here its existence is the point of the test.
   std::filesystem::create_directories(folders.rmPath(kModules));
   module("README.txt", "nothing here");
   EXPECT_TRUE(list(kPxieRemoteController, status).empty());
   // The list ends with a warning, but the search below ends with an error on the same empty
   // table: having nothing to list is a result, not finding what was asked for is a failure.
   EXPECT_EQ(status.code, kZqDtWarnNoMatch);

   tStatusRecord find;
   iPxiDeviceIni* found = nullptr;
   manager.findDescription(kPxieRemoteController, "V", "M", &found, find);
   EXPECT_EQ(find.code, kZqDtErrDatabase2);
   EXPECT_EQ(found, nullptr);
}

// Follows one table through an edit, a new file, a removed file and a removed folder. The manager
// compares the folder's time and not the files', and entries once read stay for the manager's
// life.
TEST_F(DeviceDatabase, foldersAreReadAgainOnlyWhenTheyChange)
{
   const std::string a = std::string(kModules) + "/a.ini";
   folders.rm(a, remoteControllerText("V", "M1"));
   EXPECT_EQ(list(kPxieRemoteController, status), Strings{"V/M1"});

   // Edited in place: the folder's time stays, the file is not read again.
   folders.rm(a, remoteControllerText("V", "M2"));
   EXPECT_EQ(list(kPxieRemoteController, status), Strings{"V/M1"});

   // A new file changes the folder: everything is read again into the same
   // table, which only grows.
   module("b.ini", remoteControllerText("V", "M3"));
   // Two files, three entries: M1 stays from the first reading, M2 comes from the edited a.ini,
   // which is read at last, and M3 from the new file.
   EXPECT_EQ(list(kPxieRemoteController, status), (Strings{"V/M1", "V/M2", "V/M3"}));

   // Removing a file changes the folder too, but reading it again takes nothing out, so the models
   // of the removed a.ini are still listed.
   std::filesystem::remove(folders.rmPath(a));
   EXPECT_EQ(list(kPxieRemoteController, status), (Strings{"V/M1", "V/M2", "V/M3"}));
   EXPECT_EQ(status.code, 0);

   // A folder whose time cannot be read (it is gone): the table stands, with
   // the warning.
   std::filesystem::remove_all(folders.rmPath(kModules));
   // This differs from missingFolderFailsTheRequest, where the folder was not there from the
   // start: a table that has been read once goes on answering.
   EXPECT_EQ(list(kPxieRemoteController, status), (Strings{"V/M1", "V/M2", "V/M3"}));
   EXPECT_EQ(status.code, kZqDtWarnNoMatch);
}

// The file names run against the expected order, so a list in the order of the files would fail.
// Vendors are compared first, as whole texts, and models only between equal vendors.
TEST_F(DeviceDatabase, entriesComeInByteOrderOfVendorThenModel)
{
   module("1.ini", remoteControllerText("B", "1"));
   // The vendor begins with byte C3. Compared as a signed character it would be negative and come
   // before "A"; the expected list has it last, so bytes are compared as unsigned.
   module("2.ini", remoteControllerText("\xC3\xA9tude", "1"));  // above any ASCII
   module("3.ini", remoteControllerText("A", "2"));
   module("4.ini", remoteControllerText("AB", "1"));
   module("5.ini", remoteControllerText("A", "10"));
   module("6.ini", remoteControllerText("a", "1"));
   // Models are texts and not numbers, so "10" comes before "2". "AB" follows both entries of "A",
   // and "a" (61 hex) follows "B" (42 hex).
   EXPECT_EQ(list(kPxieRemoteController, status),
             (Strings{"A/10", "A/2", "AB/1", "B/1", "a/1", "\xC3\xA9tude/1"}));
}

// Both files carry the key V/M. They do not displace each other, because the two types are kept
// apart, and the type asked for decides which description is found.
TEST_F(DeviceDatabase, findDescription)
{
   module("r.ini", remoteControllerText("V", "M", "d5f0"));
   module("e.ini", embedded("V", "M"));

   // A null output does nothing at all.
   manager.findDescription(kPxieSystemModule, "V", "M", nullptr, status);
   EXPECT_EQ(status.code, 0);

   // The group finds the remote controller first (512 before 256).
   iPxiDeviceIni* found = nullptr;
   manager.findDescription(kPxieSystemModule, "V", "M", &found, status);
   ASSERT_EQ(status.code, 0);
   EXPECT_NE(dynamic_cast<cPxieRemoteControllerIni*>(found), nullptr);
   manager.findDescription(kPxieEmbeddedController, "V", "M", &found, status);
   ASSERT_EQ(status.code, 0);
   // The pointer still held the remote controller from the search before, so this also shows that
   // a successful search replaces what the caller's pointer held.
   EXPECT_EQ(dynamic_cast<cPxieRemoteControllerIni*>(found), nullptr);

   EXPECT_EQ(upstreamMapOf("V", "M"), "d5f0");

   // Keys match exactly; a missing name is refused as an argument.
   struct tMiss
   {
      const char* vendor;
      const char* model;
      int32_t code;
   };
   // Another case, a trailing space and an empty model are ordinary keys that match nothing and
   // give kZqDtErrDatabase2. Null is no key at all and gives kZqDtErrInvalidArgument.
   for (const tMiss& miss : {tMiss{"v", "M", kZqDtErrDatabase2}, tMiss{"V", "M ", kZqDtErrDatabase2},
                             tMiss{"V", "", kZqDtErrDatabase2},
                             tMiss{nullptr, "M", kZqDtErrInvalidArgument},
                             tMiss{"V", nullptr, kZqDtErrInvalidArgument},
                             tMiss{nullptr, nullptr, kZqDtErrInvalidArgument}})
   {
      tStatusRecord own;
      iPxiDeviceIni* none = nullptr;
      manager.findDescription(kPxieRemoteController, miss.vendor, miss.model, &none, own);
      // Null is replaced before the name is put together, as a std::string must not be made from a
      // null pointer.
      const std::string name = std::string(miss.vendor ? miss.vendor : "(none)") + "/" +
                               (miss.model ? miss.model : "(none)");
      EXPECT_EQ(own.code, miss.code) << name;
      EXPECT_EQ(none, nullptr) << name;
   }
}

// Fills the folders with files that differ in the one key that decides their type, then asks for
// single types and for groups. A file that fits no type shows by its absence from the expected
// lists.
TEST_F(DeviceDatabase, eachTypeKeepsTheFilesThatPassItsCheck)
{
   const std::string controllers = "Hardware Descriptions/Controllers/";
   // `userId` is a whole line with its line break, or empty, so that the key can be left out
   // altogether and not just given an empty value.
   auto pxi1Remote = [](const std::string& model, const std::string& userId) {
      return "[Controller]\nType=Bridge\nVendor=V\nModel=" + model + "\n" + userId +
             "PossibleLinkTypes=KVX\n[Bridge]\nFunctionList=0\n"
             "[Function0]\nType=Device\nManufCode=1\nModelCode=2\n";
   };
   folders.rm(controllers + "no.ini", pxi1Remote("NoId", "RequireUserID=No\n"));
   folders.rm(controllers + "yes.ini", pxi1Remote("Id", "RequireUserID=Yes\n"));
   // Without the key the file belongs to neither type: V/Unsaid is in neither expected list, so a
   // missing answer is not taken as "No".
   folders.rm(controllers + "unsaid.ini", pxi1Remote("Unsaid", ""));
   folders.rm(controllers + "embedded.ini",
              "[Controller]\nType=Embedded\nVendor=V\nModel=Embedded\n"
              "[Embedded]\nPCISlotPath=MR00:F8\n");

   // The value of InterfaceToHost decides between the three upstream types; the rest of the text
   // is the same for all four files.
   auto upstream = [](const std::string& model, const std::string& host) {
      return "[UpstreamKVX]\nVendor=V\nModel=" + model + "\nInterfaceToHost=" + host +
             "\nTopologyDepth=1\nPossibleLinkTypes=KVX\nDownstreamPortId=1\n"
             "[Bridge]\nFunctionList=0\n[Function0]\nType=Device\nManufCode=1\nModelCode=2\n";
   };
   folders.rm("UpstreamKVX/pxi1.ini", upstream("Pxi1", "PXI1"));
   folders.rm("UpstreamKVX/pxie.ini", upstream("Pxie", "PXIe"));
   folders.rm("UpstreamKVX/pcie.ini", upstream("Pcie", "PCIe"));
   // The value is compared with its case: "pxie" is not "PXIe", so this file ends up with PCIe
   // under kUpstreamKvxOther.
   folders.rm("UpstreamKVX/lower.ini", upstream("Lower", "pxie"));

   folders.rm("PXIe Chassis/c.ini", "[Chassis]\nVendor=V\nModel=Driver\nSupportsSysMon=1\n");

   // TriggerBusList is what both chassis types need, and StarSystemTimingSetList then decides
   // between them. Star has both keys and Plain just the first; StarOnly and Bare lack it and are
   // listed under neither type.
   folders.chassis("star.ini",
                   "[Chassis]\nVendor=V\nModel=Star\nStarSystemTimingSetList=1\nTriggerBusList=1\n");
   // Written in lower case on purpose: the names of sections and keys are found without regard to
   // case, unlike the value "pxie" above.
   folders.chassis("plain.ini", "[chassis]\nvendor=V\nmodel=Plain\ntriggerbuslist=1\n");
   folders.chassis("starOnly.ini", "[Chassis]\nVendor=V\nModel=StarOnly\nStarSystemTimingSetList=1\n");
   folders.chassis("bare.ini", "[Chassis]\nVendor=V\nModel=Bare\n");  // neither list

   struct tCase
   {
      int32_t mask;
      Strings expected;
   };
   // In a group the types come from the highest bit down, and byte order holds only within a type.
   // So V/Pxi1 stands after V/Pxie although "Pxi1" is the lower text, and V/Driver comes last in
   // the chassis group.
   for (const tCase& c : {
           tCase{kPxi1RemoteControllerNoUserId, {"V/NoId"}},
           tCase{kPxi1RemoteControllerUserId, {"V/Id"}},
           tCase{kPxi1RemoteControllerNoUserId | kPxi1RemoteControllerUserId, {"V/Id", "V/NoId"}},
           tCase{kPxi1EmbeddedController, {"V/Embedded"}},
           tCase{kUpstreamKvxPxi1, {"V/Pxi1"}},
           tCase{kUpstreamKvxPxie, {"V/Pxie"}},
           tCase{kUpstreamKvxOther, {"V/Lower", "V/Pcie"}},
           tCase{kUpstreamKvx, {"V/Lower", "V/Pcie", "V/Pxie", "V/Pxi1"}},
           tCase{kPxieChassis, {"V/Driver"}},
           tCase{kChassisDescStarTiming, {"V/Star"}},
           tCase{kChassisDescNoStarTiming, {"V/Plain"}},
           tCase{kChassisDescStarTiming | kChassisDescNoStarTiming | kPxieChassis,
                 {"V/Plain", "V/Star", "V/Driver"}},
        })
   {
      // A status for each case: one failed case would otherwise turn the requests after it into
      // calls that do nothing.
      tStatusRecord own;
      EXPECT_EQ(list(c.mask, own), c.expected) << c.mask;
      EXPECT_EQ(own.code, 0) << c.mask;
   }

   iPxiDeviceIni* found = nullptr;
   manager.findDescription(kChassisDescNoStarTiming, "V", "Plain", &found, status);
   ASSERT_EQ(status.code, 0);
   auto* chassis = dynamic_cast<cChassisDescIni*>(found);
   ASSERT_NE(chassis, nullptr);
   EXPECT_FALSE(chassis->getHasStarSystemTiming());
}

TEST_F(DeviceDatabase, typeCodeWithoutFolderFails)
{
   // Without the folder the remote controller type would itself fail the request with
   // kZqDtErrSearchFailed. Empty but present, it leaves the type code 1 as the cause of the error.
   std::filesystem::create_directories(folders.rmPath(kModules));
   tStatusRecord own;
   EXPECT_TRUE(list(1 | kPxieRemoteController, own).empty());
   EXPECT_EQ(own.code, kZqDtErrDatabase);
   // The search goes on down to the lowest bit.
   tStatusRecord find;
   iPxiDeviceIni* found = nullptr;
   manager.findDescription(1 | kPxieRemoteController, "V", "M", &found, find);
   // In an empty folder the remote controller type alone would give kZqDtErrDatabase2. The code
   // that comes out is that of the bit looked at last.
   EXPECT_EQ(find.code, kZqDtErrDatabase);
   EXPECT_EQ(found, nullptr);
}

// good.ini could be listed, yet the result is empty: one description without a vendor fails the
// request for its type, and the caller gets the error instead of a shortened list.
TEST_F(DeviceDatabase, standardChassisFileWithoutVendorFailsItsType)
{
   // Such files are found out only when the table is built, so the request fails.
   folders.chassis("good.ini", "[Chassis]\nVendor=V\nModel=Good\nTriggerBusList=1\n");
   folders.chassis("bad.ini", "[Chassis]\nModel=Bad\nTriggerBusList=1\n");
   EXPECT_TRUE(list(kChassisDescNoStarTiming, status).empty());
   EXPECT_EQ(status.code, kZqDtErrNotFound);
}

TEST_F(DeviceDatabase, failedReloadIsReadAgainByTheNextRequest)
{
   folders.chassis("m.ini", "[Chassis]\nVendor=V\nModel=M\nTriggerBusList=1\n");
   // The first reading succeeds, so there is an old table that a later request could wrongly fall
   // back on.
   EXPECT_EQ(list(kChassisDescNoStarTiming, status), Strings{"V/M"});
   ASSERT_EQ(status.code, 0);

   // The file listed first fails the reload; the good one behind it is not
   // reached. The same request again must not take the old table as current.
   folders.chassis("a.ini", "[Chassis]\nModel=Bad\nTriggerBusList=1\n");
   folders.chassis("z.ini", "[Chassis]\nVendor=V\nModel=Z\nTriggerBusList=1\n");
   // Two rounds, because the first failure alone proves little: if the failed reading had noted
   // the folder's new time, the second request would find nothing changed and return V/M with code
   // 0.
   for (int request = 1; request <= 2; ++request)
   {
      tStatusRecord own;
      EXPECT_TRUE(list(kChassisDescNoStarTiming, own).empty()) << request;
      EXPECT_EQ(own.code, kZqDtErrNotFound) << request;
   }

   std::filesystem::remove(folders.chassisPath("a.ini"));
   // With the bad file gone the next request reads the folder to the end: M is still there and Z,
   // which the failed readings did not reach, is added.
   EXPECT_EQ(list(kChassisDescNoStarTiming, status), (Strings{"V/M", "V/Z"}));
   EXPECT_EQ(status.code, 0);
}

// A status that already holds an error passes through untouched, so several calls can share one
// status and the first error is the one that remains.
TEST_F(DeviceDatabase, failedStatusDoesNothing)
{
   module("r.ini", remoteControllerText("V", "M"));
   tStatusRecord failed;
   // A value used by no other check here, so that finding it unchanged shows that neither call
   // wrote a code of its own.
   failed.code = -7;
   EXPECT_TRUE(list(kPxieRemoteController, failed).empty());
   iPxiDeviceIni* found = nullptr;
   manager.findDescription(kPxieRemoteController, "V", "M", &found, failed);
   EXPECT_EQ(found, nullptr);
   EXPECT_EQ(failed.code, -7);
}

TEST_F(DeviceDatabase, requestsFromSeveralThreadsShareOneManager)
{
   // Adding 100 gives the models three digits, M100 to M119. The threads look for M119, the last
   // one written.
   for (int i = 0; i < 20; ++i)
      module("m" + std::to_string(i) + ".ini",
             remoteControllerText("V", "M" + std::to_string(100 + i)));
   // The first request of every thread may be the one that reads the folder;
   // the others wait for it and find the complete table.
   constexpr int kThreads = 4;
   // Each thread writes its own element, and the vector is not resized while they run, so the
   // counters need no lock. With a vector of bool, neighbouring elements could share one byte.
   std::vector<int> complete(kThreads, 0);
   std::vector<std::thread> threads;
   for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
         for (int round = 0; round < 25; ++round)
         {
            tStatusRecord own;
            std::vector<tDeviceListEntry> entries;
            manager.getDeviceList(kPxieRemoteController, entries, own);
            iPxiDeviceIni* found = nullptr;
            // The status of the listing is handed on: had the listing failed, the search would do
            // nothing and `found` would stay null, so the round would not be counted.
            manager.findDescription(kPxieRemoteController, "V", "M119", &found, own);
            if (own.code == 0 && entries.size() == 20 && found != nullptr)
               ++complete[t];
         }
      });
   // The counters are read only after all threads have ended. The checks are made here, in the
   // test's own thread, and the workers merely count.
   for (std::thread& thread : threads)
      thread.join();
   EXPECT_EQ(complete, std::vector<int>(kThreads, 25));
}

// What integrators' files carry besides the keys that are read, `bytes` of
// it: comment blocks and sections of their own with short and long values.
std::string padding(size_t bytes)
{
   // Adds whole blocks until the size is reached, so the text may be longer than asked for but not
   // shorter. A block with a one-digit number has 236 bytes, so padding(600) gives three blocks,
   // 708 bytes; 0 gives an empty text.
   std::string text;
   for (int s = 0; text.size() < bytes; ++s)
   {
      // The number goes into the section's name, so no section occurs twice and the parser has to
      // deal with all of them.
      const std::string n = std::to_string(s);
      text += "; Revision " + n + ": the timing tables below apply to firmware 3.x and later.\n"
              "[Timing" + n + "]\nSettleTime=1" + n + "\nClockSource=Backplane\n"
              "Description=\"Lane timing of the upstream port, measured with the reference cable\"\n"
              "Lane0Skew=" + n + "\nLane1Skew=" + n + "\nLane0Eq=0x1" + n + "\n";
   }
   return text;
}

// A description of the type's class, as the database makes it, owned here.
struct tOwnMaker
{
   // makeForType picks the class that belongs to a type code and calls `make` with it. The test
   // therefore opens the class the database uses without a list of classes of its own.
   std::unique_ptr<iPxiDeviceIni> made;
   template <class tDescription>
   void make()
   {
      made.reset(new tDescription);
   }
};

// Everything a description answers, as one text: what its class reads, what
// the database's users ask of it, and its path.
std::string answersOf(iPxiDeviceIni& description)
{
   // A single status goes through all the calls and its code closes the text, so two descriptions
   // are equal only if they also fail alike.
   tStatusRecord status;
   std::string vendor, model, path;
   description.getVendor(vendor, status);
   description.getModel(model, status);
   description.getPath(path, status);
   std::string text = vendor + "/" + model + " " + path + " sysmon " +
                      std::to_string(description.supportsSysMon());
   // The brackets keep the borders between items visible: "1,2" as one item gives [1,2], while two
   // items give [1][2].
   const auto join = [](const Strings& items) {
      std::string joined;
      for (const std::string& item : items)
         joined += "[" + item + "]";
      return joined;
   };
   // These are separate checks and not a chain, because a description can answer to more than one
   // class: a PXI-1 remote controller adds its nodes below and its userId further down.
   if (auto* remote = dynamic_cast<cPxieRemoteControllerIni*>(&description))
   {
      std::string upstream;
      Strings maps, labels;
      remote->getUpstreamTraversalMap(upstream, status);
      remote->getDownstreamTraversalMaps(maps, status);
      remote->getLabels(labels, status);
      text += " up " + upstream + " down " + join(maps) + " labels " + join(labels) + " width " +
              std::to_string(remote->getLinkWidthPerLabel(status)) + " part " +
              remote->getOrderablePartNumber() + " links " + join(remote->getPossibleLinkTypes());
   }
   if (auto* kvx = dynamic_cast<iPxiKvxIni*>(&description))
   {
      text += " links " + join(kvx->getPossibleLinkTypes()) + " nodes";
      // A node is written as kind:model code/number of children. For the PXI-1 remote controller
      // in the test below that gives 1:2/1, a bridge with model code 2 and one child.
      for (const auto& node : kvx->getComponents())
         text += " " + std::to_string(node->getKind()) + ":" + std::to_string(node->getModelCode()) + "/" +
                 std::to_string(node->getChildCount());
   }
   if (auto* upstream = dynamic_cast<cPxiUpstreamKvxIni*>(&description))
      text += " host " + upstream->getInterfaceToHost() + " depth " +
              std::to_string(upstream->getTopologyDepth()) + " port " + upstream->getDownstreamPortId() +
              " subsystem " + std::to_string(upstream->getSubsystemVendorId());
   if (auto* pxi1 = dynamic_cast<cPxi1RemoteControllerIni*>(&description))
      text += " userId " + std::to_string(pxi1->getRequireUserId());
   if (auto* embedded = dynamic_cast<iPxiEmbeddedControllerIni*>(&description))
   {
      std::string cpu;
      Strings interfaces;
      // Given a value here because it is printed even if the call leaves it untouched.
      bool tempCrc = false;
      embedded->getCpuName(cpu, status);
      embedded->supportsTempCrc(tempCrc, status);
      embedded->getSupportedNonBackplaneInterfaces(interfaces, status);
      text += " cpu " + cpu + " crc " + std::to_string(tempCrc) + " interfaces " + join(interfaces);
   }
   if (auto* chassis = dynamic_cast<cChassisDescIni*>(&description))
      text += " star " + std::to_string(chassis->getHasStarSystemTiming());
   return text + " code " + std::to_string(status.code);
}

// The database files a description without what its later answers do not
// need: every description answers as one read on its own from the same file,
// whether its class keeps the parsed document (it reads keys when asked) or
// not.
TEST_F(DeviceDatabase, filedDescriptionsAnswerAsOnesReadOnTheirOwn)
{
   // Put between the sections that are read, or behind them, so that most files carry text which a
   // description has no use for.
   const std::string extra = padding(600);
   struct tCase
   {
      int32_t type;
      std::string file;  // below the resource manager's folder, or "chassis/..."
      std::string text;
      // Comparing two descriptions alone would also pass if both answered nothing. This piece pins
      // some real values down.
      std::string expected;  // a piece of the answers
   };
   const std::vector<tCase> cases{
      {kPxieRemoteController, "PXIe System Modules/r.ini",
       "[ModuleId]\nVendor=V\nModel=Remote\nOrderablePartNumber=7-01\n" + extra +
          "[ModuleParams]\nModuleStyle=Remote\nPossibleLinkTypes=KVX-x4,KVX-x8\nDownstreamPorts=1,2\n"
          "Labels=1,2,3\nLinkWidthPerLabel=4\n[UpstreamPort]\nTraversalMap=d0f0,-\n"
          "[DownstreamPort1]\nTraversalMap=d0f0\n[DownstreamPort2]\nTraversalMap=d1f0\n",
       "down [d0f0][d1f0] labels [1][2][3] width 4 part 7-01"},
      {kPxieEmbeddedController, "PXIe System Modules/e.ini",
       "[ModuleId]\nVendor=V\nModel=Embedded\nSupportsSysMon=1\n[ModuleParams]\nModuleStyle=Embedded\n"
          "SupportedNonBackplaneInterfaces=USB,Ethernet\n" + extra + "[SysMon]\nSupportsTempCRC=1\nCpuName=Core\n",
       "sysmon 1 cpu Core crc 1 interfaces [USB][Ethernet]"},
      {kPxi1EmbeddedController, "Hardware Descriptions/Controllers/e.ini",
       "[Controller]\nType=Embedded\nVendor=V\nModel=Pxi1Embedded\nSupportsSysMon=1\n"
          "[Embedded]\nPCISlotPath=MR00:F8\n" + extra + "[SysMon]\nCpuName=Atom\n",
       "sysmon 1 cpu Atom"},
      {kPxi1RemoteController, "Hardware Descriptions/Controllers/r.ini",
       "[Controller]\nType=Bridge\nVendor=V\nModel=Pxi1Remote\nRequireUserID=Yes\nPossibleLinkTypes=KVX\n" +
          extra + "[Bridge]\nFunctionList=0\n[Function0]\nType=InternalBridge\nManufCode=1\nModelCode=2\n"
          "DeviceList=3\n[Function0Device3]\nFunctionList=0\n"
          "[Function0Device3Function0]\nType=Device\nManufCode=1\nModelCode=5\n",
       "nodes 1:2/1 userId 1"},
      {kUpstreamKvx, "UpstreamKVX/u.ini",
       "[UpstreamKVX]\nVendor=V\nModel=Upstream\nInterfaceToHost=PXI1\nTopologyDepth=3\n"
          "PossibleLinkTypes=KVX\nDownstreamPortId=7\n" + extra +
          "[Bridge]\nFunctionList=0\n[Function0]\nType=Device\nManufCode=1\nModelCode=2\n"
          "SubsystemManufCode=9\nSubsystemModelCode=8\n",
       "host PXI1 depth 3 port 7 subsystem 9"},
      {kPxieChassis, "PXIe Chassis/c.ini", "[Chassis]\nVendor=V\nModel=Driver\nSupportsSysMon=1\n" + extra,
       "V/Driver"},
      {kChassisDescStarTiming, "chassis/s.ini",
       "[chassis]\nvendor=V\nmodel=Star\nStarSystemTimingSetList=1\nTriggerBusList=1\n" + extra, "star 1"},
   };
   for (const tCase& c : cases)
   {
      // rfind with position 0 matches at the start alone, so "PXIe Chassis/c.ini" is not taken for
      // a chassis folder file. The 8 characters of "chassis/" are cut off before the name is
      // passed on.
      std::string path = c.file.rfind("chassis/", 0) == 0 ? folders.chassis(c.file.substr(8), c.text)
                                                           : folders.rm(c.file, c.text);
      std::replace(path.begin(), path.end(), '/', '\\');  // as the folder's listing names it
      tOwnMaker maker;
      ASSERT_TRUE(descriptionClasses::makeForType(c.type, maker));
      tStatusRecord own;
      maker.made->open(path.c_str(), 0, own);
      ASSERT_EQ(own.code, 0) << c.file;
      // The answers of the description opened directly, without the manager, serve as the measure
      // for the filed one.
      const std::string alone = answersOf(*maker.made);
      EXPECT_NE(alone.find(c.expected), std::string::npos) << alone;

      std::string vendor, model;
      // The names to search with come from the description itself, so they are spelled exactly as
      // the file has them, which the search demands.
      maker.made->getVendor(vendor, own);
      maker.made->getModel(model, own);
      iPxiDeviceIni* found = nullptr;
      manager.findDescription(c.type, vendor.c_str(), model.c_str(), &found, own);
      ASSERT_EQ(own.code, 0) << c.file;
      ASSERT_NE(found, nullptr);
      // The text includes the path and the final code, so both have to be the same as well.
      EXPECT_EQ(answersOf(*found), alone) << c.file;
   }
}

// What the database keeps of a link module description does not grow with
// what the file carries besides the keys it reads: the heap that a table of 40
// such descriptions holds, per description, at two sizes of the files.
TEST_F(DeviceDatabase, keptMemoryPerDescriptionDoesNotGrowWithTheFile)
{
   constexpr int kFiles = 40;
   long long kept[2] = {0, 0};
   // The larger files are eight times the size of the smaller ones. Had the parsed text been kept,
   // the difference would show clearly in the heap.
   const size_t sizes[2] = {2 * 1024, 16 * 1024};
   for (int size = 0; size < 2; ++size)
   {
      // The files of the previous size go first; in the first round there is nothing to remove.
      std::filesystem::remove_all(folders.rmPath(kModules));
      for (int i = 0; i < kFiles; ++i)
         module("m" + std::to_string(i) + ".ini",
                remoteControllerText("V", "M" + std::to_string(i)) + padding(sizes[size]));
      {
         // the registry's values and the runtime's statics made once before
         tStatusRecord warm;
         cTorvaDeviceDbManager first(warm, cTorvaDeviceDbManager::kReadFoldersOnce);
         std::vector<tDeviceListEntry> entries;
         first.getDeviceList(kPxieRemoteController, entries, warm);
         ASSERT_EQ(warm.code, 0);
         ASSERT_EQ(entries.size(), size_t(kFiles));
      }
      tStatusRecord own;
      // Measured after the warm-up manager is gone, so that what it held counts neither before nor
      // after.
      const long long before = zqtest::heapBytesInUse();
      {
         cTorvaDeviceDbManager snapshot(own, cTorvaDeviceDbManager::kReadFoldersOnce);
         std::vector<tDeviceListEntry> entries;
         snapshot.getDeviceList(kPxieRemoteController, entries, own);
         ASSERT_EQ(own.code, 0);
         // Swapping with an empty vector gives the list's storage back; clear() would keep it, and
         // it would be counted as memory of the descriptions.
         std::vector<tDeviceListEntry>().swap(entries);
         kept[size] = (zqtest::heapBytesInUse() - before) / kFiles;
         // Little memory would be no merit if the answers were gone too, so one description is
         // asked for its map. If none is found, the map stays empty and the check fails.
         iPxiDeviceIni* found = nullptr;
         snapshot.findDescription(kPxieRemoteController, "V", "M39", &found, own);
         std::string map;
         if (auto* controller = dynamic_cast<cPxieRemoteControllerIni*>(found))
            controller->getUpstreamTraversalMap(map, own);
         EXPECT_EQ(map, "d0f0,-");
      }
      // The limit is the smaller file size in both rounds: a description read from a 16 KB file
      // also has to stay below 2048 bytes.
      EXPECT_LT(kept[size], static_cast<long long>(sizes[0]))
         << "a description of " << sizes[size] << " bytes of which the database uses under 200";
   }
   // The padding grows by 14336 bytes from one size to the other, while the memory kept may grow
   // by less than 256.
   EXPECT_LT(kept[1], kept[0] + 256) << kept[0] << " bytes kept at " << sizes[0] << ", " << kept[1] << " at "
                                     << sizes[1];
}

// The instance belongs to the process and not to a test, so this needs all earlier tests to have
// left it released.
TEST(DeviceDatabaseInstance, oneManagerPerProcess)
{
   tStatusRecord status;
   ASSERT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);
   cTorvaDeviceDbManager::acquireInstance(status);
   cTorvaDeviceDbManager* first = cTorvaDeviceDbManager::getInstance();
   ASSERT_NE(first, nullptr);
   cTorvaDeviceDbManager::acquireInstance(status);
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), first);
   EXPECT_EQ(status.code, 0);
   // One release ends it after two acquisitions: they are not counted, and a pointer taken earlier
   // no longer leads to a manager.
   cTorvaDeviceDbManager::releaseInstance();
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);
   cTorvaDeviceDbManager::releaseInstance();
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);
}

// Lets the first and then the second allocation of acquireInstance fail. The argument of failAfter
// is how many allocations still succeed, and -1 ends the shortage.
TEST(DeviceDatabaseInstance, memoryShortage)
{
   using nZQAPAL000::tMemory;
   tStatusRecord noManager;
   tMemory::failAfter(0);
   cTorvaDeviceDbManager::acquireInstance(noManager);
   // Ended before the checks, so that nothing after this line meets the shortage.
   tMemory::failAfter(-1);
   EXPECT_EQ(noManager.code, zqapalerr_memoryFull);
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);

   // The manager is made but its lock is not.
   tStatusRecord noLock;
   tMemory::failAfter(1);
   cTorvaDeviceDbManager::acquireInstance(noLock);
   tMemory::failAfter(-1);
   EXPECT_EQ(noLock.code, kZqDtErrDocumentCreate);
   // Despite the error the manager stays registered, so the caller still has to release it, as the
   // end of the test does.
   ASSERT_NE(cTorvaDeviceDbManager::getInstance(), nullptr);
   tStatusRecord later;
   std::vector<tDeviceListEntry> entries;
   cTorvaDeviceDbManager::getInstance()->getDeviceList(kPxieRemoteController, entries, later);
   // The request starts with a status of its own and is refused: without its lock the manager
   // reads no folder and reports a code different from the one given when it was made.
   EXPECT_EQ(later.code, kZqDtErrConversion);
   cTorvaDeviceDbManager::releaseInstance();
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);
}

}  // namespace
