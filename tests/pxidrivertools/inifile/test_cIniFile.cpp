/*
 * Exercises cIniFile through real files, from opening and typed reading and writing to saving,
 * error codes and behaviour when memory runs out. Each test gets its own folder from the fixture,
 * writes a small INI file there, works on it through the object, and then checks the object, the
 * bytes on disk or a second object that opened the saved file. Errors travel in a tStatusRecord
 * that the calls take by reference: once it holds a failure, later calls leave it and the document
 * alone. Tests therefore share one record while everything should succeed and take a fresh one
 * wherever a failure is expected. The simulated memory shortages are switched outside the object,
 * so each test must switch them off again before it goes on.
 */
#include "pxidrivertools/inifile/cIniFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pxidrivertools/inifile/tIniDocument.h"
#include "tests/robustness/tAllocSeam.h"
#include "zqerr/codes.h"

namespace fs = std::filesystem;
using nZqPxiDriverTools_1_0::cIniFile;
using nZqPxiDriverTools_1_0::kIniOpenCaseSensitive;
using nZqPxiDriverTools_1_0::kIniOpenReadOnly;
using nZqPxiDriverTools_1_0::tIniDocument;

namespace {

// A fresh folder in the temporary folder with the INI files of one test.
class IniFileTest : public ::testing::Test
{
protected:
   // Builds a folder name from the process id and the tick count, so test processes running at the
   // same time do not share files. The destructor removes the folder again, so tests that follow
   // each other in one process each start with an empty one.
   IniFileTest()
   {
      wchar_t temp[MAX_PATH + 1];
      GetTempPathW(MAX_PATH + 1, temp);
      folder = fs::path(temp) / (L"zqkvx-ini-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64()));
      fs::create_directories(folder);
   }
   ~IniFileTest() override
   {
      // The error_code forms of the iterator's constructor and of remove_all report a failure
      // without throwing, which matters in a destructor. Attributes are set back to normal first
      // because Windows refuses to delete a file marked read-only.
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(folder, ignored))
         SetFileAttributesW(entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
      fs::remove_all(folder, ignored);
   }

   // Path of a file in the folder (the folder's path is ASCII).
   std::string file(const char* name) const { return (folder / name).string(); }

   void write(const char* name, const std::string& bytes)
   {
      // Binary mode keeps "\r\n" and odd bytes exactly as given. The stream is a temporary, so the
      // file is flushed and closed at the end of this statement, before a test opens it through
      // cIniFile.
      std::ofstream(folder / name, std::ios::binary) << bytes;
   }

   std::string read(const char* name) const
   {
      // Binary again, so tests can compare line ends byte for byte. A file that cannot be opened
      // comes back as an empty string, not as an error.
      std::ifstream in(folder / name, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   }

   // Opens a file written with `bytes`.
   void openWith(cIniFile& ini, const std::string& bytes, uint32_t mode = 0)
   {
      // The file is always "t.ini", so a test can read it back or reopen it under that name. Mode
      // 0 means writable, with names compared without regard to letter case. A failed ASSERT
      // leaves this helper but not the calling test.
      write("t.ini", bytes);
      ini.open(file("t.ini").c_str(), mode, status);
      ASSERT_EQ(status.code, 0);
   }

   // Removed with all its contents when the test ends. Tests that count directory entries rely on
   // nothing else being put here.
   fs::path folder;
   // Starts with code 0 and collects the first failure of a run of calls. Because a failure
   // sticks, one check of the code at the end covers all the calls before it.
   tStatusRecord status;
};

// Each value serves a particular check: Big fits 32 bits unsigned but not signed, Negative has a
// sign that an unsigned read must refuse, Ports ends in a comma, and Names has an empty element in
// the middle. Several tests also compare the saved file with this text byte for byte, so a change
// here reaches them too.
const char kSample[] =
   "; hardware description\r\n"
   "[Module]\r\n"
   "Vendor = \"Zequora\"\r\n"
   "Count = 42\r\n"
   "Big = 3000000000\r\n"
   "Negative = -5\r\n"
   "Mask = \"0x1A\"\r\n"
   "Ports = 1, -2,3,\r\n"
   "Names = a,,b\r\n"
   "[Other]\r\n"
   "x = 1\r\n";

// An open without a path is refused before a document is made, so getDocument stays null. That
// differs from a path whose file is missing, where an empty document remains.
TEST_F(IniFileTest, openWithoutPathRecordsEmptyPathAndStaysClosed)
{
   cIniFile ini;
   ini.open("", 0, status);
   EXPECT_EQ(status.code, kZqDtErrEmptyPath);
   // The record also names the source file that reported the error, so moving the implementation
   // changes this expectation.
   EXPECT_STREQ(status.file, "pxidrivertools/inifile/cIniFile.cpp");
   EXPECT_EQ(ini.getDocument(), nullptr);

   // Covers the three other ways to give no path: null to open, null to openW and an empty wide
   // string.
   for (int which = 0; which < 3; ++which)
   {
      // Needs to be new in each round: a record that already failed would make open return at once
      // and the check would pass on the old code.
      tStatusRecord fresh;
      if (which == 0)
         ini.open(nullptr, 0, fresh);
      else if (which == 1)
         ini.openW(nullptr, 0, fresh);
      else
         ini.openW(L"", 0, fresh);
      EXPECT_EQ(fresh.code, kZqDtErrEmptyPath) << which;
   }
}

// A missing file is reported, yet the object keeps an empty document. A lookup afterwards
// therefore says "not found" and not "no file open", and leaves the caller's variable as it was.
TEST_F(IniFileTest, missingFileLeavesAnEmptyDocument)
{
   cIniFile ini;
   ini.open(file("absent.ini").c_str(), 0, status);
   EXPECT_EQ(status.code, kZqDtErrFileOpen);
   ASSERT_NE(ini.getDocument(), nullptr);

   tStatusRecord next;
   std::string value = "untouched";
   ini.getString("s", "k", value, next);
   EXPECT_EQ(next.code, kZqDtErrNotFound);
   EXPECT_EQ(value, "untouched");
}

// The path belongs to a file that did exist and was removed just before the open; the result is
// the same code as for a file that was never there.
TEST_F(IniFileTest, fileThatVanishesBeforeOpening)
{
   write("gone.ini", "[s]\r\nk = 1\r\n");
   const std::string path = file("gone.ini");
   fs::remove(folder / "gone.ini");
   cIniFile ini;
   ini.open(path.c_str(), 0, status);
   EXPECT_EQ(status.code, kZqDtErrFileOpen);
}

TEST_F(IniFileTest, runningOutOfMemoryWhileReadingIsNoUnreadableFile)
{
   // Each allocation of an open refused in turn: a memory code, never the code
   // of a file that cannot be read.
   write("m.ini", "[s]\r\nk = 1\r\n[t]\r\nlong = " + std::string(300, 'x') + "\r\n");
   const std::string path = file("m.ini");
   using zqtest::tAllocSeam;
   // GetModuleHandleA(nullptr) gives the module of the running test program, so the seam is
   // installed there.
   ASSERT_TRUE(tAllocSeam::install(GetModuleHandleA(nullptr)));
   size_t refused = 0;
   // Round n refuses the n-th allocation. The loop ends at the first n for which nothing was
   // refused, because open then needed fewer than n allocations; 10000 is just a bound against
   // running forever.
   for (uint64_t n = 1; n < 10000; ++n)
   {
      tStatusRecord opened;
      // Created before the seam is armed, so that the counting starts with the allocations of open
      // itself.
      cIniFile ini;
      tAllocSeam::arm(tAllocSeam::tMode::failOne, n);
      ini.open(path.c_str(), 0, opened);
      const bool any = tAllocSeam::refusals() > 0;
      // Disarmed before the check below, whose message needs memory of its own.
      tAllocSeam::disarm();
      if (!any)
         break;
      ++refused;
      // Code 0 is accepted as well, since open may get by without one particular allocation. What
      // must not appear is a code that blames the file.
      EXPECT_TRUE(opened.code == 0 || isMemoryShortage(opened.code)) << "allocation " << n << ": " << opened.code;
   }
   tAllocSeam::restore();
   // Guards the test itself: if the seam caught nothing, the loop would end in its first round and
   // the checks inside would never have run.
   EXPECT_GT(refused, 3u);
}

TEST_F(IniFileTest, unreadableFilesRecordFileOpen)
{
   // The length is passed explicitly because the text contains zero bytes; without it the string
   // would end at the first one. Both texts start with a byte order mark, little-endian UTF-16
   // here and UTF-32 below.
   const std::string utf16("\xFF\xFE[\0s\0]\0", 8);
   const std::string utf32("\xFF\xFE\0\0[\0\0\0", 8);
   for (const std::string& bytes : {utf16, utf32})
   {
      write("u.ini", bytes);
      cIniFile ini;
      tStatusRecord fresh;
      ini.open(file("u.ini").c_str(), 0, fresh);
      EXPECT_EQ(fresh.code, kZqDtErrFileOpen);
      // After the refusal the document is present but empty: asking for the section names succeeds
      // and returns none, so no half-read content shows through.
      std::vector<std::string> names;
      tStatusRecord after;
      ini.getSectionNames(names, after);
      EXPECT_EQ(after.code, 0);
      EXPECT_TRUE(names.empty());
   }
}

// Arbitrary bytes must not make open fail, nor hide a proper section that follows them.
TEST_F(IniFileTest, garbageIsReadWithoutHarm)
{
   std::string garbage;
   // The product stays below 2^31 (99999 * 7919 = 791892081), so the int arithmetic does not
   // overflow and the same bytes come out on each run.
   for (int i = 0; i < 100000; ++i)
      garbage.push_back(static_cast<char>((i * 7919) >> 3));
   // The header follows three zero bytes instead of a line break and must still be found. The
   // 20000 opening brackets after it have neither a closing bracket nor a line end.
   garbage += std::string(3, '\0') + "[ok]\nk=v\n" + std::string(20000, '[');
   cIniFile ini;
   write("g.ini", garbage);
   ini.open(file("g.ini").c_str(), 0, status);
   EXPECT_EQ(status.code, 0);
   std::string value;
   ini.getString("ok", "k", value, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(value, "v");
}

// Reads each kind of value once from the sample. All calls share one record, so the two checks for
// code 0 also prove that none of the lookups before them reported an error.
TEST_F(IniFileTest, typedGetters)
{
   cIniFile ini;
   openWith(ini, kSample);

   std::string text;
   ini.getString("Module", "Vendor", text, status);
   EXPECT_EQ(text, "Zequora");
   int32_t count = 0;
   ini.getInt("module", " COUNT ", count, status);  // names ignore case and outer blanks
   EXPECT_EQ(count, 42);
   uint32_t big = 0;
   ini.getUInt("Module", "Big", big, status);
   EXPECT_EQ(big, 3000000000u);
   int32_t negative = 0;
   ini.getInt("Module", "Negative", negative, status);
   EXPECT_EQ(negative, -5);
   uint32_t mask = 0;
   ini.getHex("Module", "Mask", mask, status);
   EXPECT_EQ(mask, 0x1Au);
   // The 9 already in the vector shows that the list getter appends and does not clear. "1, -2,3,"
   // then adds 1, -2 and 3; the comma at the end adds no fourth element.
   std::vector<int32_t> ports{9};
   ini.getIntList("Module", "Ports", ports, status);
   EXPECT_EQ(ports, (std::vector<int32_t>{9, 1, -2, 3}));
   std::vector<std::string> names;
   ini.getStringList("Module", "Names", names, status);
   // An empty piece between two commas is kept as an empty text, unlike the nothing after a final
   // comma.
   EXPECT_EQ(names, (std::vector<std::string>{"a", "", "b"}));
   EXPECT_EQ(status.code, 0);

   EXPECT_TRUE(ini.hasSection("OTHER", status));
   EXPECT_FALSE(ini.hasSection("Third", status));
   EXPECT_TRUE(ini.hasKey("Other", "X", status));
   // Asking for something absent is a plain "false", even when the whole section is missing; the
   // record must still hold 0 at the end.
   EXPECT_FALSE(ini.hasKey("Other", "y", status));
   EXPECT_FALSE(ini.hasKey("Third", "x", status));
   std::vector<std::string> sections;
   ini.getSectionNames(sections, status);
   EXPECT_EQ(sections, (std::vector<std::string>{"Module", "Other"}));
   EXPECT_EQ(status.code, 0);
}

// With this mode the letter case counts for section names and for key names alike, so a difference
// in either one makes the key missing.
TEST_F(IniFileTest, caseSensitiveMode)
{
   cIniFile ini;
   openWith(ini, kSample, kIniOpenCaseSensitive);
   EXPECT_TRUE(ini.hasKey("Module", "Count", status));
   EXPECT_FALSE(ini.hasKey("module", "Count", status));
   EXPECT_FALSE(ini.hasKey("Module", "count", status));
   int32_t count = 0;
   ini.getInt("Module", "count", count, status);
   EXPECT_EQ(status.code, kZqDtErrNotFound);
}

TEST_F(IniFileTest, numberGetterFailures)
{
   cIniFile ini;
   openWith(ini, kSample);
   // The signed flag picks the getter. A value that is present but does not fit gives a read
   // failure, while an absent key gives "not found", so callers can tell the two apart.
   struct
   {
      const char* key;
      bool isSigned;
      int32_t code;
   } cases[] = {
      {"Big", true, kZqDtErrReadFailed},        // beyond i32
      {"Negative", false, kZqDtErrReadFailed},  // a sign for u32
      {"Vendor", true, kZqDtErrReadFailed},     // not a number
      {"Missing", true, kZqDtErrNotFound},
      {"Missing", false, kZqDtErrNotFound},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.key);
      tStatusRecord fresh;
      // 77 marks the outputs: a getter that fails must leave the caller's variable alone, so
      // defaults set before the call survive.
      int32_t i = 77;
      uint32_t u = 77;
      if (c.isSigned)
         ini.getInt("Module", c.key, i, fresh);
      else
         ini.getUInt("Module", c.key, u, fresh);
      EXPECT_EQ(fresh.code, c.code);
      EXPECT_EQ(i, 77);
      EXPECT_EQ(u, 77u);
   }
   tStatusRecord noSection;
   int32_t i = 0;
   // A missing section gives the same code as a missing key.
   ini.getInt("Nowhere", "Count", i, noSection);
   EXPECT_EQ(noSection.code, kZqDtErrNotFound);
}

TEST_F(IniFileTest, hexValues)
{
   cIniFile ini;
   openWith(ini, "[h]\r\n");
   // Reading takes hex digits up to the first other character, after an optional "0x" and leading
   // blanks: "12zz" gives 0x12, and "0xg" gives 0 because its zero counts as a digit. Without any
   // digit, or with more than 32 bits, the result is a bad value and the 7 set beforehand stays.
   const struct
   {
      const char* text;
      int32_t code;
      uint32_t value;
   } cases[] = {
      {"0x1a", 0, 0x1a},       {"  FF", 0, 0xff},       {"0XdeadBEEF", 0, 0xdeadbeef},
      {"12zz", 0, 0x12},       {"0", 0, 0},             {"0xg", 0, 0},
      {"ffffffff", 0, 0xffffffffu},
      {"zz", kZqDtErrBadValue, 7}, {"", kZqDtErrBadValue, 7}, {"x1", kZqDtErrBadValue, 7},
      {"100000000", kZqDtErrBadValue, 7},  // beyond 32 bits
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      // Overwrites the same key in each round, so every text goes through the setter first and is
      // then read from the document, without a file in between.
      ini.setString("h", "v", c.text, status);
      ASSERT_EQ(status.code, 0);
      tStatusRecord fresh;
      uint32_t value = 7;
      ini.getHex("h", "v", value, fresh);
      EXPECT_EQ(fresh.code, c.code);
      EXPECT_EQ(value, c.value);
   }

   // Hex numbers are stored as quoted lower-case text with "0x" in front, except zero, which is
   // written as a bare "0".
   ini.setHex("h", "v", 255, status);
   ini.setHex("h", "zero", 0, status);
   ini.save(status);
   EXPECT_EQ(status.code, 0);
   const std::string saved = read("t.ini");
   EXPECT_NE(saved.find("v = \"0xff\"\r\n"), std::string::npos) << saved;
   EXPECT_NE(saved.find("zero = \"0\"\r\n"), std::string::npos) << saved;
   uint32_t value = 0;
   ini.getHex("h", "v", value, status);
   EXPECT_EQ(value, 255u);
}

TEST_F(IniFileTest, listValues)
{
   cIniFile ini;
   openWith(ini, "[l]\r\n");
   // The same text is read as numbers and as texts. The number reader takes leading digits (" 7x"
   // gives 7) and stops at the first element without a number or out of range, keeping those
   // before it: "1,2,x,4" leaves 1 and 2 along with the error. The text reader keeps blanks and
   // inner empty pieces and does not fail on any of these.
   const struct
   {
      const char* text;
      std::vector<int32_t> numbers;
      int32_t numbersCode;
      std::vector<std::string> texts;
   } cases[] = {
      {"1,2,x,4", {1, 2}, kZqDtErrBadValue, {"1", "2", "x", "4"}},
      {"1,2,", {1, 2}, 0, {"1", "2"}},
      {" 7x, 8", {7, 8}, 0, {" 7x", " 8"}},
      {",5", {}, kZqDtErrBadValue, {"", "5"}},
      {"1,,2", {1}, kZqDtErrBadValue, {"1", "", "2"}},
      {"2147483648", {}, kZqDtErrBadValue, {"2147483648"}},
      {"-2147483648", {INT32_MIN}, 0, {"-2147483648"}},
      {"", {}, 0, {}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      ini.setString("l", "v", c.text, status);
      ASSERT_EQ(status.code, 0);
      tStatusRecord numbersStatus;
      std::vector<int32_t> numbers;
      ini.getIntList("l", "v", numbers, numbersStatus);
      EXPECT_EQ(numbersStatus.code, c.numbersCode);
      EXPECT_EQ(numbers, c.numbers);
      tStatusRecord textsStatus;
      std::vector<std::string> texts;
      ini.getStringList("l", "v", texts, textsStatus);
      EXPECT_EQ(textsStatus.code, 0);
      EXPECT_EQ(texts, c.texts);
   }

   // The elements are joined with plain commas into one quoted value, so {3, -4, 5} becomes
   // "3,-4,5".
   ini.setIntList("l", "n", {3, -4, 5}, status);
   ini.setIntList("l", "none", {}, status);
   ini.setStringList("l", "s", {"a", "", "b c"}, status);
   ini.save(status);
   EXPECT_EQ(status.code, 0);
   const std::string saved = read("t.ini");
   EXPECT_NE(saved.find("n = \"3,-4,5\"\r\n"), std::string::npos) << saved;
   EXPECT_NE(saved.find("s = \"a,,b c\"\r\n"), std::string::npos) << saved;
   // An empty list is stored as an existing key with an empty value. Reading it back succeeds with
   // no elements, where a key never set would give "not found".
   std::vector<int32_t> none;
   ini.getIntList("l", "none", none, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_TRUE(none.empty());
}

// The round trip for every kind of setter: fill a document that has no file yet, save it, and read
// all of it back through a second object.
TEST_F(IniFileTest, saveAndReopenKeepsEveryValue)
{
   cIniFile ini;
   ini.open(file("new.ini").c_str(), 0, status);
   EXPECT_EQ(status.code, kZqDtErrFileOpen);  // not there yet
   // The shared record now holds the failed open, and with it every setter below would do nothing.
   // The object itself is usable: it has an empty document and knows its path, so save creates the
   // file.
   tStatusRecord st;
   const std::string longText(500, 'L');
   // Contains characters that would break a plain line format: tab, quotes, backslash, line break,
   // a control character and a two-byte UTF-8 letter. They must be escaped on writing and restored
   // on reading.
   const std::string tricky = "tab\there \"quoted\" back\\slash\nnext line \x01 caf\xC3\xA9";
   ini.setString("Text", "plain", "hello world", st);
   ini.setString("Text", "tricky", tricky.c_str(), st);
   ini.setString("Text", "long", longText.c_str(), st);
   ini.setWString("Text", "wide", L"Gr\u00fc\u00dfe \u4e2d", st);
   ini.setInt("Numbers", "int", -123, st);
   ini.setUInt("Numbers", "uint", 4000000000u, st);
   ini.setHex("Numbers", "hex", 0xABCD, st);
   ini.setIntList("Lists", "ints", {1, -2, 3}, st);
   ini.setStringList("Lists", "texts", {"x", "y z"}, st);
   ini.setWStringList("Lists", "wide", {L"\u00e9", L"", L"b"}, st);
   ini.save(st);
   ASSERT_EQ(st.code, 0);

   // Written in place with " = " and without splitting long values.
   const std::string saved = read("new.ini");
   // The 30 characters are the header line with its line end (8), the quoted entry (21) and one
   // "\r", so this checks the very start of the file, spacing and line end included.
   EXPECT_EQ(saved.compare(0, 30, "[Text]\r\nplain = \"hello world\"\r"), 0) << saved;
   EXPECT_NE(saved.find("long = \"" + longText + "\"\r\n"), std::string::npos);
   // "Line0001" is the suffix of the first piece of a split value; its absence shows that the 500
   // characters were written on one line.
   EXPECT_EQ(saved.find("Line0001"), std::string::npos);

   cIniFile again;
   again.open(file("new.ini").c_str(), kIniOpenReadOnly, st);
   std::string text;
   again.getString("Text", "plain", text, st);
   EXPECT_EQ(text, "hello world");
   again.getString("Text", "tricky", text, st);
   EXPECT_EQ(text, tricky);
   again.getString("Text", "long", text, st);
   EXPECT_EQ(text, longText);
   std::wstring wide;
   again.getWString("Text", "wide", wide, st);
   EXPECT_EQ(wide, L"Gr\u00fc\u00dfe \u4e2d");
   int32_t i = 0;
   again.getInt("Numbers", "int", i, st);
   EXPECT_EQ(i, -123);
   uint32_t u = 0;
   again.getUInt("Numbers", "uint", u, st);
   EXPECT_EQ(u, 4000000000u);
   again.getHex("Numbers", "hex", u, st);
   EXPECT_EQ(u, 0xABCDu);
   std::vector<int32_t> ints;
   again.getIntList("Lists", "ints", ints, st);
   EXPECT_EQ(ints, (std::vector<int32_t>{1, -2, 3}));
   std::vector<std::string> texts;
   again.getStringList("Lists", "texts", texts, st);
   EXPECT_EQ(texts, (std::vector<std::string>{"x", "y z"}));
   std::vector<std::wstring> wides;
   again.getWStringList("Lists", "wide", wides, st);
   EXPECT_EQ(wides, (std::vector<std::wstring>{L"\u00e9", L"", L"b"}));
   std::vector<std::string> sections;
   again.getSectionNames(sections, st);
   // Sections come back in the order in which the setters first named them, not sorted.
   EXPECT_EQ(sections, (std::vector<std::string>{"Text", "Numbers", "Lists"}));
   EXPECT_EQ(st.code, 0);
}

// What a setter accepts is what a fresh open of the saved file gives: a key
// that reading would take for a piece of a continued value ("x Line0001") is
// refused, as "=" is, and leaves the file as it was; keys that only look like
// one, and the outer blanks of a text, come back as they were set.
TEST_F(IniFileTest, savedFileGivesBackWhatTheSettersAccepted)
{
   cIniFile ini;
   openWith(ini, "[S]\r\nx = \"before\"\r\n");
   // The number after " Line" does not need four digits nor start at 1 to be refused.
   for (const char* key : {"x Line0001", "x Line0002", "x Line1", "a=b"})
   {
      tStatusRecord st;
      ini.setString("S", key, "piece", st);
      EXPECT_EQ(st.code, kZqDtErrStoreFailed) << key;
      // A separate record for the second setter: with the failed one it would return early and
      // show nothing about its own check.
      tStatusRecord plain;
      ini.setInt("S", key, 7, plain);
      EXPECT_EQ(plain.code, kZqDtErrStoreFailed) << key;
   }
   tStatusRecord st;
   // Each of these misses one part of the pattern: the digits, the capital L, digits up to the
   // very end, or the blank before "Line". They are ordinary keys, and each stores its own name as
   // its value.
   for (const char* key : {"x Line", "x line0001", "x Line0001b", "xLine0002"})
      ini.setString("S", key, key, st);
   ini.setString("S", "blanks", "  two blanks around  ", st);
   ini.setString("S", "only blanks", "   ", st);
   ini.save(st);
   ASSERT_EQ(st.code, 0);

   cIniFile again;
   again.open(file("t.ini").c_str(), 0, st);
   std::string text;
   again.getString("S", "x", text, st);
   // Had a refused key been stored, reading would have joined "piece" to the value of x.
   EXPECT_EQ(text, "before");
   for (const char* key : {"x Line", "x line0001", "x Line0001b", "xLine0002"})
   {
      again.getString("S", key, text, st);
      EXPECT_EQ(text, key);
   }
   again.getString("S", "blanks", text, st);
   EXPECT_EQ(text, "  two blanks around  ");
   again.getString("S", "only blanks", text, st);
   EXPECT_EQ(text, "   ");
   EXPECT_EQ(st.code, 0);
}

// Each change aims at a section and key that exist, so the code can come from the read-only mode
// alone and not from a failed lookup.
TEST_F(IniFileTest, readOnlyRefusesEveryChange)
{
   cIniFile ini;
   openWith(ini, kSample, kIniOpenReadOnly);
   // Lambdas without captures convert to plain function pointers, so differing calls fit in one
   // table. A new changing method of cIniFile should get a line here.
   const std::vector<void (*)(cIniFile&, tStatusRecord&)> changes = {
      [](cIniFile& f, tStatusRecord& s) { f.setInt("Module", "Count", 1, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setUInt("Module", "Count", 1, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setHex("Module", "Count", 1, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setString("Module", "Count", "1", s); },
      [](cIniFile& f, tStatusRecord& s) { f.setWString("Module", "Count", L"1", s); },
      [](cIniFile& f, tStatusRecord& s) { f.setIntList("Module", "Count", {1}, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setStringList("Module", "Count", {"1"}, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setWStringList("Module", "Count", {L"1"}, s); },
      [](cIniFile& f, tStatusRecord& s) { f.deleteKey("Module", "Count", s); },
      [](cIniFile& f, tStatusRecord& s) { f.deleteSection("Module", s); },
      [](cIniFile& f, tStatusRecord& s) { f.renameSection("Module", "M", s); },
   };
   for (size_t n = 0; n < changes.size(); ++n)
   {
      tStatusRecord fresh;
      changes[n](ini, fresh);
      EXPECT_EQ(fresh.code, kZqDtErrReadOnly) << n;
   }
   // The refusals must also have left the document as it was, not merely reported an error.
   int32_t count = 0;
   ini.getInt("Module", "Count", count, status);
   EXPECT_EQ(count, 42);
   EXPECT_TRUE(ini.hasSection("Module", status));
}

// An object that was never opened has no document, and the listed operations must say so instead
// of using a null pointer. The same table then runs with a record that has already failed.
TEST_F(IniFileTest, everyOperationWithoutDocumentRecordsNoFile)
{
   cIniFile ini;
   const std::vector<void (*)(cIniFile&, tStatusRecord&)> operations = {
      [](cIniFile& f, tStatusRecord& s) { f.save(s); },
      [](cIniFile& f, tStatusRecord& s) { f.clear(s); },
      [](cIniFile& f, tStatusRecord& s) { std::vector<std::string> v; f.getSectionNames(v, s); },
      [](cIniFile& f, tStatusRecord& s) { f.hasSection("a", s); },
      [](cIniFile& f, tStatusRecord& s) { f.hasKey("a", "b", s); },
      [](cIniFile& f, tStatusRecord& s) { f.deleteKey("a", "b", s); },
      [](cIniFile& f, tStatusRecord& s) { f.deleteSection("a", s); },
      [](cIniFile& f, tStatusRecord& s) { f.renameSection("a", "b", s); },
      [](cIniFile& f, tStatusRecord& s) { std::string v; f.getString("a", "b", v, s); },
      [](cIniFile& f, tStatusRecord& s) { std::wstring v; f.getWString("a", "b", v, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setString("a", "b", "c", s); },
      [](cIniFile& f, tStatusRecord& s) { f.setWString("a", "b", L"c", s); },
      [](cIniFile& f, tStatusRecord& s) { uint32_t v; f.getHex("a", "b", v, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setHex("a", "b", 1, s); },
      [](cIniFile& f, tStatusRecord& s) { int32_t v; f.getInt("a", "b", v, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setInt("a", "b", 1, s); },
      [](cIniFile& f, tStatusRecord& s) { uint32_t v; f.getUInt("a", "b", v, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setUInt("a", "b", 1, s); },
      [](cIniFile& f, tStatusRecord& s) { std::vector<int32_t> v; f.getIntList("a", "b", v, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setIntList("a", "b", {1}, s); },
      [](cIniFile& f, tStatusRecord& s) { std::vector<std::wstring> v; f.getWStringList("a", "b", v, s); },
      [](cIniFile& f, tStatusRecord& s) { std::vector<std::string> v; f.getStringList("a", "b", v, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setWStringList("a", "b", {L"c"}, s); },
      [](cIniFile& f, tStatusRecord& s) { f.setStringList("a", "b", {"c"}, s); },
   };
   for (size_t n = 0; n < operations.size(); ++n)
   {
      tStatusRecord fresh;
      operations[n](ini, fresh);
      EXPECT_EQ(fresh.code, kZqDtErrNoFileOpen) << n;
   }
   tStatusRecord changed;
   // The exception among the operations: without a document it answers false and records a
   // different code, which is why it is not in the table.
   EXPECT_FALSE(ini.changedOnDisk(changed));
   EXPECT_EQ(changed.code, kZqDtErrConversion);

   // A failed status is passed through untouched.
   tStatusRecord failed;
   failed.code = -9;
   // Here the incoming failure has to win over "no file open", so the first error of a chain of
   // calls is the one the caller sees.
   for (const auto& operation : operations)
      operation(ini, failed);
   // open obeys the same rule, and does not even create a document.
   ini.open(file("x.ini").c_str(), 0, failed);
   EXPECT_EQ(failed.code, -9);
   EXPECT_EQ(ini.getDocument(), nullptr);
}

TEST_F(IniFileTest, failedStatusChangesNothing)
{
   cIniFile ini;
   openWith(ini, kSample);
   tStatusRecord failed;
   failed.code = -9;
   ini.setInt("Module", "Count", 1, failed);
   ini.deleteSection("Other", failed);
   // The section exists, yet the answer is false: with a failed record a "false" says nothing
   // about the document, so callers have to look at the code too.
   EXPECT_FALSE(ini.hasSection("Module", failed));
   std::string text = "kept";
   ini.getString("Module", "Vendor", text, failed);
   EXPECT_EQ(text, "kept");
   EXPECT_EQ(failed.code, -9);

   int32_t count = 0;
   // Asked again with a good record, the document shows that neither the set nor the delete above
   // took effect.
   ini.getInt("Module", "Count", count, status);
   EXPECT_EQ(count, 42);
   EXPECT_TRUE(ini.hasSection("Other", status));
}

TEST_F(IniFileTest, deleteAndRename)
{
   cIniFile ini;
   openWith(ini, kSample);
   ini.deleteKey("Module", "Count", status);
   EXPECT_FALSE(ini.hasKey("Module", "Count", status));
   ini.deleteSection("other", status);
   EXPECT_FALSE(ini.hasSection("Other", status));
   EXPECT_EQ(status.code, 0);

   // Each expected failure has its own record. The codes differ: a missing key is "not found",
   // while deleting or renaming a missing section is "no section".
   tStatusRecord missingKey;
   ini.deleteKey("Module", "Count", missingKey);
   EXPECT_EQ(missingKey.code, kZqDtErrNotFound);
   tStatusRecord missingSection;
   ini.deleteSection("Other", missingSection);
   EXPECT_EQ(missingSection.code, kZqDtErrNoSection);
   tStatusRecord missingRename;
   ini.renameSection("Other", "New", missingRename);
   EXPECT_EQ(missingRename.code, kZqDtErrNoSection);

   // The outer blanks of the new name are dropped, and the entries stay with the renamed section.
   ini.renameSection("Module", "  Renamed  ", status);
   EXPECT_EQ(status.code, 0);
   std::vector<std::string> sections;
   ini.getSectionNames(sections, status);
   EXPECT_EQ(sections, std::vector<std::string>{"Renamed"});
   std::string vendor;
   ini.getString("Renamed", "Vendor", vendor, status);
   EXPECT_EQ(vendor, "Zequora");

   // The new name is not checked against the others: two sections may share it.
   ini.setInt("Second", "k", 2, status);
   ini.renameSection("Second", "Renamed", status);
   EXPECT_EQ(status.code, 0);
   // Emptied first so that the comparison sees the names of this call alone.
   sections.clear();
   ini.getSectionNames(sections, status);
   EXPECT_EQ(sections, (std::vector<std::string>{"Renamed", "Renamed"}));
}

// The narrow path is UTF-8, whichever way the file was opened: U+00E4 must come out as C3 A4 and
// U+4E2D as E4 B8 AD.
TEST_F(IniFileTest, openWAndPaths)
{
   const std::wstring name = L"Ger\u00e4t \u4e2d.ini";
   std::ofstream(folder / name, std::ios::binary) << "[s]\r\nk = v\r\n";
   const std::wstring pathW = (folder / name).wstring();
   cIniFile ini;
   ini.openW(pathW.c_str(), 0, status);
   ASSERT_EQ(status.code, 0);
   std::string value;
   ini.getString("s", "k", value, status);
   EXPECT_EQ(value, "v");

   std::wstring gotW;
   ini.getPathW(gotW, status);
   EXPECT_EQ(gotW, pathW);
   std::string got;
   ini.getPath(got, status);
   EXPECT_EQ(got, folder.string() + "\\Ger\xC3\xA4t \xE4\xB8\xAD.ini");
   EXPECT_EQ(status.code, 0);
}

// A description class: openW must reach the overriding open.
class tDescription : public cIniFile
{
public:
   // Notes the mode it was called with and then adds the read-only bit before handing on to the
   // base class, so a test can see both that it ran and that its change took effect.
   void open(const char* filePath, uint32_t mode, tStatusRecord& status) override
   {
      seenMode = mode;
      cIniFile::open(filePath, mode | kIniOpenReadOnly, status);
   }
   // Starts with a value that no call in the test passes, so an override that is never reached
   // shows.
   uint32_t seenMode = 99;
};

TEST_F(IniFileTest, openWCallsTheOverridingOpen)
{
   write("d.ini", "[s]\r\nk = 1\r\n");
   tDescription description;
   description.openW((folder / "d.ini").wstring().c_str(), kIniOpenCaseSensitive, status);
   EXPECT_EQ(description.seenMode, kIniOpenCaseSensitive);
   tStatusRecord change;
   // The caller did not ask for read-only. The refusal therefore proves that the bit added by the
   // override reached the base class.
   description.setInt("s", "k", 2, change);
   EXPECT_EQ(change.code, kZqDtErrReadOnly);
}

TEST_F(IniFileTest, invalidUtf8ValueRecordsConversionFailure)
{
   cIniFile ini;
   // The byte FF cannot occur in valid UTF-8. Opening the file accepts it; the failure comes when
   // the value is converted to wide characters, and the output then stays untouched.
   openWith(ini, "[s]\r\nk = ab\xFF\r\n");
   std::wstring wide = L"kept";
   ini.getWString("s", "k", wide, status);
   EXPECT_EQ(status.code, kZqDtErrInvalidArgument);
   EXPECT_EQ(wide, L"kept");
}

// Clearing drops all sections but neither the path nor the read-only mode. The line width falls
// back to the engine's default, which changes how long values are written.
TEST_F(IniFileTest, clearKeepsPathAndTakesTheEngineSettings)
{
   cIniFile ini;
   openWith(ini, kSample);
   ini.clear(status);
   ASSERT_NE(ini.getDocument(), nullptr);
   std::vector<std::string> sections;
   ini.getSectionNames(sections, status);
   EXPECT_TRUE(sections.empty());
   EXPECT_EQ(ini.getDocument()->lineWidth, nZqPxiDriverTools_1_0::kIniDefaultLineWidth);

   // Saved to the same file; long values are now split for 80 columns.
   ini.setString("s", "k", std::string(200, 'v').c_str(), status);
   ini.save(status);
   EXPECT_EQ(status.code, 0);
   const std::string saved = read("t.ini");
   EXPECT_EQ(saved.find("Module"), std::string::npos);
   // The 200 characters are now split over several numbered keys, unlike in a document that was
   // opened from a file. Opening the file again joins the pieces into one value.
   EXPECT_NE(saved.find("k Line0001 = \""), std::string::npos) << saved;

   cIniFile again;
   again.open(file("t.ini").c_str(), 0, status);
   std::string value;
   again.getString("s", "k", value, status);
   EXPECT_EQ(value, std::string(200, 'v'));

   // read-only stays after clear
   cIniFile readOnly;
   readOnly.open(file("t.ini").c_str(), kIniOpenReadOnly, status);
   readOnly.clear(status);
   tStatusRecord change;
   readOnly.setInt("s", "k", 1, change);
   EXPECT_EQ(change.code, kZqDtErrReadOnly);
}

// The file exists and is readable, so the only thing that fails is making the document. Then none
// is left behind, in contrast to a missing file.
TEST_F(IniFileTest, createFailureRecordsDocumentCreate)
{
   write("t.ini", kSample);
   cIniFile ini;
   nZqPxiDriverTools_1_0::iniSimulateMemoryShortage(0);
   ini.open(file("t.ini").c_str(), 0, status);
   // Switched off right after the call; the shortage is not tied to this object and would
   // otherwise hit later engine calls as well.
   nZqPxiDriverTools_1_0::iniSimulateMemoryShortage(-1);
   EXPECT_EQ(status.code, kZqDtErrDocumentCreate);
   EXPECT_EQ(ini.getDocument(), nullptr);
}

TEST_F(IniFileTest, engineMemoryShortage)
{
   cIniFile ini;
   openWith(ini, "[s]\r\nk = " + std::string(5000, 'x') + "\r\n");
   nZqPxiDriverTools_1_0::iniSimulateMemoryShortage(0);
   tStatusRecord get;
   std::string value = "kept";
   ini.getString("s", "k", value, get);  // the long value needs a larger scratch buffer
   // A record of its own, as the failed read before it would keep the setter from running at all.
   tStatusRecord set;
   ini.setString("new", "k", "v", set);
   nZqPxiDriverTools_1_0::iniSimulateMemoryShortage(-1);
   EXPECT_EQ(get.code, kZqDtErrReadFailed);
   EXPECT_EQ(value, "kept");
   EXPECT_EQ(set.code, kZqDtErrStoreFailed);
   // The setter would have had to create the section first. A failure must not leave that section
   // behind without its key.
   EXPECT_FALSE(ini.hasSection("new", status));
}

TEST_F(IniFileTest, changedOnDisk)
{
   cIniFile ini;
   openWith(ini, kSample);
   // Nothing saved yet: the engine cannot tell, which counts as changed.
   EXPECT_TRUE(ini.changedOnDisk(status));
   ini.save(status);
   EXPECT_FALSE(ini.changedOnDisk(status));

   // Someone else writes the file with another time.
   write("t.ini", "[x]\r\n");
   // Opened just to change the attributes, which is the access SetFileTime needs. Setting a fixed
   // time makes the difference certain, even if the write above fell within the same clock step as
   // the save.
   HANDLE handle = CreateFileW((folder / "t.ini").wstring().c_str(), FILE_WRITE_ATTRIBUTES, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
   ASSERT_NE(handle, INVALID_HANDLE_VALUE);
   FILETIME old{0x12345678, 0x01D00000};
   // The two null pointers leave the creation and access times as they are; the last argument is
   // the write time, the one that counts here.
   SetFileTime(handle, nullptr, nullptr, &old);
   CloseHandle(handle);
   EXPECT_TRUE(ini.changedOnDisk(status));

   fs::remove(folder / "t.ini");
   // A deleted file counts as changed and is not an error, so the code stays 0.
   EXPECT_TRUE(ini.changedOnDisk(status));
   EXPECT_EQ(status.code, 0);
}

// With verification on, a save must end with a newer write time in the document than the one it
// held before. It is off unless asked for.
TEST_F(IniFileTest, verifiedSaveSeesTheNewTime)
{
   cIniFile ini;
   openWith(ini, kSample);
   EXPECT_FALSE(ini.getVerifySave());
   ini.setVerifySave(true);
   EXPECT_TRUE(ini.getVerifySave());
   const uint64_t before = ini.getDocument()->lastWriteTime;
   ini.setInt("Module", "Count", 43, status);
   ini.save(status);
   EXPECT_EQ(status.code, 0);
   EXPECT_NE(ini.getDocument()->lastWriteTime, before);
   EXPECT_NE(read("t.ini").find("Count = 43"), std::string::npos);
}

// When the target cannot be opened for writing, save reports a store failure and the old content
// survives byte for byte.
TEST_F(IniFileTest, saveOverTargetThatCannotBeWrittenFailsAndKeepsIt)
{
   cIniFile ini;
   openWith(ini, kSample);
   ini.setInt("Module", "Count", 1, status);
   {
      // Another program holds the file without sharing it.
      HANDLE lock = CreateFileW((folder / "t.ini").wstring().c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(lock, INVALID_HANDLE_VALUE);
      ini.save(status);
      // Has to be closed before the file is read below, because the lock also keeps this process
      // from opening it a second time.
      CloseHandle(lock);
   }
   EXPECT_EQ(status.code, kZqDtErrStoreFailed);
   EXPECT_EQ(read("t.ini"), kSample);

   // A folder in the target's place.
   cIniFile other;
   fs::create_directories(folder / "dir.ini");
   tStatusRecord openStatus;
   // Opening a folder fails like a missing file and leaves an empty document that has the path.
   // That is why the set below works and the first failure comes from save.
   other.open(file("dir.ini").c_str(), 0, openStatus);
   EXPECT_EQ(openStatus.code, kZqDtErrFileOpen);
   tStatusRecord folderStatus;
   other.setInt("s", "k", 1, folderStatus);
   other.save(folderStatus);
   EXPECT_EQ(folderStatus.code, kZqDtErrStoreFailed);
   EXPECT_TRUE(fs::is_directory(folder / "dir.ini"));
}

// Saves, then opens the file again in a fresh object (mode as given).
void saveAndReopen(cIniFile& ini, cIniFile& fresh, uint32_t mode = 0)
{
   // Uses records of its own, so a failure expected earlier in the test cannot block the save. The
   // path goes from getPath straight into open. The function returns void because ASSERT macros
   // require it.
   tStatusRecord saved;
   ini.save(saved);
   ASSERT_EQ(saved.code, 0);
   std::string path;
   ini.getPath(path, saved);
   tStatusRecord opened;
   fresh.open(path.c_str(), mode, opened);
   ASSERT_EQ(opened.code, 0);
}

// Returns the value, or the error code in its place, so a test can expect kZqDtErrNotFound and a
// number in the same way. Its own record keeps one failed lookup from affecting the next.
int32_t intOf(cIniFile& ini, const char* section, const char* key)
{
   tStatusRecord status;
   int32_t value = -1;
   ini.getInt(section, key, value, status);
   return status.code == 0 ? value : status.code;
}

// Names that are empty after trimming, or that contain "]" or a line break, could not be read back
// from a header. They are refused with the same code as a missing section, and the old name stays.
TEST_F(IniFileTest, renameRefusesNamesAFileCannotHold)
{
   const char* const names[] = {nullptr, "", "   ", "B]", "]", "a\nb", "a\r", "\n"};
   for (const char* name : names)
   {
      cIniFile ini;
      // Both sections use the key k with different values. If the header of B were damaged in the
      // saved file, its entry could not be found under B with the value 2.
      openWith(ini, "[A]\r\nk = 1\r\n[B]\r\nk = 2\r\n");
      tStatusRecord rename;
      ini.renameSection("B", name, rename);
      EXPECT_EQ(rename.code, kZqDtErrNoSection) << name;
      cIniFile fresh;
      saveAndReopen(ini, fresh);
      EXPECT_EQ(intOf(fresh, "A", "k"), 1) << name;
      EXPECT_EQ(intOf(fresh, "B", "k"), 2) << name;
   }
}

TEST_F(IniFileTest, renamedSectionsReadBackUnderTheirNewNames)
{
   cIniFile ini;
   openWith(ini, "[A]\r\nk = 1\r\n[B]\r\nk = 2\r\n[C]\r\nk = 3\r\n");
   ini.renameSection("B", "  New name  ", status);
   // Looks like a placeholder but is treated as an ordinary name, and has to survive saving with
   // its header.
   ini.renameSection("C", "(null)", status);
   ASSERT_EQ(status.code, 0);
   cIniFile fresh;
   saveAndReopen(ini, fresh);
   std::vector<std::string> sections;
   fresh.getSectionNames(sections, status);
   EXPECT_EQ(sections, (std::vector<std::string>{"A", "New name", "(null)"}));
   EXPECT_EQ(intOf(fresh, "A", "k"), 1);
   EXPECT_EQ(intOf(fresh, "New name", "k"), 2);
   EXPECT_EQ(intOf(fresh, "(null)", "k"), 3);
   // The old name must be gone from the file, not kept beside the new one.
   EXPECT_EQ(intOf(fresh, "B", "k"), kZqDtErrNotFound);
}

// "(null)" is a name like any other for the file object: set by the program or
// read from a header, it is saved with its header.
TEST_F(IniFileTest, nullSectionIsSavedWithItsHeader)
{
   cIniFile ini;
   openWith(ini, "[(null)]\r\nread = 1\r\n[A]\r\nk = 2\r\n");
   ini.setInt("(null)", "set", 3, status);
   ini.setInt("B", "k", 4, status);
   // Letter case does not count in this mode, so the entry joins the existing section, and no
   // second one appears.
   ini.setInt("(NULL)", "other", 5, status);
   ASSERT_EQ(status.code, 0);
   cIniFile fresh;
   saveAndReopen(ini, fresh);
   EXPECT_EQ(intOf(fresh, "(null)", "read"), 1);
   EXPECT_EQ(intOf(fresh, "(null)", "set"), 3);
   EXPECT_EQ(intOf(fresh, "(null)", "other"), 5);
   EXPECT_EQ(intOf(fresh, "A", "k"), 2);
   EXPECT_EQ(intOf(fresh, "B", "k"), 4);
   // rfind with position 0 tests whether the file starts with this text. It shows one header,
   // followed by the entry that was read and then the two new ones in the order they were set.
   EXPECT_EQ(read("t.ini").rfind("[(null)]\r\nread = 1\r\nset = 3\r\nother = 5\r\n", 0), 0u);
}

// A direct save that cannot get its memory fails before it opens the target.
TEST_F(IniFileTest, saveWithoutMemoryLeavesTheTargetUntouched)
{
   cIniFile ini;
   openWith(ini, kSample);
   ini.setInt("Module", "Count", 43, status);
   nZqPxiDriverTools_1_0::iniSimulateMemoryShortage(0);
   tStatusRecord save;
   ini.save(save);
   nZqPxiDriverTools_1_0::iniSimulateMemoryShortage(-1);
   EXPECT_EQ(save.code, kZqDtErrStoreFailed);
   EXPECT_EQ(read("t.ini"), kSample);
   // t.ini must be the only entry in the folder, so the failed save left no extra file next to it.
   EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

   // The failed save did not lose the change: the document still holds 43, and a second try with a
   // fresh record writes it.
   tStatusRecord again;
   ini.save(again);
   EXPECT_EQ(again.code, 0);
   EXPECT_NE(read("t.ini").find("Count = 43"), std::string::npos);
}

// Folder and file names with characters outside the system code page.
TEST_F(IniFileTest, saveToANonAsciiPathWritesThatFile)
{
   // The last character lies beyond U+FFFF and takes two UTF-16 units, so the conversion of the
   // path has to handle surrogate pairs too.
   const fs::path sub = folder / L"\u4e2d\u6587 \U0001F600";
   fs::create_directories(sub);
   const fs::path target = sub / L"\u0416\u00e4\u4e2d.ini";
   std::ofstream(target, std::ios::binary) << "[s]\r\nk = 1\r\n";
   cIniFile ini;
   ini.openW(target.wstring().c_str(), 0, status);
   ini.setInt("s", "k", 2, status);
   ini.save(status);
   ASSERT_EQ(status.code, 0);
   EXPECT_FALSE(ini.changedOnDisk(status));
   // One entry in each of the two folders: a path converted wrongly would have produced a second
   // file or folder with a garbled name.
   EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 1);
   EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

   cIniFile fresh;
   fresh.openW(target.wstring().c_str(), 0, status);
   EXPECT_EQ(intOf(fresh, "s", "k"), 2);
   EXPECT_EQ(status.code, 0);
}

// Names are trimmed where they are stored, so lookups trim them too, also
// where letter case counts.
TEST_F(IniFileTest, caseSensitiveNamesAreTrimmedOnBothSides)
{
   cIniFile ini;
   openWith(ini, "[S]\r\nk = 1\r\n", kIniOpenCaseSensitive);
   ini.setInt(" T ", " k ", 7, status);
   EXPECT_EQ(intOf(ini, " T ", " k "), 7);
   // A tab counts as an outer blank just like a space.
   EXPECT_EQ(intOf(ini, " S", "k\t"), 1);
   EXPECT_TRUE(ini.hasKey("T ", " k", status));
   // Blanks are removed at the ends and nowhere else: " T T" becomes "T T", which is not the
   // stored "T", and "k k" is not "k".
   EXPECT_FALSE(ini.hasSection("TT", status));
   EXPECT_FALSE(ini.hasSection(" T T", status));
   EXPECT_FALSE(ini.hasKey("T", "k k", status));
   // Trimmed, this names the existing entry, so it replaces the 1 with 8 and does not add a second
   // key.
   ini.setInt(" S ", " k ", 8, status);
   ASSERT_EQ(status.code, 0);
   cIniFile fresh;
   saveAndReopen(ini, fresh, kIniOpenCaseSensitive);
   EXPECT_EQ(intOf(fresh, " T ", " k "), 7);
   EXPECT_EQ(intOf(fresh, "T", "k"), 7);
   EXPECT_EQ(intOf(fresh, " S ", "k"), 8);
   EXPECT_EQ(intOf(fresh, "t", "k"), kZqDtErrNotFound);
   fresh.deleteKey(" T", "k ", status);
   EXPECT_EQ(status.code, 0);
   EXPECT_FALSE(fresh.hasKey("T", "k", status));
}

// A file whose time never changes (the null device): five writes, then -313319.
TEST_F(IniFileTest, verifiedSaveFailsWhenTheTimeNeverChanges)
{
   cIniFile ini;
   // Needs a drive Z: that leads to a Unix root, as Wine sets up by default. Opening the device
   // succeeds and the document starts empty.
   ini.open("Z:\\dev\\null", 0, status);
   ASSERT_EQ(status.code, 0);
   ini.setInt("s", "k", 1, status);
   ini.save(status);  // unverified: done; the time it takes is the device's
   ASSERT_EQ(status.code, 0);
   const uint64_t time = ini.getDocument()->lastWriteTime;
   // A time of zero would make the comparison at the end meaningless.
   ASSERT_NE(time, 0u);
   ini.setVerifySave(true);
   const ULONGLONG start = GetTickCount64();
   ini.save(status);
   EXPECT_EQ(status.code, kZqDtErrStoreFailed);
   // The waits add up to 20 ms; the lower limit leaves room for the tick counter, which advances
   // in steps of roughly 10 to 16 ms.
   EXPECT_GE(GetTickCount64() - start, 15u);  // four waits of 5 ms
   // The document must keep the time it had, as no newer one was ever seen.
   EXPECT_EQ(ini.getDocument()->lastWriteTime, time);
}

// Null names must not be dereferenced. A read treats them as "not found" and a write as a store
// failure, the same code that a null value or an empty section name gives.
TEST_F(IniFileTest, nullNamesAreMissingNotACrash)
{
   cIniFile ini;
   openWith(ini, kSample);
   EXPECT_FALSE(ini.hasSection(nullptr, status));
   EXPECT_FALSE(ini.hasKey("Module", nullptr, status));
   std::string text;
   tStatusRecord get;
   ini.getString(nullptr, "Vendor", text, get);
   EXPECT_EQ(get.code, kZqDtErrNotFound);
   tStatusRecord set;
   ini.setString("Module", nullptr, "x", set);
   EXPECT_EQ(set.code, kZqDtErrStoreFailed);
   tStatusRecord setValue;
   ini.setString("Module", "k", nullptr, setValue);
   EXPECT_EQ(setValue.code, kZqDtErrStoreFailed);
   tStatusRecord empty;
   ini.setInt("", "k", 1, empty);  // the engine refuses empty names
   EXPECT_EQ(empty.code, kZqDtErrStoreFailed);
}

}  // namespace
