// The built zqkvxpxi.dll, loaded as a host loads it and driven through its five
// exports by name.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>
#include "tests/source/tPluginSystem.h"
#include "zqkvxpxi.h"

namespace {

// A name the library does not export comes back as null from GetProcAddress, which the last
// assertion of SetUp catches. The step through void* keeps the compiler from warning about a cast
// between unrelated function pointer types.
template <typename T>
T resolve(HMODULE dll, const char* name)
{
   return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

class DllExports : public ::testing::Test
{
protected:
   void SetUp() override
   {
      // a system without link devices
      system.use("empty");
      dll = LoadLibraryA("zqkvxpxi.dll");
      ASSERT_NE(dll, nullptr) << GetLastError();
      initialize = resolve<kvxPlugin_initialize_t>(dll, "kvxPlugin_initialize");
      finalize = resolve<kvxPlugin_finalize_t>(dll, "kvxPlugin_finalize");
      getDeviceCount = resolve<kvxPlugin_getDeviceCount_t>(dll, "kvxPlugin_getDeviceCount");
      getI32 = resolve<kvxPlugin_getDeviceAttributeI32_t>(dll, "kvxPlugin_getDeviceAttributeI32");
      getUTF8 = resolve<kvxPlugin_getDeviceAttributeUTF8_t>(dll, "kvxPlugin_getDeviceAttributeUTF8");
      // A fatal failure in SetUp makes Google Test skip the test body, so the tests call these
      // pointers without checking them again.
      ASSERT_TRUE(initialize && finalize && getDeviceCount && getI32 && getUTF8);
   }
   void TearDown() override
   {
      // TearDown runs even after SetUp has failed, so the handle or the finalize pointer may still
      // be null here.
      if (dll)
      {
         // This must come before FreeLibrary, after which the pointer may lead into unmapped code.
         // Tests that have already finalized reach it a second time.
         if (finalize)
            finalize();
         FreeLibrary(dll);
      }
   }

   plugintest::tPluginSystem system;
   HMODULE dll = nullptr;
   kvxPlugin_initialize_t initialize = nullptr;
   kvxPlugin_finalize_t finalize = nullptr;
   kvxPlugin_getDeviceCount_t getDeviceCount = nullptr;
   kvxPlugin_getDeviceAttributeI32_t getI32 = nullptr;
   kvxPlugin_getDeviceAttributeUTF8_t getUTF8 = nullptr;
};

TEST_F(DllExports, ExportsExactlyTheFiveFunctionsByName)
{
   // the export directory of the loaded image
   auto* base = reinterpret_cast<const unsigned char*>(dll);
   auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
   // The module handle is the address at which the image is mapped, and the offsets in its headers
   // count from there, so each one is added to base.
   auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
   const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
   ASSERT_NE(dir.VirtualAddress, 0u);
   auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
   // The name table is sorted, as the loader searches it by halves, so the expected list below
   // must be in byte order: getDeviceAttributeI32 precedes getDeviceCount because 'A' is less than
   // 'C'.
   auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
   std::vector<std::string> found;
   for (DWORD i = 0; i < exports->NumberOfNames; ++i)
      found.push_back(reinterpret_cast<const char*>(base + names[i]));
   EXPECT_EQ(found, (std::vector<std::string>{"kvxPlugin_finalize", "kvxPlugin_getDeviceAttributeI32",
                                              "kvxPlugin_getDeviceAttributeUTF8", "kvxPlugin_getDeviceCount",
                                              "kvxPlugin_initialize"}));
}

TEST_F(DllExports, ImportsOnlyWindowsSystemLibrariesAndTheCRuntime)
{
   // a host must be able to load the library from any folder with nothing beside
   // it: no GCC or C++ runtime library may be imported
   auto* base = reinterpret_cast<const unsigned char*>(dll);
   auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
   auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
   const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
   ASSERT_NE(dir.VirtualAddress, 0u);
   std::vector<std::string> imported;
   // The import table carries no count; a zeroed descriptor ends it.
   for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d)
   {
      std::string name = reinterpret_cast<const char*>(base + d->Name);
      // Import names keep whatever case the linker recorded, so they are lowered before the
      // comparison. The cast to unsigned char matters because tolower is undefined for negative
      // values other than EOF.
      for (char& c : name)
         c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      imported.push_back(name);
   }
   // With an empty list the loop below would check nothing and the test would pass.
   EXPECT_FALSE(imported.empty());
   for (const std::string& name : imported)
      EXPECT_TRUE(name == "kernel32.dll" || name == "advapi32.dll" || name == "msvcrt.dll") << name;
}

TEST_F(DllExports, NullPointersAreRefusedBeforeTheCacheIsLookedAt)
{
   // The first pass has no cache, where a valid pointer would give kKvxManErrSoftwareFault;
   // getting the parameter error instead shows which check comes first.
   for (int withCache = 0; withCache < 2; ++withCache)
   {
      if (withCache)
      {
         ASSERT_EQ(initialize(), 0);
      }
      EXPECT_EQ(getDeviceCount(nullptr), kKvxManErrInvalidParam);
      EXPECT_EQ(getI32(0, kKvxManAttrDeviceType, nullptr), kKvxManErrInvalidParam);
      EXPECT_EQ(getUTF8(0, kKvxManAttrModel, nullptr), kKvxManErrInvalidParam);
   }
}

TEST_F(DllExports, QueriesWithoutACacheAreSoftwareFaultsAndWriteNothing)
{
   // The values 77 and 'x' are markers: a failing query that stored even a zero or an empty string
   // would change them.
   uint32_t count = 77;
   int32_t value = 77;
   char buffer[KVXPLUGIN_STRING_BUFFER_SIZE];
   std::memset(buffer, 'x', sizeof buffer);

   EXPECT_EQ(getDeviceCount(&count), kKvxManErrSoftwareFault);
   EXPECT_EQ(getI32(0, kKvxManAttrDeviceType, &value), kKvxManErrSoftwareFault);
   EXPECT_EQ(getUTF8(0, kKvxManAttrModel, buffer), kKvxManErrSoftwareFault);
   EXPECT_EQ(count, 77u);
   EXPECT_EQ(value, 77);
   EXPECT_EQ(buffer[0], 'x');

   // and again after a finalize
   ASSERT_EQ(initialize(), 0);
   finalize();
   EXPECT_EQ(getDeviceCount(&count), kKvxManErrSoftwareFault);
}

TEST_F(DllExports, FinalizeWithoutInitializeOrTwiceIsHarmless)
{
   finalize();
   finalize();
   ASSERT_EQ(initialize(), 0);
   finalize();
   finalize();
   uint32_t count = 0;
   EXPECT_EQ(getDeviceCount(&count), kKvxManErrSoftwareFault);
   EXPECT_EQ(initialize(), 0);
   EXPECT_EQ(getDeviceCount(&count), 0);
}

TEST_F(DllExports, AnEmptyDeviceListRefusesEveryDeviceIndex)
{
   ASSERT_EQ(initialize(), 0);
   // Starts at 99 so that the zero checked below must have been written by the call.
   uint32_t count = 99;
   ASSERT_EQ(getDeviceCount(&count), 0);
   ASSERT_EQ(count, 0u);
   int32_t value = 0;
   char buffer[KVXPLUGIN_STRING_BUFFER_SIZE];
   // With a count of 0 even index 0 is out of range, so the answer is the same whatever the
   // attribute id; 0x1000100 is put to both queries.
   for (uint32_t id : {0x1000100u, 0x1000700u, 0x1000800u, 0x1000101u})
      EXPECT_EQ(getI32(0, id, &value), kKvxManErrInvalidParam) << std::hex << id;
   for (uint32_t id : {0x2000100u, 0x2000500u, 0x2000300u, 0x1000100u})
      EXPECT_EQ(getUTF8(0, id, buffer), kKvxManErrInvalidParam) << std::hex << id;
   // The largest index guards against wrap-around: a check written as index + 1 <= count would
   // compute 0 <= 0 and let it through.
   EXPECT_EQ(getI32(0xFFFFFFFFu, kKvxManAttrDeviceType, &value), kKvxManErrInvalidParam);
}

}  // namespace
