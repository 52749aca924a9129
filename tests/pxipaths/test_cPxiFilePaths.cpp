#include "pxipaths/cPxiFilePaths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/pxidrivertools/registry/tRegistryTestKey.h"
#include "zqerr/codes.h"

using nZqKvxManagerPxiPlugin_15_0::cPxiFilePaths;

namespace {

typedef const std::string& (*tPathGetter)(tStatusRecord&);

struct tRegisteredPath
{
   const char* what;
   const wchar_t* key;
   const wchar_t* value;
   tPathGetter get;
};

class PxiFilePaths : public ::testing::TestWithParam<tRegisteredPath>
{
};

// The cached texts live for the whole process, so each path is taken through its
// whole life in one test: missing, of a wrong type, found, then kept.
TEST_P(PxiFilePaths, readUntilFoundThenKept)
{
   const tRegisteredPath& p = GetParam();
   tRegistryTestKey key(p.key);  // puts back what the prefix held
   key.remove();

   tStatusRecord missing;
   EXPECT_EQ(p.get(missing), "");
   EXPECT_EQ(missing.code, -52006);

   ASSERT_TRUE(key.setDword(p.value, 0x5C3A43));  // "C:\" as a number
   tStatusRecord wrongType;
   EXPECT_EQ(p.get(wrongType), "");
   EXPECT_EQ(wrongType.code, -52003);

   ASSERT_TRUE(key.setText(p.value, L""));
   tStatusRecord empty;
   EXPECT_EQ(p.get(empty), "");
   EXPECT_EQ(empty.code, 0);

   // Found at last: used unchanged (no separator added).
   const std::wstring stored(L"C:\\R\u00e9sMgr\0ignored", 17);
   ASSERT_TRUE(key.set(p.value, REG_SZ, stored.data(), static_cast<DWORD>(stored.size() * 2)));
   tStatusRecord found;
   const std::string& first = p.get(found);
   EXPECT_EQ(found.code, 0);
   EXPECT_EQ(first, "C:\\R\xC3\xA9sMgr");

   // Kept for the process: the registry is not read again.
   ASSERT_TRUE(key.setText(p.value, L"D:\\Other\\"));
   tStatusRecord again;
   const std::string& second = p.get(again);
   EXPECT_EQ(again.code, 0);
   EXPECT_EQ(&second, &first);
   EXPECT_EQ(second, "C:\\R\xC3\xA9sMgr");

   // A failed status gets the empty text.
   tStatusRecord failed;
   failed.code = -1;
   EXPECT_EQ(p.get(failed), "");
   EXPECT_EQ(failed.code, -1);
}

INSTANTIATE_TEST_SUITE_P(
   Registered, PxiFilePaths,
   ::testing::Values(
      tRegisteredPath{"ResourceManager", L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", L"Path",
                      &cPxiFilePaths::getResourceManagerPath},
      tRegisteredPath{"ChassisDescription", L"SOFTWARE\\PXISA\\CurrentVersion",
                      L"ChassisDescriptionFilePath", &cPxiFilePaths::getChassisDescriptionPath}),
   [](const ::testing::TestParamInfo<tRegisteredPath>& param) { return std::string(param.param.what); });

}  // namespace
