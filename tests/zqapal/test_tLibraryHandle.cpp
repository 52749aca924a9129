// Library handles that report into a status record, over bin/zqtestlib.dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "zqapal/quarks/library/tLibraryHandle.h"
#include "zqerr/codes.h"

using nZQAPAL000::tLibraryHandle;

namespace {

// Drives a library handle through load, symbol lookup and unload, with each outcome reported into
// a status record passed by the caller. GetModuleHandleA tells independently of the handle whether
// the process holds the DLL, and it adds no reference of its own. That state belongs to the whole
// process, so a test that left the library loaded would upset later checks for its absence.
bool testLibraryLoaded()
{
   return GetModuleHandleA("zqtestlib.dll") != nullptr;
}

void expectInvalidParameterHere(const tStatusRecord& status)
{
   EXPECT_EQ(status.code, zqapalerr_invalidParameter);
   EXPECT_STREQ(status.component, "zqkvxpxi");
   EXPECT_NE(std::strstr(status.file, "zqapal/quarks/library"), nullptr) << status.file;
}

TEST(LibraryHandle, OpensResolvesAndCloses)
{
   tLibraryHandle library;
   tStatusRecord status;
   library.open("zqtestlib.dll", status);
   ASSERT_EQ(status.code, 0);
   EXPECT_TRUE(library.isLoaded());
   EXPECT_EQ(library.getModule(), GetModuleHandleA("zqtestlib.dll"));
   auto add = library.getSymbolAs<int32_t (*)(int32_t, int32_t)>("zqtestlib_add", status);
   ASSERT_NE(add, nullptr);
   EXPECT_EQ(add(2, 3), 5);
   library.close();
   EXPECT_FALSE(library.isLoaded());
   EXPECT_FALSE(testLibraryLoaded());
   library.close();  // a second close does nothing
   EXPECT_EQ(status.code, 0);
}

TEST(LibraryHandle, DestructionUnloads)
{
   {
      tLibraryHandle library;
      tStatusRecord status;
      library.open("zqtestlib.dll", status);
      // Without this check the last expectation would also pass if the load had never happened.
      ASSERT_TRUE(testLibraryLoaded());
   }
   EXPECT_FALSE(testLibraryLoaded());
}

TEST(LibraryHandle, OpeningAgainReleasesTheFirstLoad)
{
   tLibraryHandle library;
   tStatusRecord status;
   library.open("zqtestlib.dll", status);
   // Windows counts the loads of a module. If the second open kept the first reference, the count
   // would be 2 and the single close below would leave the library loaded.
   library.open("zqtestlib.dll", status);
   ASSERT_EQ(status.code, 0);
   library.close();
   EXPECT_FALSE(testLibraryLoaded());
}

TEST(LibraryHandle, TheThreeFailuresHaveLinesOfTheirOwn)
{
   // Three lines are inserted, so a size of 3 at the end means that no two failures share a source
   // line.
   std::set<uint32_t> lines;

   tLibraryHandle notOpened;
   tStatusRecord beforeOpen;
   EXPECT_EQ(notOpened.getSymbol("zqtestlib_add", beforeOpen), nullptr);
   expectInvalidParameterHere(beforeOpen);
   lines.insert(beforeOpen.line);

   tLibraryHandle missing;
   tStatusRecord openFailed;
   missing.open("zqnosuchlibrary.dll", openFailed);
   expectInvalidParameterHere(openFailed);
   EXPECT_FALSE(missing.isLoaded());
   lines.insert(openFailed.line);
   // resolving on a failed open passes nothing further
   tStatusRecord afterFailedOpen;
   EXPECT_EQ(missing.getSymbol("zqtestlib_add", afterFailedOpen), nullptr);
   expectInvalidParameterHere(afterFailedOpen);

   tLibraryHandle library;
   tStatusRecord symbolMissing;
   library.open("zqtestlib.dll", symbolMissing);
   EXPECT_EQ(library.getSymbol("zqtestlib_missing", symbolMissing), nullptr);
   expectInvalidParameterHere(symbolMissing);
   lines.insert(symbolMissing.line);

   EXPECT_EQ(lines.size(), 3u);
}

TEST(LibraryHandle, NothingHappensWhenTheStatusHoldsAnError)
{
   tLibraryHandle library;
   tStatusRecord status;
   ZQ_SET_CODE(&status, -52003);
   library.open("zqtestlib.dll", status);
   EXPECT_FALSE(library.isLoaded());
   EXPECT_FALSE(testLibraryLoaded());

   tStatusRecord good;
   library.open("zqtestlib.dll", good);
   // The handle is loaded by now, so the null result can come only from the error already held in
   // the status.
   EXPECT_EQ(library.getSymbol("zqtestlib_add", status), nullptr);
   EXPECT_EQ(status.code, -52003);
}

TEST(LibraryHandle, AWarningDoesNotStopTheLoad)
{
   tLibraryHandle library;
   tStatusRecord status;
   // Positive codes are warnings and negative ones errors; the warning must also outlive the
   // successful calls.
   ZQ_SET_CODE(&status, 313300);
   library.open("zqtestlib.dll", status);
   EXPECT_TRUE(library.isLoaded());
   EXPECT_NE(library.getSymbol("zqtestlib_name", status), nullptr);
   EXPECT_EQ(status.code, 313300);
}

}  // namespace
