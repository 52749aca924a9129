// The built zqkvxpxi.dll, loaded as a host loads it.
#include <gtest/gtest.h>
#include <windows.h>
#include "zqkvxpxi.h"

namespace {

TEST(DllExports, LoadsAndResolvesAllFive)
{
   HMODULE dll = LoadLibraryA("zqkvxpxi.dll");
   ASSERT_NE(dll, nullptr);
   for (const char* name : {"kvxPlugin_initialize", "kvxPlugin_finalize", "kvxPlugin_getDeviceCount",
                            "kvxPlugin_getDeviceAttributeI32", "kvxPlugin_getDeviceAttributeUTF8"})
      EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
   FreeLibrary(dll);
}

}  // namespace
