// The stand-ins' DllMain when memory runs out: every allocation of a stand-in
// refused (the allocation seam over its imports) while its process attach runs
// and while it is unloaded. The attach reads the system file and meets the
// shortage: it must let nothing out of DllMain (an exception there ends the
// process) and keep the library usable, reading the file again at the first
// call; the detach allocates nothing at all, and both still log.
//
// The seam can only be put on a library that is loaded, so the attach under
// the shortage is the library's entry point called once more, as the loader
// calls it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "simulator/common/tSimAccounts.h"
#include "tests/robustness/tAllocSeam.h"
#include "tests/simulator/SimTestSupport.h"

namespace {

using zqtest::tAllocSeam;

typedef BOOL(WINAPI* tEntryPoint)(HINSTANCE, DWORD, LPVOID);

tEntryPoint entryPointOf(HMODULE module)
{
   auto* base = reinterpret_cast<unsigned char*>(module);
   auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
   auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
   return reinterpret_cast<tEntryPoint>(reinterpret_cast<void*>(base + nt->OptionalHeader.AddressOfEntryPoint));
}

// One call of the stand-in that needs its system: true when it succeeds.
bool answers(const std::string& library, HMODULE module)
{
   if (library == "zqpcibrd.dll")
   {
      auto open = reinterpret_cast<int32_t (*)(uint32_t, uint32_t*)>(
         reinterpret_cast<void*>(GetProcAddress(module, "ZqPciBrd_OpenSession")));
      auto close = reinterpret_cast<int32_t (*)(uint32_t)>(
         reinterpret_cast<void*>(GetProcAddress(module, "ZqPciBrd_CloseSession")));
      uint32_t session = 0;
      return open && close && open(0, &session) == 0 && close(session) == 0;
   }
   if (library == "zqkvxf.dll")
   {
      auto open = reinterpret_cast<int32_t (*)(uint32_t*, uint64_t*)>(
         reinterpret_cast<void*>(GetProcAddress(module, "nZQPXIFINDER100_openList")));
      auto close = reinterpret_cast<int32_t (*)(uint64_t)>(
         reinterpret_cast<void*>(GetProcAddress(module, "nZQPXIFINDER100_closeList")));
      uint32_t count = 0;
      uint64_t list = 0;
      return open && close && open(&count, &list) == 0 && close(list) == 0;
   }
   auto open = reinterpret_cast<uint64_t (*)(uint32_t, simtest::tTestStatus*)>(
      reinterpret_cast<void*>(GetProcAddress(module, "zqqpxi_openPXISession")));
   auto close = reinterpret_cast<void (*)(uint64_t)>(reinterpret_cast<void*>(GetProcAddress(module, "zqqpxi_close")));
   simtest::tTestStatus status;
   const uint64_t session = open ? open(0, &status) : 0;
   if (close)
      close(session);
   return session != 0 && status.code == 0;
}

class StandInShortage : public zqtest::tSimTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(StandInShortage, DllMainLetsNothingOutAndAllocatesNothingAtUnload)
{
   const std::string library = GetParam();
   system(zqtest::readFile(zqtest::sourceFolder() + "systems\\one-chassis\\system.json"));
   HMODULE module = LoadLibraryA(zqtest::library(library).c_str());
   ASSERT_NE(module, nullptr);
   ASSERT_TRUE(tAllocSeam::install(module));

   tAllocSeam::arm(tAllocSeam::tMode::failFrom, 1);
   const BOOL attached = entryPointOf(module)(module, DLL_PROCESS_ATTACH, nullptr);
   const uint64_t refusedAtAttach = tAllocSeam::refusals();
   tAllocSeam::disarm();
   EXPECT_TRUE(attached);
   EXPECT_GT(refusedAtAttach, 0u) << "the attach met no shortage";
   // the file is read again when it is needed
   EXPECT_TRUE(answers(library, module));

   tAllocSeam::arm(tAllocSeam::tMode::failFrom, 1);
   FreeLibrary(module);
   const uint64_t allocatedAtDetach = tAllocSeam::allocations();
   tAllocSeam::forget();
   EXPECT_EQ(allocatedAtDetach, 0u);

   const std::string name = library.substr(0, library.find('.'));
   EXPECT_EQ(logged(name + " load"), 2u);  // the loader's attach and the one under the shortage
   EXPECT_EQ(logged(name + " unload"), 1u);
}

INSTANTIATE_TEST_SUITE_P(EachStandIn, StandInShortage, ::testing::Values("zqkvxf.dll", "zqpcibrd.dll", "zqqpxi.dll"));

}  // namespace
