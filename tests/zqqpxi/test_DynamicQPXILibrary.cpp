// Loading "zqqpxi.dll" and resolving its 17 entry points: the real stand-in, a
// folder without it, and variants that lack a name.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/QpxiEntryPoints.h"
#include "tests/zqqpxi/QpxiTestSupport.h"
#include "zqerr/codes.h"
#include "zqqpxi/zqqpxi.h"

using namespace qpxitest;
using zqqpxi::DynamicQPXILibrary;

namespace {

// The index into this table must agree with the library's own entry point index, since the checks
// below use one `i` for both. The first test compares the two orders.
const auto& kNames = kQpxiEntryPoints;

// Gives a total without saying which entry points are resolved. Where the position matters,
// expectResolvedPrefix is used instead.
unsigned resolvedCount(const DynamicQPXILibrary& library)
{
   unsigned n = 0;
   for (unsigned i = 0; i < DynamicQPXILibrary::kEntryPointCount; ++i)
      n += library.isResolved(i);
   return n;
}

// The first `count` entry points resolved, the rest not.
void expectResolvedPrefix(const DynamicQPXILibrary& library, unsigned count)
{
   // With a count of 5, indexes 0 to 4 must be resolved and 5 to 16 must not. A name resolved
   // after a gap therefore fails the check, which a plain total could miss.
   for (unsigned i = 0; i < DynamicQPXILibrary::kEntryPointCount; ++i)
      EXPECT_EQ(i < count, library.isResolved(i)) << kNames[i];
}

class Loading : public tQpxiFixture
{
};

TEST_F(Loading, ResolvesTheSeventeenEntryPointsInTableOrderAndUnloads)
{
   for (unsigned i = 0; i < DynamicQPXILibrary::kEntryPointCount; ++i)
      EXPECT_STREQ(kNames[i], DynamicQPXILibrary::entryPointName(i));
   // The valid indexes are 0 to 16, so 17 is the first one past the table and must give null
   // rather than read beyond it.
   EXPECT_EQ(nullptr, DynamicQPXILibrary::entryPointName(17));

   system(systemFile(R"({ "number": 3 })"));
   {
      // The inner block ends the library's life before expectAllReleased, which demands that the
      // module has left the process.
      tStatus status;
      DynamicQPXILibrary library(status);
      EXPECT_EQ(0, status.code) << status.descriptionText();
      EXPECT_TRUE(library.isLoaded());
      expectResolvedPrefix(library, 17);
      EXPECT_NE(nullptr, GetModuleHandleA("zqqpxi.dll"));

      // Each override calls its entry point with the arguments unchanged.
      tStatus call;
      const zqqpxi::ItemHandle session = library.openPXISession(0, &call);
      const zqqpxi::ItemHandle chassis = library.openChassisByNumber(session, 3, &call);
      EXPECT_EQ(3u, library.getU32Attribute(chassis, 0x1000, &call));
      EXPECT_EQ(0u, library.waitForSessionInvalidation(session, 5, &call));
      library.cancelWaitForInvalidation(session);
      EXPECT_EQ(0, call.code) << call.descriptionText();
      // These are raw handles with no owning item, so they are closed by hand while the library is
      // still loaded. Otherwise the audit would list them as never closed.
      library.close(chassis);
      library.close(session);
   }
   expectAllReleased();
   EXPECT_EQ(1u, logged("zqqpxi load"));
   EXPECT_EQ(1u, logged("zqqpxi call zqqpxi_cancelWaitForInvalidation"));
}

TEST_F(Loading, AStatusThatHoldsAnErrorLoadsNothing)
{
   // A negative code counts as an error. The constructor must neither load nor overwrite the code,
   // so the caller still sees the first failure.
   tStatus status;
   status.code = -1;
   {
      DynamicQPXILibrary library(status);
      EXPECT_FALSE(library.isLoaded());
      EXPECT_EQ(0u, resolvedCount(library));
   }
   EXPECT_EQ(-1, status.code);
   EXPECT_EQ(0u, logged("zqqpxi load"));
}

TEST_F(Loading, AWarningDoesNotStopTheLoad)
{
   tStatus status;
   // A positive code is a warning. The load goes ahead, and the 7 is still there afterwards
   // because success does not reset the status.
   status.code = 7;
   DynamicQPXILibrary library(status);
   EXPECT_TRUE(library.isLoaded());
   EXPECT_EQ(17u, resolvedCount(library));
   EXPECT_EQ(7, status.code);
}

// A folder without "zqqpxi.dll": the load fails, nothing is resolved, and a
// call of an entry point that is not there reports instead of jumping to 0.
TEST(Probe, DISABLED_MissingLibrary)
{
   // The probe proves something only if its own program folder lacks the DLL, so that is asserted
   // first. The DISABLED_ prefix keeps the test out of an ordinary run;
   // AMissingLibraryLeavesEveryEntryPointUnresolved starts it by name.
   ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((programFolder() + "zqqpxi.dll").c_str()));
   tStatus status;
   DynamicQPXILibrary library(status);
   EXPECT_FALSE(library.isLoaded());
   EXPECT_EQ(0u, resolvedCount(library));
   ASSERT_EQ(zqapalerr_invalidParameter, status.code);
   const auto d = nlohmann::json::parse(status.descriptionText());
   EXPECT_EQ("zqapalerr_invalidParameter", d["error_constant"]);
   EXPECT_EQ("zqqpxi.dll", d["zqdynlib_debug"]["path"]);
   EXPECT_EQ("win32", d["internal_error"]["api"]);
   EXPECT_EQ(126u, d["internal_error"]["code"].get<unsigned>());  // ERROR_MOD_NOT_FOUND

