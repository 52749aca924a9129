// The hardware information facade over real description folders found through
// the real registry values.
#include "source/interfaces/cHardwareInfoDb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "tests/pxiHardwareDatabase/tDatabaseFolders.h"
#include "tests/pxiHardwareDatabase/tIniText.h"
#include "tests/pxiHardwareDatabase/tSampleSystems.h"
#include "zqapal/quarks/memory/tMemory.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0;
using Strings = std::vector<std::string>;

// Blocks from operator new not yet deleted, to see what a facade leaves behind.
// (The replacement operators free what they took from malloc.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Runs the facade on .ini files written below registered folders and checks the lists, port
// layouts, raised codes and lifetimes it gives. The parameterized tests run once for each reading:
// the fixture supplies the folders and a facade, a test writes its files and then calls, and the
// fixture's destructor checks that no process-wide manager is left. Two further tests build
// snapshot facades themselves, to watch one beside another reader and to compare the block counter
// before and after a facade's life. The replaced allocation operators below feed that counter for
// the whole program.
std::atomic<long> gLiveBlocks{0};
void* countedNew(size_t size)
{
   // malloc(0) may return null, which operator new would take for a shortage; one byte gives every
   // request a real address.
   void* block = std::malloc(size ? size : 1);
   if (block)
      ++gLiveBlocks;
   return block;
}
void countedDelete(void* block)
{
   // Deleting null is legal and was never counted, so it must not lower the counter.
   if (block)
   {
      --gLiveBlocks;
      std::free(block);
   }
}
}  // namespace

