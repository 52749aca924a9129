// Text conversion between UTF-8, UTF-16 and the system code page, through the
// system's own converters.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "pxidrivertools/StringUtil.h"
#include "zqapal/quarks/memory/tMemory.h"
#include "zqerr/codes.h"

namespace StringUtil = nZqPxiDriverTools_1_0::StringUtil;

namespace {

// The component must match exactly, while the file only has to contain the given part of the path,
// so a leading folder or the file's extension makes no difference. On a mismatch the file really
// recorded is printed.
void expectRecordedHere(const tStatusRecord& status, int32_t code)
{
   EXPECT_EQ(status.code, code);
   EXPECT_STREQ(status.component, "zqkvxpxi");
   EXPECT_NE(std::strstr(status.file, "pxidrivertools/StringUtil"), nullptr) << status.file;
}

// One conversion to UTF-16. A row with a non-zero code leaves expected unused: the test then
// requires the output to keep its former text.
struct tWideCase
{
   const char* text;
   int codePage;
   std::wstring expected;  // when code is 0
   int32_t code;
};

class ToWide : public ::testing::TestWithParam<tWideCase>
{};

TEST_P(ToWide, ConvertsOrRecords)
{
   const tWideCase& c = GetParam();
   tStatusRecord status;
   // Filled beforehand so that replacing and keeping can be told apart: the empty text must turn
   // this into L"", while a failed conversion must leave it as it is.
   std::wstring out = L"unchanged";
   StringUtil::toWide(c.text, out, c.codePage, status);
   if (c.code == 0)
   {
      EXPECT_EQ(status.code, 0);
      EXPECT_EQ(out, c.expected);
   }
   else
   {
      expectRecordedHere(status, c.code);
      EXPECT_EQ(out, L"unchanged");
   }
}

// Characters above U+FFFF become two UTF-16 units: F0 9F 98 80 is U+1F600, which gives D83D DE00.
// Each malformed text breaks UTF-8 in its own way: FF occurs in no sequence, E9 announces two
// further bytes that don't come, C3 lacks its second byte, and ED A0 80 would decode to the lone
// surrogate D800.
INSTANTIATE_TEST_SUITE_P(
   Texts, ToWide,
   ::testing::Values(
      tWideCase{"", StringUtil::kCodePageUtf8, L"", 0},
      tWideCase{"C:\\Hardware Descriptions\\a.ini", StringUtil::kCodePageUtf8,
                L"C:\\Hardware Descriptions\\a.ini", 0},
      tWideCase{"caf\xC3\xA9", StringUtil::kCodePageUtf8, L"caf\u00E9", 0},
      tWideCase{"\xE2\x82\xAC", StringUtil::kCodePageUtf8, L"\u20AC", 0},
      tWideCase{"x\xF0\x9F\x98\x80y", StringUtil::kCodePageUtf8, std::wstring(L"x\xD83D\xDE00y"), 0},
      tWideCase{"ascii", StringUtil::kCodePageSystem, L"ascii", 0},
      // not valid UTF-8
      tWideCase{"\xFF", StringUtil::kCodePageUtf8, L"", kZqDtErrInvalidArgument},
      tWideCase{"caf\xE9", StringUtil::kCodePageUtf8, L"", kZqDtErrInvalidArgument},
      tWideCase{"\xC3", StringUtil::kCodePageUtf8, L"", kZqDtErrInvalidArgument},
      tWideCase{"\xED\xA0\x80", StringUtil::kCodePageUtf8, L"", kZqDtErrInvalidArgument},
      // no such code page index
      tWideCase{"abc", 2, L"", kZqDtErrInvalidArgument},
      tWideCase{"abc", -1, L"", kZqDtErrInvalidArgument}));

TEST(ToWide, SystemCodePageIsTheAnsiCodePage)
{
   // The expected characters hold for code page 1252 alone, where E9 is U+00E9 and 80 is U+20AC.
   // The same bytes are malformed UTF-8, so success also shows that the index selects another
   // converter.
   if (GetACP() != 1252)
      GTEST_SKIP() << "system code page " << GetACP();
   tStatusRecord status;
   std::wstring out;
   StringUtil::toWide("caf\xE9 \x80", out, StringUtil::kCodePageSystem, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(out, L"caf\u00E9 \u20AC");
}

TEST(ToUtf8, Converts)
{
   struct tCase
   {
      std::wstring text;
      std::string expected;
   };
   const tCase cases[] = {
      {L"", ""},
      {L"PXI1Slot2", "PXI1Slot2"},
      {L"caf\u00E9", "caf\xC3\xA9"},
      {std::wstring(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80"},
      // three bytes for every unit: more than the first try of twice the length
      {std::wstring(5000, L'\u20AC'), [] {
          // 5000 units need 15000 bytes, where twice the length gives room for only 10000, so the
          // conversion has to go on with a larger buffer.
          std::string s;
          for (int i = 0; i < 5000; ++i)
             s += "\xE2\x82\xAC";
          return s;
       }()},
      {std::wstring(1, L'\u0800'), "\xE0\xA0\x80"},
   };
   for (const tCase& c : cases)
   {
      tStatusRecord status;
      std::string out = "unchanged";
      StringUtil::toUtf8(c.text, out, status);
      EXPECT_EQ(status.code, 0);
      EXPECT_EQ(out, c.expected);
   }
}

TEST(ToUtf8, RoundTripsWithToWide)
{
   std::string text;
   // Starts at 1 to keep a zero character, which would end a zero-terminated text, out of the
   // string.
   for (int i = 1; i < 0x80; ++i)
      text += static_cast<char>(i);
   // Adds one character each of two, three and four bytes, then U+FFFD. The last is valid text,
   // although converters also use it as the substitute for malformed input, so it must come
   // through without an error.
   text += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD";
   tStatusRecord status;
   std::wstring wide;
   std::string back;
   StringUtil::toWide(text, wide, StringUtil::kCodePageUtf8, status);
   StringUtil::toUtf8(wide, back, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(back, text);
}

TEST(SystemToUtf8, ConvertsTheAnsiCodePageToUtf8)
{
   tStatusRecord status;
   std::string out;
   StringUtil::systemToUtf8("PXIe-1085", out, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(out, "PXIe-1085");
   // The ASCII name above is checked on every system. Only the bytes from 80 upwards depend on the
   // code page, so the skip comes after it.
   if (GetACP() != 1252)
      GTEST_SKIP() << "system code page " << GetACP();
   StringUtil::systemToUtf8("Ch\xE2ssis \x80", out, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(out, "Ch\xC3\xA2ssis \xE2\x82\xAC");
}

TEST(StringUtil, NothingHappensWhenTheStatusHoldsAnError)
{
   tStatusRecord status;
   ZQ_SET_CODE(&status, -313317);
   std::wstring wide = L"kept";
   std::string narrow = "kept";
   StringUtil::toWide("abc", wide, StringUtil::kCodePageUtf8, status);
   StringUtil::toUtf8(L"abc", narrow, status);
   StringUtil::systemToUtf8("abc", narrow, status);
   // Malformed input on a failed status: the first error must stay and not give way to
   // kZqDtErrInvalidArgument.
   StringUtil::toWide("\xFF", wide, StringUtil::kCodePageUtf8, status);
   EXPECT_EQ(status.code, -313317);
   EXPECT_EQ(wide, L"kept");
   EXPECT_EQ(narrow, "kept");
}

TEST(StringUtil, NullTextsAreInvalidArguments)
{
   tStatusRecord status;
   std::wstring wide;
   // The cast selects the pointer form. A standard string built from null would be undefined
   // behaviour before the converter could check anything.
   StringUtil::toWide(static_cast<const char*>(nullptr), wide, StringUtil::kCodePageUtf8, status);
   expectRecordedHere(status, kZqDtErrInvalidArgument);
   // A second record is needed because the first now holds an error, which would stop toUtf8
   // before it looked at its argument.
   tStatusRecord status2;
   std::string narrow;
   StringUtil::toUtf8(static_cast<const wchar_t*>(nullptr), narrow, status2);
   expectRecordedHere(status2, kZqDtErrInvalidArgument);
}

TEST(StringUtil, ScratchBufferOutOfMemoryRecordsMemoryFull)
{
   std::wstring wide = L"kept";
   std::string narrow = "kept";
   tStatusRecord status;
   tStatusRecord status2;
   // With 0 the very next allocation fails, and so do those after it: one setting makes both
   // conversions fail. -1 switches this off again.
   nZQAPAL000::tMemory::failAfter(0);
   StringUtil::toWide("abc", wide, StringUtil::kCodePageUtf8, status);
   StringUtil::toUtf8(L"abc", narrow, status2);
   nZQAPAL000::tMemory::failAfter(-1);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   EXPECT_EQ(status2.code, zqapalerr_memoryFull);
   // The error is recorded where the allocation failed and not in StringUtil, so
   // expectRecordedHere would not fit here.
   EXPECT_NE(std::strstr(status.file, "pxidrivertools/StatusChainedAllocators"), nullptr);
   EXPECT_EQ(wide, L"kept");
   EXPECT_EQ(narrow, "kept");
}

}  // namespace