   tStatus call;
   EXPECT_EQ(0u, library.openPXISession(0, &call));
   EXPECT_EQ(zqapalerr_notLoaded, call.code);
   EXPECT_EQ("zqqpxi_openPXISession", nlohmann::json::parse(call.descriptionText())["zqdynlib_symbol"]);
   // These three take no status and return nothing, so the check is simply that they come back
   // without a crash.
   library.close(1);
   library.destroyItemContainer(1);
   library.cancelWaitForInvalidation(1);
}

TEST(Probe, DISABLED_LibraryWithoutGetU32Attribute)
{
   tStatus status;
   {
      // The block destroys the library before the module check below, while the status outlives it
      // and keeps the description to be parsed.
      DynamicQPXILibrary library(status);
      EXPECT_TRUE(library.isLoaded());
      expectResolvedPrefix(library, 5);  // the names before it stay resolved
      tStatus call;
      EXPECT_EQ(0u, library.getU32Attribute(1, 0x1000, &call));
      EXPECT_EQ(zqapalerr_notLoaded, call.code);
   }
   EXPECT_EQ(nullptr, GetModuleHandleA("zqqpxi.dll")) << "unloaded although a name was missing";
   ASSERT_EQ(zqapalerr_invalidParameter, status.code);
   const auto d = nlohmann::json::parse(status.descriptionText());
   EXPECT_EQ("zqqpxi_getU32Attribute", d["zqdynlib_debug"]["zqdynlib_symbol"]);
   EXPECT_EQ("failed to zqdynlib_load library", d["zqdynlib_debug"]["debug"]);
}

// The missing name is the last of the 17, so the 16 before it are resolved.
TEST(Probe, DISABLED_LibraryWithoutCancelWait)
{
   tStatus status;
   DynamicQPXILibrary library(status);
   expectResolvedPrefix(library, 16);
   EXPECT_EQ(zqapalerr_invalidParameter, status.code);
   EXPECT_EQ("zqqpxi_cancelWaitForInvalidation",
             nlohmann::json::parse(status.descriptionText())["zqdynlib_debug"]["zqdynlib_symbol"]);
}

TEST_F(Loading, AMissingLibraryLeavesEveryEntryPointUnresolved)
{
   const tProbe probe = runProbe(scratch, "Probe.DISABLED_MissingLibrary");
   EXPECT_TRUE(probe.passed()) << probe.output;
}

TEST_F(Loading, AMissingNameStopsTheResolutionThere)
{
   system(systemFile(""));
   for (const char* variant : {"LibraryWithoutGetU32Attribute", "LibraryWithoutCancelWait"})
   {
      // The probe's name chooses the DLL variant that is handed to runProbe.
      const std::string folder = std::string(variant) == "LibraryWithoutCancelWait"
                                    ? "variants\\qpxi-no-cancelWaitForInvalidation\\zqqpxi.dll"
                                    : "variants\\qpxi-no-getU32Attribute\\zqqpxi.dll";
      // Each variant gets a scratch place of its own, since both DLLs carry the same file name.
      tScratch place;
      const tProbe probe = runProbe(place, std::string("Probe.DISABLED_") + variant, {folder});
      EXPECT_TRUE(probe.passed()) << variant << "\n" << probe.output;
   }
   const tAudit a = audit();
   // Both probes report to this test's log. Each loaded its variant once and, although a name was
   // missing, unloaded it again.
   EXPECT_EQ(2u, a.loads);
   EXPECT_TRUE(a.clean()) << problemsText(a);
}

}  // namespace
