// Texts of the plug-in as the programs write them: every JSON form parses with
// a strict parser and gives every byte back; a reader's form escapes every
// byte that belongs to no UTF-8 sequence.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "tools/common/tJsonText.h"
#include "tools/common/tToolText.h"

namespace {

using namespace nZqTools;

struct tTextCase
{
   const char* what;
   std::string text;
   bool utf8;
   const char* shown;  // shownText(text, true)
};

const tTextCase kTexts[] = {
   {"empty", "", true, ""},
   {"plain", "PXI1Slot2", true, "PXI1Slot2"},
   {"quote, backslash, tab", "a\"b\\c\td", true, "a\\\"b\\\\c\\x09d"},
   {"two-byte sequence", "Modul \xc3\xa9", true, "Modul \xc3\xa9"},
   {"three- and four-byte sequences", "\xe2\x82\xac \xf0\x9f\x98\x80", true, "\xe2\x82\xac \xf0\x9f\x98\x80"},
   {"first and last code points of each length", "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
    true, "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
   {"just below the surrogates", "\xed\x9f\xbf", true, "\xed\x9f\xbf"},
   {"latin-1 byte", "3\xe9", false, "3\\xe9"},
   {"overlong two-byte lead", "\xc1\xbf", false, "\\xc1\\xbf"},
   {"overlong four-byte", "\xf0\x8f\xbf\xbf", false, "\\xf0\\x8f\\xbf\\xbf"},
   {"stray continuation byte", "a\x80z", false, "a\\x80z"},
   {"overlong slash", "\xc0\xaf", false, "\\xc0\\xaf"},
   {"overlong three-byte", "\xe0\x80\xaf", false, "\\xe0\\x80\\xaf"},
   {"surrogate", "\xed\xa0\x80", false, "\\xed\\xa0\\x80"},
   {"above U+10FFFF", "\xf4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80"},
   {"cut short at the end", "ab\xe2\x82", false, "ab\\xe2\\x82"},
   {"valid sequence beside a bad byte", "\xc3\xa9\xff", false, "\xc3\xa9\\xff"},
   {"DEL and lead byte 0xf5", "\x7f\xf5", false, "\\x7f\\xf5"},
   {"lead byte 0xf5 before continuation bytes", "\xf5\x80\x80\x80", false, "\\xf5\\x80\\x80\\x80"},
};

// The bytes a flagged JSON text stands for: one byte per code point.
std::string bytesOf(const nlohmann::json& value)
{
   const std::string utf8 = value["text"].get<std::string>();
   std::string bytes;
   for (size_t i = 0; i < utf8.size(); ++i)
   {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x80)
         bytes += static_cast<char>(c);
      else  // U+0080 to U+00FF: two bytes, 0xC2 or 0xC3 first
         bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
   }
   return bytes;
}

TEST(ToolText, EveryTextIsValidJsonAndLosesNoByte)
{
   for (const tTextCase& c : kTexts)
   {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(isUtf8(c.text), c.utf8);
      const std::string written = jsonTextValue(c.text);
      nlohmann::json value;
      ASSERT_NO_THROW(value = nlohmann::json::parse(written)) << written;
      if (c.utf8)
      {
         ASSERT_TRUE(value.is_string()) << written;
         EXPECT_EQ(value.get<std::string>(), c.text);
      }
      else
      {
         ASSERT_TRUE(value.is_object()) << written;
         EXPECT_EQ(value["utf8"], false);
         EXPECT_EQ(value.size(), 2u);
         EXPECT_EQ(bytesOf(value), c.text);
      }
      // a program's own text (a path, a name) is always one string
      EXPECT_NO_THROW(nlohmann::json::parse(jsonString(c.text))) << jsonString(c.text);
   }
}

TEST(ToolText, ReadersSeeBadBytesEscaped)
{
   for (const tTextCase& c : kTexts)
      EXPECT_EQ(shownText(c.text, true), c.shown) << c.what;
   EXPECT_EQ(shownText("say \"x\"", false), "say \"x\"");
}

// Prose lines keep backslashes and line breaks; a document built with
// nlohmann::json holds every text under the same rule, names included, and
// gives every byte back.
TEST(ToolText, ProseAndDocumentsFollowTheSameRule)
{
   for (const tTextCase& c : kTexts)
   {
      SCOPED_TRACE(c.what);
      EXPECT_TRUE(isUtf8(shownLine(c.text)));
      nlohmann::json doc = {{"value", c.text}, {"list", {c.text}}};
      doc[c.text] = 1;
      nlohmann::json parsed;
      ASSERT_NO_THROW(parsed = nlohmann::json::parse(jsonDocument(doc, 2)));
      EXPECT_EQ(parsed["value"], nlohmann::json::parse(jsonTextValue(c.text)));
      std::string back;
      ASSERT_TRUE(textOf(parsed["list"][0], back));
      EXPECT_EQ(back, c.text);
      EXPECT_TRUE(parsed.contains(c.utf8 ? c.text : shownText(c.text, false)));
   }
   EXPECT_EQ(shownLine("C:\\x \\3\xe9\tA\x1b\n"), "C:\\x \\3\\xe9\tA\\x1b\n");
   std::string bytes = "left over";
   EXPECT_TRUE(bytesOfCodePoints("3\xc3\xa9", bytes));
   EXPECT_EQ(bytes, "3\xe9");
   EXPECT_FALSE(bytesOfCodePoints("\xe2\x82\xac", bytes));  // U+20AC is no byte

   // what a program prints goes out under the same rule
   FILE* out = std::tmpfile();
   ASSERT_NE(out, nullptr);
   printShown(out, "%s: %d\n", "Z\xe9quora", 7);
   std::rewind(out);
   char line[64] = {};
   ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
   std::fclose(out);
   EXPECT_STREQ(line, "Z\\xe9quora: 7\n");
}

}  // namespace