void* operator new(size_t size)
{
   // A failed request throws at once; no new-handler is asked to free memory and try again.
   if (void* block = countedNew(size))
      return block;
   throw std::bad_alloc();
}
// Goes through the replaced single-object operator, so an array is counted once and a shortage
// throws here too.
void* operator new[](size_t size) { return operator new(size); }
// Has to count as well, because its blocks come back through the same counting deletes; a shortage
// is returned as null.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void operator delete(void* block) noexcept { countedDelete(block); }
void operator delete[](void* block) noexcept { countedDelete(block); }
// The size can be ignored: free does not need it, and the counter holds blocks, not bytes.
void operator delete(void* block, size_t) noexcept { countedDelete(block); }
void operator delete[](void* block, size_t) noexcept { countedDelete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { countedDelete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { countedDelete(block); }

namespace {

const std::string kModules = "PXIe System Modules/";

// A sample description file of the repository, as the integrators ship it.
std::string sample(const std::string& system, const std::string& file)
{
   const std::filesystem::path path =
      sampleSystems() / system / L"rm" / L"PXIe System Modules" / file;
   // Binary mode keeps the line ends exactly as they stand in the sample.
   std::ifstream in(path, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   // A file that cannot be opened gives an empty text. The check names the path but does not stop
   // the test, which goes on with that empty text.
   EXPECT_FALSE(text.str().empty()) << path.string();
   return text.str();
}

// Starts with values that no test expects, so an output the call leaves untouched shows up. The
// "stale" entries also tell a replaced list from one that was only added to.
struct tPorts
{
   std::string upstream = "unset";
   Strings downstream{"stale"};
   Strings labels{"stale"};
   uint32_t width = 99;
};

// Every behaviour below holds for a facade of either reading.
class HardwareInfoDb : public ::testing::TestWithParam<cHardwareInfoDb::tReading>
{
protected:
   // Runs after the test body but before the members are destroyed, so a snapshot facade is still
   // alive here and its manager must not be the process-wide one.
   ~HardwareInfoDb() override
   {
      // Whatever a call did, it left no manager behind.
      EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);
   }

   tPorts ports(const std::string& vendor, const std::string& model)
   {
      tPorts p;
      db.getRemoteControllerPorts(vendor, model, p.upstream, p.downstream, p.labels, p.width);
      return p;
   }

   // The code and description of what `call` raises (0 when it returns).
   template <class Call>
   int32_t raised(Call call, std::string* description = nullptr)
   {
      // Only the facade's exception type becomes a code; any other exception passes on and fails
      // the test.
      try
      {
         call();
      }
      catch (const zqerr::Exception& e)
      {
         if (description)
            *description = e.what();
         return e.code();
      }
      return 0;
   }

   // Declared before the facade, so the folders are there before it is built and go only after it.
   tDatabaseFolders folders;
   cHardwareInfoDb db{GetParam()};
};

TEST_P(HardwareInfoDb, remoteControllersInByteOrderBehindWhatTheListHeld)
{
   // The files are numbered against the expected order: read by file name, B would come first;
   // sorted by vendor and then model, the result is A/4410, A/4411, B/4410.
   folders.rm(kModules + "1.ini", remoteControllerText("B", "ZQ PXIe-4410"));
   folders.rm(kModules + "2.ini", remoteControllerText("A", "ZQ PXIe-4411"));
   folders.rm(kModules + "3.ini", remoteControllerText("A", "ZQ PXIe-4410"));
   folders.rm(kModules + "embedded.ini", sample("one-chassis", "ZQ PXIe-8840.ini"));

   // The call adds behind what the caller holds and sorts only its own entries: "kept" would sort
   // after "A" and "B", yet it stays first.
   std::vector<tRemoteControllerId> controllers{{"kept", "first"}};
   db.getRemoteControllers(controllers);
   // One entry held before and three remote controllers make 4, so the fourth file, an embedded
   // controller, is not listed. The indexing below needs this to stop the test.
   ASSERT_EQ(controllers.size(), 4u);
   EXPECT_EQ(controllers[0].vendor, "kept");
   EXPECT_EQ(controllers[1].vendor + "/" + controllers[1].model, "A/ZQ PXIe-4410");
   EXPECT_EQ(controllers[2].vendor + "/" + controllers[2].model, "A/ZQ PXIe-4411");
   EXPECT_EQ(controllers[3].vendor + "/" + controllers[3].model, "B/ZQ PXIe-4410");
}

TEST_P(HardwareInfoDb, portLayoutOfTheSampleModules)
{
   folders.rm(kModules + "ZQ PXIe-4410.ini", sample("one-chassis", "ZQ PXIe-4410.ini"));
   folders.rm(kModules + "ZQ PXIe-4411.ini", sample("one-chassis", "ZQ PXIe-4411.ini"));

   const tPorts p4410 = ports("Zequora", "ZQ PXIe-4410");
   EXPECT_EQ(p4410.upstream, "d0f0,-");
   EXPECT_EQ(p4410.downstream, (Strings{"d0f0", "d1f0"}));
   EXPECT_EQ(p4410.labels, (Strings{"1", "2", "3"}));
   EXPECT_EQ(p4410.width, 4u);

   const tPorts p4411 = ports("Zequora", "ZQ PXIe-4411");
   EXPECT_EQ(p4411.downstream, Strings{"d0f0"});
   EXPECT_EQ(p4411.labels, (Strings{"1", "2", "3", "4"}));
   EXPECT_EQ(p4411.width, 4u);
}

TEST_P(HardwareInfoDb, moduleWithoutPortDataIsNoFailure)
{
   const std::string full = sample("one-chassis", "ZQ PXIe-4410.ini");
   // Each variant blanks one line of the sample and renames the model, so both files can lie in
   // the folder under different keys.
   folders.rm(kModules + "noports.ini",
              editIni(full, {{"Model=ZQ PXIe-4410", "Model=NoPorts"}, {"DownstreamPorts=1,2", ""}}));
   folders.rm(kModules + "nowidth.ini",
              editIni(full, {{"Model=ZQ PXIe-4410", "Model=NoWidth"}, {"LinkWidthPerLabel=4", ""}}));
   // Either missing line empties both lists and sets the width to 0, while the upstream text is
   // still given. NoPorts gets 0 although its file still says LinkWidthPerLabel=4.
   for (const char* model : {"NoPorts", "NoWidth"})
   {
      const tPorts p = ports("Zequora", model);
      EXPECT_EQ(p.upstream, "d0f0,-") << model;
      EXPECT_TRUE(p.downstream.empty()) << model;
      EXPECT_TRUE(p.labels.empty()) << model;
      EXPECT_EQ(p.width, 0u) << model;
   }
}

TEST_P(HardwareInfoDb, unknownModuleRaisesSoftwareFault)
{
   folders.rm(kModules + "a.ini", remoteControllerText("Zequora", "ZQ PXIe-4410"));
   // The second name differs from the file's only in case, so this also shows that models are
   // compared exactly.
   for (const char* model : {"ZQ PXIe-4411", "zq pxie-4410"})
   {
      std::string description;
      EXPECT_EQ(raised([&] { ports("Zequora", model); }, &description), kKvxManErrSoftwareFault);
      // The database's own code and site stay inside.
      EXPECT_EQ(description,
                "{\"error_constant\":\"kKvxManErrSoftwareFault\",\"file\":\"interfaces/cHardwareInfoDb\","
                "\"line\":186,\"component\":\"zqkvxpxi\"}");
   }
}

TEST_P(HardwareInfoDb, missingFolderRaisesAndEmptyFolderGivesNothing)
{
   std::vector<tRemoteControllerId> controllers;
   std::string description;
   EXPECT_EQ(raised([&] { db.getRemoteControllers(controllers); }, &description),
             kKvxManErrSoftwareFault);
   // The number is the place in the facade's source that raises, 90 for the listing and 186 for
   // the ports. Edits that move those statements need new numbers in the expected texts.
   EXPECT_EQ(description,
             "{\"error_constant\":\"kKvxManErrSoftwareFault\",\"file\":\"interfaces/cHardwareInfoDb\","
             "\"line\":90,\"component\":\"zqkvxpxi\"}");
   EXPECT_EQ(raised([&] { ports("Zequora", "ZQ PXIe-4410"); }), kKvxManErrSoftwareFault);
   EXPECT_TRUE(controllers.empty());

   // The same facade is asked again, so the earlier failure was not kept, not even by the snapshot
   // reading. An empty folder is only a warning in the manager and raises nothing.
   std::filesystem::create_directories(folders.rmPath("PXIe System Modules"));
   EXPECT_EQ(raised([&] { db.getRemoteControllers(controllers); }), 0);
   EXPECT_TRUE(controllers.empty());
}

TEST_P(HardwareInfoDb, everyCallReadsTheFilesAfreshUnlessOneSnapshot)
{
   const std::string file = kModules + "a.ini";
   const std::string original = sample("one-chassis", "ZQ PXIe-4410.ini");
   folders.rm(file, original);
   std::vector<tRemoteControllerId> controllers;
   // In the snapshot reading this first call fixes what all later calls on this facade see.
   db.getRemoteControllers(controllers);
   EXPECT_EQ(ports("Zequora", "ZQ PXIe-4410").width, 4u);
   // Edited in place, which a living manager would not notice, and a file
   // added, which it would.
   folders.rm(file, editIni(original, {{"LinkWidthPerLabel=4", "LinkWidthPerLabel=8"}}));
   folders.rm(kModules + "b.ini", editIni(original, {{"Model=ZQ PXIe-4410", "Model=Added"}}));
   const bool snapshot = GetParam() == cHardwareInfoDb::kOneSnapshot;
   EXPECT_EQ(ports("Zequora", "ZQ PXIe-4410").width, snapshot ? 4u : 8u);
   // Needed because the listing adds to the vector; without it the entry from the first call would
   // be counted again.
   controllers.clear();
   db.getRemoteControllers(controllers);
   EXPECT_EQ(controllers.size(), snapshot ? 1u : 2u);
   EXPECT_EQ(raised([&] { ports("Zequora", "Added"); }), snapshot ? kKvxManErrSoftwareFault : 0);

   // The next facade reads what the files hold now.
   cHardwareInfoDb next(GetParam());
   tPorts p;
   next.getRemoteControllerPorts("Zequora", "ZQ PXIe-4410", p.upstream, p.downstream, p.labels, p.width);
   EXPECT_EQ(p.width, 8u);
}

TEST_P(HardwareInfoDb, memoryShortageRaisesSoftwareFault)
{
   using nZQAPAL000::tMemory;
   folders.rm(kModules + "a.ini", remoteControllerText("V", "M"));
   std::vector<tRemoteControllerId> controllers;
   // With 0 the first allocation through tMemory is already refused; -1 ends the shortage. The
   // codes are collected in between and compared only afterwards.
   tMemory::failAfter(0);
   const int32_t listCode = raised([&] { db.getRemoteControllers(controllers); });
   const int32_t portsCode = raised([&] { ports("V", "M"); });
   tMemory::failAfter(-1);
   EXPECT_EQ(listCode, kKvxManErrSoftwareFault);
   EXPECT_EQ(portsCode, kKvxManErrSoftwareFault);
   EXPECT_TRUE(controllers.empty());
   // The shortage is not kept: the same facade answers once memory is back.
   db.getRemoteControllers(controllers);
   // For the snapshot reading this also shows that a failed first read is not taken as the
   // snapshot.
   EXPECT_EQ(controllers.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Readings, HardwareInfoDb,
                         ::testing::Values(cHardwareInfoDb::kEveryCall, cHardwareInfoDb::kOneSnapshot),
                         [](const ::testing::TestParamInfo<cHardwareInfoDb::tReading>& param) {
                            // Becomes the end of the test's name, where googletest allows only
                            // letters, digits and underscores and wants each name once.
                            return param.param == cHardwareInfoDb::kEveryCall ? "EveryCall" : "OneSnapshot";
                         });

// A snapshot keeps a manager of its own: the process-wide one stays free for
// others, whose calls do not disturb the snapshot.
TEST(HardwareInfoDbSnapshot, ownsItsManagerBesideTheProcessWideOne)
{
   tDatabaseFolders folders;
   folders.rm(kModules + "a.ini", remoteControllerText("V", "M"));
   cHardwareInfoDb snapshot(cHardwareInfoDb::kOneSnapshot);
   std::vector<tRemoteControllerId> controllers;
   snapshot.getRemoteControllers(controllers);
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);

   folders.rm(kModules + "b.ini", remoteControllerText("V", "N"));
   // Built without an argument, this facade reads afresh and finds both files, while the snapshot
   // made before b.ini still answers with one.
   cHardwareInfoDb everyCall;
   std::vector<tRemoteControllerId> fresh;
   everyCall.getRemoteControllers(fresh);
   EXPECT_EQ(fresh.size(), 2u);
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);

   controllers.clear();
   snapshot.getRemoteControllers(controllers);
   ASSERT_EQ(controllers.size(), 1u);
   EXPECT_EQ(controllers[0].model, "M");
}

// What a snapshot read goes with it: initialize after initialize leaves nothing behind.
TEST(HardwareInfoDbSnapshot, releasesWhatItReadWhenItGoes)
{
   tDatabaseFolders folders;
   for (const char* name : {"a", "b", "c"})
      folders.rm(kModules + name + ".ini", remoteControllerText("V", name));
   {
      // The folders' registry values are kept once read.
      std::vector<tRemoteControllerId> controllers;
      cHardwareInfoDb().getRemoteControllers(controllers);
   }
   for (cHardwareInfoDb::tReading reading : {cHardwareInfoDb::kEveryCall, cHardwareInfoDb::kOneSnapshot})
   {
      // Taken after the warm-up, so what the process keeps is already in it. The inner scope must
      // close before the comparison, since the vector holds blocks too.
      const long before = gLiveBlocks;
      {
         cHardwareInfoDb db(reading);
         std::vector<tRemoteControllerId> controllers;
         db.getRemoteControllers(controllers);
         EXPECT_EQ(controllers.size(), 3u);
         // Proves that the counter is working; without it, equal counts afterwards could mean that
         // nothing was counted.
         EXPECT_GT(gLiveBlocks, before);
      }
      EXPECT_EQ(gLiveBlocks, before) << reading;
   }
}

}  // namespace
