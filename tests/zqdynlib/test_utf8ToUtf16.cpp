// The loader's own UTF-8 to UTF-16 conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zqapal/quarks/memory/tMemory.h"
#include "zqdynlib/utf8ToUtf16.h"
#include "zqerr/codes.h"
#include "zqerr/tStatus.h"

namespace {

// Converts UTF-8 to a newly allocated UTF-16 text and checks the result for valid, malformed and
// very long input and for a failed allocation. Malformed bytes cause no error: each is taken as
// the character of the same value. This helper expects a good status, checks the terminator just
// past the reported length and frees the buffer, so the table needs only pairs of input and
// output.
std::wstring convert(const char* text)
{
   tStatus status;
   size_t length = 0;
   wchar_t* wide = zqdynlib_utf8ToUtf16(text, &status, &length);
   EXPECT_EQ(status.code, 0);
   if (!wide)
      return L"<null>";
   std::wstring result(wide, length);
   EXPECT_EQ(wide[length], L'\0');
   zqdynlib_freeUtf16(wide);
   return result;
}

struct tCase
{
   // Becomes part of the test's name, where GoogleTest allows only letters and digits, and must be
   // unique in the table.
   const char* name;
   const char* text;
   std::wstring expected;
};

class Utf8ToUtf16 : public ::testing::TestWithParam<tCase>
{};

TEST_P(Utf8ToUtf16, Converts)
{
   EXPECT_EQ(convert(GetParam().text), GetParam().expected);
}

// An overlong C1 81 is decoded as (1 << 6) | 1, which is 0x41 or "A". C0 80 would give NUL and end
// the text early, so its bytes stand alone. F4 90 80 80 would give 0x110000, just above the
// largest code point 0x10FFFF, and is also taken byte by byte.
INSTANTIATE_TEST_SUITE_P(
   Texts, Utf8ToUtf16,
   ::testing::Values(
      tCase{"Empty", "", L""},
      tCase{"Ascii", "zqpcibrd.dll", L"zqpcibrd.dll"},
      tCase{"TwoBytes", "caf\xC3\xA9", L"caf\u00E9"},
      tCase{"ThreeBytes", "\xE2\x82\xAC", L"\u20AC"},
      tCase{"FourBytesGiveASurrogatePair", "a\xF0\x9F\x98\x80z", std::wstring(L"a\xD83D\xDE00z")},
      tCase{"LargestCodePoint", "\xF4\x8F\xBF\xBF", std::wstring(L"\xDBFF\xDFFF")},
      tCase{"LoneLatin1ByteAtTheEnd", "caf\xE9", L"caf\u00E9"},
      tCase{"LoneLatin1ByteBeforeAscii", "caf\xE9.dll", L"caf\u00E9.dll"},
      tCase{"LeadCutShortByTheEnd", "\xF0\x9F\x98", L"\u00F0\u009F\u0098"},
      tCase{"ContinuationByteAlone", "\x80x", L"\u0080x"},
      tCase{"InvalidLeadBytes", "\xF8\xFF", L"\u00F8\u00FF"},
      tCase{"OverlongTakenAsItStands", "\xC1\x81", L"A"},
      tCase{"EncodedSurrogateTakenAsItStands", "\xED\xA0\x80", std::wstring(1, wchar_t(0xD800))},
      tCase{"OverlongNulDoesNotCutTheText", "a\xC0\x80z", L"a\u00C0\u0080z"},
      tCase{"AboveUnicodeBytesStandAlone", "\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080"}),
   [](const ::testing::TestParamInfo<tCase>& param) { return std::string(param.param.name); });

TEST(Utf8ToUtf16, LongTextsGrowTheBuffer)
{
   std::string text;
   std::wstring expected;
   // Each round adds 7 bytes that become 3 UTF-16 units, one for the first character and a
   // surrogate pair for the second, so the result has 3000 units.
   for (int i = 0; i < 1000; ++i)
   {
      text += "\xE2\x82\xAC\xF0\x9F\x98\x80";
      expected += L"\u20AC\xD83D\xDE00";
   }
   EXPECT_EQ(convert(text.c_str()), expected);
}

TEST(Utf8ToUtf16, OutOfMemorySetsMemoryFull)
{
   tStatus status;
   nZQAPAL000::tMemory::failAfter(0);
   wchar_t* wide = zqdynlib_utf8ToUtf16("abc", &status);
   // Allocation must work again before other tests run, as the setting is global.
   nZQAPAL000::tMemory::failAfter(-1);
   EXPECT_EQ(wide, nullptr);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   EXPECT_NE(std::strstr(status.descriptionText(), "\"zqapalerr_memoryFull\""), nullptr);
}

}  // namespace
