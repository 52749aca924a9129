// The variant builds of the stand-ins under bin/variants/<name>/: each lacks
// exactly the entry points it is named for, keeps the others, and still serves
// the system file.
#include "SimTestSupport.h"
#include "simulator/common/tSimEntryPoints.h"
#include "tests/support/QpxiEntryPoints.h"
#include "tests/support/tProbe.h"

#include <algorithm>
#include <iterator>

using namespace simtest;

namespace
{

using nZqSim_1_0::kFinderEntryPoints;
using nZqSim_1_0::kPciEntryPoints;

// One build to check. The test walks all and looks each name up in missing, so a name that stands
// only in missing would never be checked.
struct tVariant
{
   const char* path; // below bin/
   std::vector<const char*> all;
   // Held as std::string so that std::find compares the text of the names; two const char* would
   // be compared by address.
   std::vector<std::string> missing;
};

std::vector<tVariant> variants()
{
   std::vector<const char*> finder(std::begin(kFinderEntryPoints), std::end(kFinderEntryPoints));
   std::vector<const char*> pci(std::begin(kPciEntryPoints), std::end(kPciEntryPoints));
   std::vector<const char*> qpxi(std::begin(kQpxiEntryPoints), std::end(kQpxiEntryPoints));
   std::vector<std::string> deviceGroup(kFinderEntryPoints + 6, kFinderEntryPoints + 12);
   std::vector<std::string> deviceAndStats(kFinderEntryPoints + 6, kFinderEntryPoints + 13);
   return {
      {"zqkvxf.dll", finder, {}},
      {"zqpcibrd.dll", pci, {}},
      {"zqqpxi.dll", qpxi, {}},
      {"variants\\finder-no-getStringAttribute\\zqkvxf.dll", finder, {"nZQPXIFINDER100_getStringAttribute"}},
      {"variants\\finder-no-device\\zqkvxf.dll", finder, deviceAndStats},
      {"variants\\finder-connection-stats-only\\zqkvxf.dll", finder, deviceGroup},
      {"variants\\finder-no-getControllerIDSELMap\\zqkvxf.dll", finder, {"nZQPXIFINDER100_getControllerIDSELMap"}},
      {"variants\\pcibrd-no-EepromUpdate\\zqpcibrd.dll", pci, {"ZqPciBrd_EepromUpdate"}},
      {"variants\\pcibrd-no-GetAttributeU32\\zqpcibrd.dll", pci, {"ZqPciBrd_GetAttributeU32"}},
      {"variants\\qpxi-no-cancelWaitForInvalidation\\zqqpxi.dll", qpxi, {"zqqpxi_cancelWaitForInvalidation"}},
      {"variants\\qpxi-no-getU32Attribute\\zqqpxi.dll", qpxi, {"zqqpxi_getU32Attribute"}},
   };
}

class Variants : public tSimTest
{
};

TEST_F(Variants, EachLacksExactlyItsEntryPoints)
{
   for (const tVariant& v : variants())
   {
      // The path is absolute, below the program's folder, so each row opens its own file although
      // many of them share a file name.
      tLibrary lib(programFolder() + v.path);
      ASSERT_TRUE(lib.loaded()) << v.path;
      for (const char* name : v.all)
      {
         bool expectMissing = std::find(v.missing.begin(), v.missing.end(), name) != v.missing.end();
         // Comparing the two booleans catches both mistakes: an entry point that should be gone
         // but resolves, and one that should be there but does not. EXPECT lets the loop go on and
         // report every wrong name of a build.
         EXPECT_EQ(expectMissing, lib.symbol(name) == nullptr) << v.path << " " << name;
      }
   }
}

TEST_F(Variants, AVariantStillServesTheSystem)
{
   // The one finder item that the block below reads back: openList for kind 1 counts 1 item, and
   // its linkValue 3 comes out through attribute 0x1F010.
   system(R"({ "finder": [ { "kind": 1, "model": "ZQ PCIe-4430", "linkValue": 3 } ] })");
   {
      // The inner block ends the library's lifetime before the log is read; the unload line
      // counted at the end depends on that.
      tLibrary lib(variant("finder-no-getStringAttribute", "zqkvxf.dll"));
      typedef int32_t (*openList_t)(uint32_t*, uint64_t*);
      typedef int32_t (*getNthItem_t)(uint64_t, uint32_t, uint64_t*);
      typedef int32_t (*getU32_t)(uint64_t, uint32_t, uint32_t*);
      uint32_t count = 0, value = 0;
      uint64_t list = 0, item = 0;
      // Each call feeds the next: the list handle gives the item handle, and the item gives the
      // attribute. The first two are ASSERTs because a zero handle would make the later results
      // meaningless.
      ASSERT_EQ(0, lib.get<openList_t>("nZQPXIFINDER100_openList")(&count, &list));
      EXPECT_EQ(1u, count);
      ASSERT_EQ(0, lib.get<getNthItem_t>("nZQPXIFINDER100_getNthItem")(list, 0, &item));
      EXPECT_EQ(0, lib.get<getU32_t>("nZQPXIFINDER100_getU32Attribute")(item, 0x1F010, &value));
      EXPECT_EQ(3u, value);
   }
   // A variant logs under the library's own name.
   EXPECT_EQ(1u, logged("zqkvxf load"));
   // Exactly one load and one unload, under the plain name with no trace of the variant folder.
   EXPECT_EQ(1u, logged("zqkvxf unload"));
}

// A variant copied beside a program is the one that a load by bare name finds
// first; this is how the plug-in's tests put one in place.
TEST_F(Variants, ACopyBesideTheProgramIsFoundByName)
{
   // The copy has to be in the scratch folder before the probe starts, since the probe loads it by
   // name. FALSE lets it replace a file that is already there.
   ASSERT_TRUE(CopyFileA(variant("pcibrd-no-EepromUpdate", "zqpcibrd.dll").c_str(),
                         scratch.path("zqpcibrd.dll").c_str(), FALSE));
   // Run the copy with a filter that selects the probe below.
   const tProbe probe = runProbe(scratch, "VariantProbe.*");
   EXPECT_EQ(0u, probe.exitCode) << probe.output;
}

// Run only by the test above, in the copied program: the bare name loads the
// variant beside it.
TEST(VariantProbe, DISABLED_BareNameFindsTheCopy)
{
   // The DISABLED_ prefix keeps this out of a normal run, where the full library lies beside the
   // program and the check for the missing export would fail.
   HMODULE m = LoadLibraryExA("zqpcibrd.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
   ASSERT_NE(nullptr, m);
   char path[MAX_PATH];
   GetModuleFileNameA(m, path, sizeof path);
   // The module's own path tells which file the loader chose; a successful load alone would not.
   EXPECT_EQ(programFolder() + "zqpcibrd.dll", std::string(path));
   EXPECT_EQ(nullptr, reinterpret_cast<void*>(GetProcAddress(m, "ZqPciBrd_EepromUpdate")));
   // The counterpart of the check above: one export resolves, so the null for the other means that
   // it is absent and not that every lookup fails.
   EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(m, "ZqPciBrd_OpenSession")));
   FreeLibrary(m);
}

} // namespace
