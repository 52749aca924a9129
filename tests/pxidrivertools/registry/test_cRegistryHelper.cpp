/*
 * Checks how cRegistryHelper reads registry values and turns Win32 errors into status codes. The
 * reading tests store raw bytes through tRegistryTestKey, call the wide or 8-bit reader through
 * readW or readA, and compare type, size, bytes and status with what the stored value should give.
 * The table tests call mapWin32Error directly and need no registry key. A status that already
 * holds an error makes the readers return nothing, so a test that expects a failure and then reads
 * on uses a second status.
 */
#include "pxidrivertools/registry/user/cRegistryHelper.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/pxidrivertools/registry/tRegistryTestKey.h"
#include "zqerr/codes.h"

using nZqPxiDriverTools_1_0::cRegistryHelper;

namespace {

// Both spellings must name the same key: values are written through the wide path and read back
// through either one.
const wchar_t* const kTestKeyW = L"SOFTWARE\\ZqKvxTests\\RegistryHelper";
const char* const kTestKeyA = "SOFTWARE\\ZqKvxTests\\RegistryHelper";

// The bytes of a value as the reader returned them; frees the buffer.
struct tRead
{
   // True when the reader returned a buffer. It tells an empty value (found, size 0) from a
   // missing one (not found, size 0).
   bool found;
   uint32_t type;
   uint64_t size;
   std::string bytes;
};

tRead readW(const wchar_t* name, tStatusRecord& status, const wchar_t* subkey = kTestKeyW)
{
   // The 99s are marker values. A test that expects 0 after a failed read thereby proves that the
   // reader wrote its outputs.
   uint32_t type = 99;
   uint64_t size = 99;
   void* buffer = cRegistryHelper::readValueW(subkey, name, type, size, status);
   // The bytes are copied by size, not up to the first NUL, so inner and closing terminators can
   // be compared. The copy must be made before the buffer is freed.
   tRead read{buffer != nullptr, type, size,
              buffer ? std::string(static_cast<const char*>(buffer), size) : std::string()};
   // The caller owns the buffer and releases it with free, which accepts the null of a failed
   // read.
   std::free(buffer);
   return read;
}

tRead readA(const char* name, tStatusRecord& status, const char* subkey = kTestKeyA)
{
   uint32_t type = 99;
   uint64_t size = 99;
   void* buffer = cRegistryHelper::readValueA(subkey, name, type, size, status);
   tRead read{buffer != nullptr, type, size,
              buffer ? std::string(static_cast<const char*>(buffer), size) : std::string()};
   std::free(buffer);
   return read;
}

// Gives the memory image of the text without adding a terminator: L"abc\0" built with length 4
// becomes 8 bytes.
std::string wideBytes(const std::wstring& text)
{
   return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// GoogleTest builds a new fixture for each test, so the key's earlier values are saved before the
// test body and put back after it, even when an ASSERT leaves the body early.
class RegistryHelper : public ::testing::Test
{
protected:
   tRegistryTestKey key{kTestKeyW};
   tStatusRecord status;
};

TEST_F(RegistryHelper, stringValuesComeBackTerminated)
{
   struct tCase
   {
      const char* what;
      DWORD type;
      std::wstring stored;    // exactly these characters are stored
      std::wstring expected;  // what the reader returns
   };
   // Explicit lengths keep the NULs that a plain literal would lose at the first one. Single texts
   // must end in one NUL and lists in two, with only the lacking ones added: the list "a\0b" grows
   // from 3 to 5 characters, while a complete list stays at 5.
   const tCase cases[] = {
      {"terminated text", REG_SZ, std::wstring(L"abc\0", 4), std::wstring(L"abc\0", 4)},
      {"text without terminator", REG_SZ, L"abc", std::wstring(L"abc\0", 4)},
      {"empty text", REG_SZ, L"", std::wstring(L"\0", 1)},
      {"text with an inner NUL", REG_SZ, std::wstring(L"ab\0cd", 5), std::wstring(L"ab\0cd\0", 6)},
      {"expandable text without terminator", REG_EXPAND_SZ, L"%TEMP%",
       std::wstring(L"%TEMP%\0", 7)},
      {"complete list", REG_MULTI_SZ, std::wstring(L"a\0b\0\0", 5), std::wstring(L"a\0b\0\0", 5)},
      {"list with one terminator", REG_MULTI_SZ, std::wstring(L"a\0b\0", 4),
       std::wstring(L"a\0b\0\0", 5)},
      {"list without terminator", REG_MULTI_SZ, std::wstring(L"a\0b", 3),
       std::wstring(L"a\0b\0\0", 5)},
      {"empty list", REG_MULTI_SZ, L"", std::wstring(L"\0\0", 2)},
   };
   for (const tCase& c : cases)
   {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(key.set(L"v", c.type, c.stored.data(),
                          static_cast<DWORD>(c.stored.size() * sizeof(wchar_t))));
      // A new status for each case keeps one failed read from making the following cases fail too.
      tStatusRecord fresh;
      const tRead read = readW(L"v", fresh);
      EXPECT_EQ(fresh.code, 0);
      ASSERT_TRUE(read.found);
      EXPECT_EQ(read.type, c.type);
      EXPECT_EQ(read.size, c.expected.size() * sizeof(wchar_t));
      EXPECT_EQ(read.bytes, wideBytes(c.expected));
   }
}

TEST_F(RegistryHelper, textWithAnOddByteCountIsCompletedAndTerminated)
{
   // The fifth byte is the low half of 'c'. A zero byte completes it and a two-byte terminator
   // follows, so 5 stored bytes come back as 8.
   const char stored[] = {'a', 0, 'b', 0, 'c'};  // "ab" and half a character
   ASSERT_TRUE(key.set(L"odd", REG_SZ, stored, sizeof stored));
   const tRead read = readW(L"odd", status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(read.bytes, wideBytes(std::wstring(L"abc\0", 4)));
}

TEST_F(RegistryHelper, otherTypesComeBackAsStored)
{
   ASSERT_TRUE(key.setDword(L"number", 0x12345678));
   tRead read = readW(L"number", status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(read.type, static_cast<uint32_t>(REG_DWORD));
   EXPECT_EQ(read.size, 4u);
   // The number is stored low byte first, so 0x12345678 reads as 78 56 34 12.
   EXPECT_EQ(read.bytes, std::string("\x78\x56\x34\x12", 4));

   // A value of zero bytes still yields a non-null buffer, since null means failure.
   ASSERT_TRUE(key.set(L"empty", REG_BINARY, nullptr, 0));
   read = readW(L"empty", status);
   EXPECT_EQ(status.code, 0);
   EXPECT_TRUE(read.found);
   EXPECT_EQ(read.type, static_cast<uint32_t>(REG_BINARY));
   EXPECT_EQ(read.size, 0u);

   const char binary[] = {'x', 'y'};  // no terminator is added to binary data
   ASSERT_TRUE(key.set(L"binary", REG_BINARY, binary, sizeof binary));
   read = readA("binary", status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(read.bytes, "xy");
}

TEST_F(RegistryHelper, veryLongTextIsReadWhole)
{
   std::wstring text(1 << 20, L'x');
   // One differing character makes a shifted or repeated block visible in the comparison.
   text[12345] = L'y';
   ASSERT_TRUE(key.set(L"long", REG_SZ, text.data(), static_cast<DWORD>(text.size() * 2)));
   const tRead wide = readW(L"long", status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(wide.bytes, wideBytes(text + L'\0'));

   const tRead narrow = readA("long", status);
   EXPECT_EQ(status.code, 0);
   ASSERT_EQ(narrow.size, text.size() + 1);
   // Characters 12344 to 12346, with the marker in the middle.
   EXPECT_EQ(narrow.bytes.substr(12344, 3), "xyx");
   EXPECT_EQ(narrow.bytes.back(), '\0');
}

TEST_F(RegistryHelper, missingKeyOrValueRecordsNotFound)
{
   // Writing this value creates the key, so the next read fails for the missing value and not for
   // a missing key.
   ASSERT_TRUE(key.setText(L"present", L"1"));
   tRead read = readW(L"absent", status);
   EXPECT_FALSE(read.found);
   EXPECT_EQ(read.size, 0u);
   EXPECT_EQ(read.type, 0u);
   EXPECT_EQ(status.code, -52006);
   EXPECT_STREQ(status.file, "pxidrivertools/registry/user/cRegistryHelper.cpp");
   EXPECT_STREQ(status.component, "zqkvxpxi");

   // The first status already holds an error, which would stop this read before it reached the
   // key.
   tStatusRecord other;
   read = readA("present", other, "SOFTWARE\\ZqKvxTests\\NoSuchKey");
   EXPECT_FALSE(read.found);
   EXPECT_EQ(other.code, -52006);
}

TEST_F(RegistryHelper, readsTheThirtyTwoBitView)
{
   // Written in the 64-bit view only. The reader looks in the 32-bit view, where SOFTWARE is a
   // separate branch, and must not find it.
   tRegistryTestKey wide64{L"SOFTWARE\\ZqKvxTests\\RegistryHelper64", KEY_WOW64_64KEY};
   ASSERT_TRUE(wide64.setText(L"v", L"64"));
   const tRead read = readW(L"v", status, L"SOFTWARE\\ZqKvxTests\\RegistryHelper64");
   EXPECT_FALSE(read.found);
   EXPECT_EQ(status.code, -52006);
}

TEST_F(RegistryHelper, failedStatusReadsNothing)
{
   ASSERT_TRUE(key.setText(L"v", L"x"));
   status.code = -1;
   // The value exists, so only the failed status can cause the null results. The 7 shows that size
   // is cleared even then.
   uint32_t type = 7;
   uint64_t size = 7;
   EXPECT_EQ(cRegistryHelper::readValueW(kTestKeyW, L"v", type, size, status), nullptr);
   EXPECT_EQ(cRegistryHelper::readValueA(kTestKeyA, "v", type, size, status), nullptr);
   EXPECT_EQ(status.code, -1);
   EXPECT_EQ(size, 0u);
}

TEST_F(RegistryHelper, eightBitReaderGivesUtf8)
{
   // é and ß exist in every Western code page and in UTF-8.
   const UINT acp = GetACP();
   if (acp != 1252 && acp != 28591 && acp != CP_UTF8)
      GTEST_SKIP() << "system code page " << acp;

   ASSERT_TRUE(key.setText(L"text", L"C:\\Cafés\\"));
   tRead read = readA("text", status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(read.type, static_cast<uint32_t>(REG_SZ));
   EXPECT_STREQ(read.bytes.c_str(), "C:\\Caf\xC3\xA9s\\");
   // The text takes 10 bytes, as é needs two, plus the terminator. The reader may report a larger
   // size, so only a lower bound is checked.
   EXPECT_GE(read.size, std::strlen("C:\\Caf\xC3\xA9s\\") + 1);

   // Without terminator in the registry, and growing by the conversion.
   const std::wstring bare = L"\u00e9\u00df";
   ASSERT_TRUE(key.set(L"bare", REG_SZ, bare.data(), static_cast<DWORD>(bare.size() * 2)));
   read = readA("bare", status);
   EXPECT_EQ(status.code, 0);
   // Two characters become four UTF-8 bytes and a NUL. Only these five are compared, because more
   // may follow.
   EXPECT_EQ(read.bytes.substr(0, 5), std::string("\xC3\xA9\xC3\x9F\0", 5));

   // Every string of a list is converted and the list keeps its end.
   const std::wstring list(L"\u00e9\0b\0\0", 5);
   ASSERT_TRUE(key.set(L"list", REG_MULTI_SZ, list.data(), static_cast<DWORD>(list.size() * 2)));
   read = readA("list", status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(read.type, static_cast<uint32_t>(REG_MULTI_SZ));
   EXPECT_EQ(read.bytes.substr(0, 6), std::string("\xC3\xA9\0b\0\0", 6));
}

TEST_F(RegistryHelper, eightBitReaderTerminatesTexts)
{
   const std::wstring plain = L"abc";
   ASSERT_TRUE(key.set(L"bare", REG_SZ, plain.data(), static_cast<DWORD>(plain.size() * 2)));
   tRead read = readA("bare", status);
   EXPECT_EQ(status.code, 0);
   // Plain ASCII does not grow in the conversion, so here the size is exact: three letters and the
   // added NUL.
   EXPECT_EQ(read.size, 4u);
   EXPECT_EQ(read.bytes, std::string("abc\0", 4));

   ASSERT_TRUE(key.set(L"empty", REG_SZ, nullptr, 0));
   read = readA("empty", status);
   EXPECT_EQ(status.code, 0);
   ASSERT_TRUE(read.found);
   EXPECT_EQ(read.bytes, std::string("\0", 1));

   const std::wstring list(L"a\0b", 3);
   ASSERT_TRUE(key.set(L"list", REG_MULTI_SZ, list.data(), static_cast<DWORD>(list.size() * 2)));
   read = readA("list", status);
   EXPECT_EQ(status.code, 0);
   // The three stored characters gain the two NULs that end a list, giving five bytes.
   EXPECT_EQ(read.bytes.substr(0, 5), std::string("a\0b\0\0", 5));
}

// Several errors may share one code, as 8 and 1450 do. The only positive code, for 997, is a
// warning; the negative ones are errors.
TEST(RegistryErrorTable, everyListedErrorRecordsItsCode)
{
   const struct
   {
      uint32_t win32Error;
      int32_t code;
   } table[] = {
      {997, 52011},   {8, -52000},    {1450, -52000}, {50, -52002},   {1, -52002},
      {31, -52003},   {1117, -52003}, {87, -52005},   {2, -52006},    {121, -52007},
      {1359, -52008}, {5, -52009},    {21, -52010},   {1617, -52020}, {38, -52012},
      {122, -52019},  {639, -52021},  {183, -52013},  {0xE0000204u, -52006},
      {258, -52007},  {170, -52031},
   };
   for (const auto& row : table)
   {
      SCOPED_TRACE(row.win32Error);
      // Must be new for each row, because a recorded error is not replaced by a later one.
      tStatusRecord status;
      cRegistryHelper::mapWin32Error(row.win32Error, status);
      EXPECT_EQ(status.code, row.code);
      EXPECT_STREQ(status.file, "pxidrivertools/registry/user/cRegistryHelper.cpp");
      EXPECT_STREQ(status.component, "zqkvxpxi");
   }
}

TEST(RegistryErrorTable, unlistedErrorRecordsNotLoadedAndSuccessNothing)
{
   // Errors outside the table fall back to -52003, the code that 31 and 1117 also have.
   for (uint32_t error : {3u, 234u, 1629u, 0xFFFFFFFFu})
   {
      tStatusRecord status;
      cRegistryHelper::mapWin32Error(error, status);
      EXPECT_EQ(status.code, -52003) << error;
   }
   // Error 0 leaves the status as it was constructed, with code 0 and an empty file name.
   tStatusRecord status;
   cRegistryHelper::mapWin32Error(0, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_STREQ(status.file, "");
}

TEST(RegistryErrorTable, firstErrorWins)
{
   tStatusRecord status;
   cRegistryHelper::mapWin32Error(997, status);  // a warning
   EXPECT_EQ(status.code, 52011);
   cRegistryHelper::mapWin32Error(5, status);    // an error replaces it
   EXPECT_EQ(status.code, -52009);
   cRegistryHelper::mapWin32Error(2, status);    // but not another error
   EXPECT_EQ(status.code, -52009);
}

}  // namespace
