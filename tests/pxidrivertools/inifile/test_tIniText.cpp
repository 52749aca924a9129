// INI engine, pure logic: reading text into a document, writing it back, the
// document's lookups and changes, escapes and numbers. Runs natively too.
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/inifile/tIniWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/IniBenchText.h"
#include "pxidrivertools/inifile/tIniNameIndex.h"
#include "tests/pxidrivertools/inifile/IniTestDocument.h"

using namespace nZqPxiDriverTools_1_0;

namespace {

using initest::Doc;
using initest::dump;

// While alive, every name hashes alike: each index holds one crowded run of
// slots and puts the rest in its tree.
struct tSameHash {
  tSameHash() { tIniNameIndex::sameHashForTests = true; }
  ~tSameHash() { tIniNameIndex::sameHashForTests = false; }
};

// While alive, the name comparisons are counted from 0.
struct tCounting {
  tCounting() {
    tIniNameIndex::comparisons = 0;
    tIniNameIndex::countingForTests = true;
  }
  ~tCounting() { tIniNameIndex::countingForTests = false; }
  uint64_t count() const { return tIniNameIndex::comparisons; }
};

// The settings are written before any text is read, because the reader and the lookups take them
// from the document. The result of iniCreate is used without a null check, so tests that simulate
// a memory shortage call this first and start the shortage afterwards.
Doc newDoc(uint32_t parseFlags = kIniDefaultParseFlags, uint32_t merge = 1, uint32_t cs = 0) {
  Doc d(iniCreate());
  d->parseFlags = parseFlags;
  d->mergeDuplicates = merge;
  d->caseSensitive = cs;
  return d;
}

// Reads the text into a fresh document and gives its one-line form, so a test can compare a whole
// document with one literal. The check on the result code is not fatal: after a refusal the dump
// is still returned and the test goes on.
std::string parse(const std::string& text, uint32_t flags = kIniDefaultParseFlags, uint32_t merge = 1,
                  uint32_t cs = 0, int32_t* code = nullptr) {
  Doc d = newDoc(flags, merge, cs);
  const int32_t r = iniParseText(d.get(), text.data(), text.size());
  if (code) *code = r;
  EXPECT_GE(r, 0) << text;
  return dump(d.get());
}

// A literal with its NUL bytes.
template <size_t N>
std::string S(const char (&text)[N]) {
  // N counts the literal's closing zero, so N - 1 bytes are kept, the embedded NULs among them; a
  // string built from a plain pointer would stop at the first NUL. For "[S]\0a=1" N is 8 and the
  // string has 7 bytes.
  return std::string(text, N - 1);
}

// Unlike parse, this reads into a document the caller already set up and returns the result code,
// so the caller must check it.
int32_t load(tIniDocument* d, const std::string& text) {
  return iniParseText(d, text.data(), text.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

struct ParseCase {
  // One row of the reading table. The text is a std::string because some rows hold NUL bytes;
  // expected is the dump form, in which a value read with stripped quotes is shown with its quote
  // character.
  const char* what;
  std::string text;
  uint32_t flags;
  uint32_t merge;
  uint32_t caseSensitive;
  const char* expected;
};

// The table runs under the suite name "Cases/IniParse", so it does not clash with the plain
// TEST(IniParse, ...) tests below, which use GoogleTest's default fixture.
class IniParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IniParse, Reads) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(parse(c.text, c.flags, c.merge, c.caseSensitive), c.expected) << c.what;
}

const uint32_t D = kIniDefaultParseFlags;

INSTANTIATE_TEST_SUITE_P(
    Cases, IniParse,
    ::testing::Values(
        ParseCase{"header trimmed", "[  Sec  ]\nk=v", D, 1, 0, "[Sec] k=v"},
        ParseCase{"empty header is odd", "[]\nk=v", D, 1, 0, ""},
        ParseCase{"blank header is odd", "[   ]\nk=v", D, 1, 0, ""},
        ParseCase{"header without bracket is odd", "[Sec\nk=v", D, 1, 0, ""},
        ParseCase{"odd header keeps the section", "[A]\n[B\nk=v", D, 1, 0, "[A] k=v"},
        ParseCase{"text after header ignored", "[S] junk ] x\nk=v", D, 1, 0, "[S] k=v"},
        ParseCase{"key and = ignored", "[S]\nk=\nj =   \n", D, 1, 0, "[S]"},
        ParseCase{"key and = kept with flag 1", "[S]\nk=\nj =   \n", D | kIniParseKeepEmpty, 1, 0,
                  "[S] k= j="},
        ParseCase{"double quotes stripped", "[S]\nk = \"a b\"", D, 1, 0, "[S] k=\"a b\""},
        ParseCase{"inner blanks of quotes kept", "[S]\nk = \"  a \"  ", D, 1, 0, "[S] k=\"  a \""},
        ParseCase{"empty quotes", "[S]\nk=\"\"", D, 1, 0, "[S] k=\"\""},
        ParseCase{"one quote is text", "[S]\nk=\"", D, 1, 0, "[S] k=\""},
        ParseCase{"quotes not stripped without flag", "[S]\nk=\"a\"", 0, 1, 0, "[S] k=\"a\""},
        ParseCase{"single quotes are text by default", "[S]\nk='a'", D, 1, 0, "[S] k='a'"},
        ParseCase{"single quotes with flag 4", "[S]\nk='a'", D | kIniParseSingleQuote, 1, 0,
                  "[S] k='a'"},
        ParseCase{"mixed quotes not stripped", "[S]\nk=\"a'", D | kIniParseSingleQuote, 1, 0,
                  "[S] k=\"a'"},
        ParseCase{"repeated section merged", "[S]\na=1\nb=2\n[T]\nx=1\n[S]\na=3\nc=4", D, 1, 0,
                  "[S] a=3 b=2 c=4 [T] x=1"},
        ParseCase{"repeats kept without merging", "[S]\na=1\na=2\n[S]\nb=3", D, 0, 0,
                  "[S] a=1 a=2 [S] b=3"},
        ParseCase{"merge ignores case", "[sec]\nKey=1\n[SEC]\nkey=2", D, 1, 0, "[sec] Key=2"},
        ParseCase{"case-sensitive names", "[sec]\nKey=1\n[SEC]\nkey=2\nKey=3", D, 1, 1,
                  "[sec] Key=1 [SEC] key=2 Key=3"},
        ParseCase{"merged value takes the new quote", "[S]\nk=\"a\"\nk=b", D, 1, 0, "[S] k=b"},
        ParseCase{"comments and indentation", "  ; c=1\n  [S]\n\t k \t=\t v v \t\n;x=1", D, 1, 0,
                  "[S] k=v v"},
        ParseCase{"hash is not a comment", "[S]\n#k=1", D, 1, 0, "[S] #k=1"},
        ParseCase{"first = separates", "[S]\nk = a=b", D, 1, 0, "[S] k=a=b"},
        ParseCase{"empty key is odd", "[S]\n = v\nk=1", D, 1, 0, "[S] k=1"},
        ParseCase{"entries before a header ignored", "a=1\n[S]\nb=2", D, 1, 0, "[S] b=2"},
        ParseCase{"every line end", S("[S]\rk=1\r\nj=2\n\rl=3\0m=4\n\nn=5"), D, 1, 0,
                  "[S] k=1 j=2 l=3 m=4 n=5"},
        ParseCase{"NUL ends lines", S("[S]\0a=1\0\0b=2"), D, 1, 0, "[S] a=1 b=2"},
        ParseCase{"last line without end", "[S]\nk=v", D, 1, 0, "[S] k=v"},
        ParseCase{"colon ignored by default", "a:1\n[S]\nb:=2\nc=3:4\nd:5", D, 1, 0,
                  "[S] b:=2 c=3:4"},
        ParseCase{"colon and (null) with flag 8", "a:1\nz=0\n[S]\nb:=2\nc=3:4\nd : 5", D | 8, 1, 0,
                  "[(null)] a=1 z=0 [S] b=2 c=3:4 d=5"},
        ParseCase{"continued value joined",
                  "[S]\nk Line0001 = ab\nk Line0002 = cd\nk Line0003 = e\nz=1", D, 1, 0,
                  "[S] k=abcde z=1"},
        ParseCase{"quoted continued value",
                  "[S]\nk Line0001 = \"a \"\nk Line0002 = \" b\"", D, 1, 0, "[S] k=\"a  b\""},
        ParseCase{"runs end at number 1",
                  "[S]\na Line0001=x\na Line0002=y\nb Line0001=z\nb Line7=w", D, 1, 0,
                  "[S] a=xy b=zw"},
        ParseCase{"replaced piece joins too",
                  "[S]\nk Line0001=a\nk Line0002=b\nk Line0002=a much longer piece\nk Line0003=c", D, 1,
                  0, "[S] k=aa much longer piecec"},
        ParseCase{"shortened piece joins too",
                  "[S]\nk Line0001=a\nk Line0002=a much longer piece\nk Line0003=c\nk Line0002=b", D,
                  1, 0, "[S] k=abc"},
        ParseCase{"lone first piece made longer",
                  "[S]\nk Line0001=a\nz=1\nk Line0001=a value longer than before", D, 1, 0,
                  "[S] k=a value longer than before z=1"},
        ParseCase{"run goes on after a repeated header",
                  "[S]\nk Line0001=ab\n[T]\nx=1\n[S]\nk Line0002=" + std::string(40, 'c'), D, 1, 0,
                  "[S] k=abcccccccccccccccccccccccccccccccccccccccc [T] x=1"},
        ParseCase{"base key trimmed", "[S]\nk  Line0001=a\nk\t Line0002=b\nj=1", D, 1, 0,
                  "[S] k=ab j=1"},
        ParseCase{"base key trimmed, section re-entered",
                  "[S]\nk  Line0001=a\nk\t Line0002=b\n[T]\nt=1\n[S]\nj=1", D, 1, 0,
                  "[S] k=ab j=1 [T] t=1"},
        ParseCase{"run without number 1 kept", "[S]\nk Line0002=x\nk Line0003=y", D, 1, 0,
                  "[S] k Line0002=x k Line0003=y"},
        ParseCase{"run ends at another form", "[S]\nk Line1=x\nj=1\nk Line2=y", D, 1, 0,
                  "[S] k=x j=1 k Line2=y"},
        ParseCase{"number out of range is no continuation",
                  "[S]\nk Line1=x\nk Line99999999999=y", D, 1, 0, "[S] k=x k Line99999999999=y"},
        ParseCase{"Line without digits", "[S]\nk Line=x", D, 1, 0, "[S] k Line=x"},
        ParseCase{"UTF-8 mark skipped", "\xEF\xBB\xBF[S]\nk=v", D, 1, 0, "[S] k=v"},
        ParseCase{"only brackets", std::string(1000, '['), D, 1, 0, ""},
        ParseCase{"only line ends", std::string(1000, '\n') + std::string(10, '\r'), D, 1, 0, ""}),
    [](const ::testing::TestParamInfo<ParseCase>& param) {
      return "case" + std::to_string(param.index);
    });

// The texts carry the marks of UTF-16 and UTF-32 in both byte orders, and last a UTF-16 mark with
// nothing behind it, which must be refused too. The UTF-8 mark is not among them: it is skipped
// and the text is read.
TEST(IniParse, ByteOrderMarksOfWideTexts) {
  for (const std::string& text : {S("\xFF\xFE[\0S\0]\0"), S("\xFE\xFF\0[\0S\0]"),
                                  S("\xFF\xFE\0\0[\0\0\0"), S("\0\0\xFE\xFF\0\0\0["),
                                  S("\xFF\xFE")}) {
    Doc d = newDoc();
    // The document gets content beforehand so that a refusal can be told from a read that emptied
    // it and then failed.
    ASSERT_EQ(iniSetValue(d.get(), "Keep", "k", "v", 0), 1);
    EXPECT_EQ(iniParseText(d.get(), text.data(), text.size()), kIniErrUnicodeFile);
    EXPECT_EQ(dump(d.get()), "[Keep] k=v");  // refused before anything was replaced
  }
}

TEST(IniParse, HeaderLinesCountEveryLineEndOnce) {
  Doc d = newDoc();
  const std::string text = S("[A]\r\n\n\r[B]\r\r[C]\0[D]\n\r\n[E]");
  ASSERT_EQ(iniParseText(d.get(), text.data(), text.size()), 0);
  ASSERT_EQ(d->sections.size(), 5u);
  EXPECT_EQ(d->sections[0]->headerLine, 1);
  EXPECT_EQ(d->sections[1]->headerLine, 3);  // "\n\r" after the CR LF is one line end
  EXPECT_EQ(d->sections[2]->headerLine, 5);
  EXPECT_EQ(d->sections[3]->headerLine, 6);
  EXPECT_EQ(d->sections[4]->headerLine, 8);
}

// Lines are counted in 64 bits: a text of more than 2^31 lines (the count
// started near the boundary) gives the sections past it the largest header
// line an i32 holds, never a negative one (which would read as a section made
// by the program, -1) nor a count that wrapped. A repeated header takes its
// later line.
TEST(IniParse, HeaderLinesBeyondTheLargestI32) {
  // Lines: [A], k=1, [B], [C], [A], [D]; the header lines of A, B, C and D.
  const int32_t most = 0x7FFFFFFF;
  struct tCase {
    uint64_t start;
    int32_t lines[4];
  };
  const tCase cases[] = {
      {1, {5, 3, 4, 6}},
      {0x7FFFFFFBull, {most, 0x7FFFFFFD, 0x7FFFFFFE, most}},
      {0xFFFFFFFFull, {most, most, most, most}},
      {0x100000001ull, {most, most, most, most}},
  };
  for (const tCase& c : cases) {
    Doc d = newDoc();
    tIniReader reader(d.get());
    reader.countLinesFrom(c.start);
    const std::string text = "[A]\nk=1\n[B]\n[C]\n[A]\n[D]";
    ASSERT_EQ(reader.feed(text.data(), text.size()), 0);
    ASSERT_EQ(reader.finish(), 0);
    ASSERT_EQ(d->sections.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(d->sections[i]->headerLine, c.lines[i]) << c.start << " " << i;
  }
}

TEST(IniParse, BlocksSplitAnywhereReadTheSame) {
  const std::string text = S(
      "\xEF\xBB\xBF; comment\r\n[Alpha]\r\nkey = \"quoted value\"\r\nk Line0001 = abc\r\n"
      "k Line0002 = def\n\r[Beta]\rx=1\0y = 2\r\n[alpha]\r\nkey=again\r\n");
  // The uncut reading is checked against a literal first, so the loop below compares each cut with
  // a known good result and not merely with another run of the same code.
  const std::string expected = parse(text);
  ASSERT_EQ(expected, "[Alpha] key=again k=abcdef [Beta] x=1 y=2");
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    Doc d = newDoc();
    size_t skip = 0;
    // The reader is fed from behind the mark: iniCheckByteOrderMark reports in skip how many bytes
    // to leave out, 3 for this text.
    ASSERT_EQ(iniCheckByteOrderMark(text.data(), text.size(), &skip), 0);
    tIniReader reader(d.get());
    // A cut inside the mark makes the first block empty, which the reader must accept. With cut 1
    // and skip 3 it gets 0 bytes here and the text from byte 3 on in the next call; with cut 10 it
    // gets 7 bytes and then the rest. The cuts also fall between the CR and LF of a pair, so the
    // reader has to remember a line end across blocks.
    ASSERT_EQ(reader.feed(text.data() + skip, cut > skip ? cut - skip : 0), 0);
    ASSERT_EQ(reader.feed(text.data() + (cut > skip ? cut : skip), text.size() - (cut > skip ? cut : skip)), 0);
    ASSERT_EQ(reader.finish(), 0);
    EXPECT_EQ(dump(d.get()), expected) << "cut at " << cut;
  }
  // One byte at a time.
  Doc d = newDoc();
  tIniReader reader(d.get());
  // Starts at 3 to pass over the UTF-8 mark by hand. Now each pair of line-end bytes, each number
  // and each quoted value is split between calls.
  for (size_t i = 3; i < text.size(); ++i) ASSERT_EQ(reader.feed(&text[i], 1), 0);
  ASSERT_EQ(reader.finish(), 0);
  EXPECT_EQ(dump(d.get()), expected);
}

TEST(IniParse, LargeSectionsMergeRepeatedKeys) {
  // Beyond a handful of entries the reader indexes a section; merging must not change.
  std::string text = "[Big]\n";
  for (int i = 0; i < 500; ++i) text += "Key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  text += "[Other]\nx=1\n[BIG]\n";
  // Every seventh key from 0 to 497 is repeated in lower case under a header in upper case. Since
  // names compare without regard to case, these lines change values in the first section and add
  // no entry; only "extra" is new, which gives 501 entries.
  for (int i = 0; i < 500; i += 7) text += "key" + std::to_string(i) + " = new\n";
  text += "extra = 1\n";
  Doc d = newDoc();
  ASSERT_EQ(iniParseText(d.get(), text.data(), text.size()), 0);
  ASSERT_EQ(d->sections.size(), 2u);
  tIniSection* big = d->sections[0];
  ASSERT_EQ(big->entries.size(), 501u);
  for (int i = 0; i < 500; ++i) {
    // A merged entry keeps its place in the list and the spelling it was first read with: entry 7
    // is still "Key7" although the later line said "key7".
    EXPECT_EQ(big->entries[i]->key, "Key" + std::to_string(i));
    EXPECT_STREQ(big->entries[i]->value, i % 7 == 0 ? "new" : std::to_string(i).c_str());
  }
  EXPECT_STREQ(big->entries[500]->key, "extra");
  // Looked up after reading: every key, in any case, is the entry in the list.
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(iniFindKey(big, 0, (" KEY" + std::to_string(i)).c_str()), big->entries[i]) << i;
  EXPECT_EQ(iniFindKey(big, 0, "Key500"), nullptr);
}

// A key deleted before, among or after the pieces of continued values (read,
// not yet joined): the join that follows gives what reading the remaining
// entries gives.
TEST(IniParse, JoinAfterAKeyIsDeleted) {
  const std::vector<std::vector<std::string>> layouts = {
      {"a", "k Line0001", "b", "j Line0001", "j Line0002", "c"},
      {"a", "j Line0001", "b"},
      {"k Line0002", "a", "k Line0001", "k Line0003", "z"},
      {"x", "y Line0001", "y Line0002", "y Line0003"},
  };
  for (const std::vector<std::string>& keys : layouts) {
    for (const std::string& deleted : keys) {
      Doc d = newDoc();
      std::string lines = "[S]\n";
      for (size_t i = 0; i < keys.size(); ++i) lines += keys[i] + "=v" + std::to_string(i) + "\n";
      tIniReader reader(d.get());
      ASSERT_EQ(reader.feed(lines.data(), lines.size()), 0);  // not finished: nothing joined
      ASSERT_EQ(iniDeleteKey(d.get(), "S", deleted.c_str()), 1);
      std::string text = "[S]\n";
      for (const tIniEntry* e : d->sections[0]->entries) text += std::string(e->key) + "=" + e->value + "\n";
      ASSERT_EQ(iniJoinContinuedValues(d.get()), 0);
      EXPECT_EQ(dump(d.get()), parse(text)) << "deleted " << deleted << "\n" << text;
    }
  }
}

TEST(IniParse, HostileInputNeverFails) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string text(static_cast<size_t>(random() % 4000), '\0');
    // About one byte in eight is drawn from the 11 characters that mean something to the reader,
    // so that headers, quotes and line ends do occur; the others are arbitrary. The literal holds
    // a NUL of its own, and the remainder by 11 leaves out its closing zero.
    for (char& c : text) c = static_cast<char>(random() % 8 == 0 ? "[]=;:\"'\r\n\0 "[random() % 11] : random());
    // 0 turns the four parse flags 1, 2, 4 and 8 off, 15 turns them all on; merging alternates
    // from round to round.
    for (uint32_t flags : {0u, 15u}) {
      Doc d = newDoc(flags, round % 2);
      const int32_t r = iniParseText(d.get(), text.data(), text.size());
      // A refusal as a wide text is allowed because random bytes may happen to begin with a wide
      // byte-order mark. The document is then empty and is still written below.
      EXPECT_TRUE(r == 0 || r == kIniErrUnicodeFile);
      std::string out;
      // With so narrow a line the writer has to split values, and a long random key may leave no
      // room for a piece, hence the second result accepted below.
      d->lineWidth = 40;
      const int32_t w = iniWriteText(d.get(), &out);
      EXPECT_TRUE(w == 0 || w == kIniErrLineTooNarrow);
    }
  }
}

namespace {

// The rules of reading written out plainly, as a reference for the reader:
// lines into sections and entries (repeats merged by the rules), then the
// continued values of every section joined.
struct ModelEntry {
  std::string key, value;
  char quote;
};
struct ModelSection {
  std::string name;
  int line;
  std::vector<ModelEntry> entries;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool sameModelName(const std::string& a, const std::string& b, uint32_t cs) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = !cs && a[i] >= 'a' && a[i] <= 'z' ? a[i] - 32 : a[i];
    const char y = !cs && b[i] >= 'a' && b[i] <= 'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

// The piece number of "base LineNNNN" (base set), or -1.
long long modelPiece(const std::string& key, std::string* base) {
  size_t digits = key.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(key[digits - 1]))) --digits;
  if (digits == key.size() || digits < 5 || key.compare(digits - 5, 5, " Line") != 0) return -1;
  long long number = 0;
  for (size_t i = digits; i < key.size(); ++i) {
    number = number * 10 + (key[i] - '0');
    if (number > 2147483647) return -1;
  }
  *base = trimmed(key.substr(0, digits - 5));
  return number;
}

std::string modelParse(const std::string& text, uint32_t flags, uint32_t merge, uint32_t cs) {
  std::vector<ModelSection> sections;
  int current = -1;
  int lineNumber = 1;
  for (size_t at = 0; at < text.size(); ++lineNumber) {
    size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != 0) ++end;
    const std::string line = trimmed(text.substr(at, end - at));
    at = end;
    if (at < text.size()) {
      const char c = text[at++];
      if (c != 0 && at < text.size() && ((c == '\r' && text[at] == '\n') || (c == '\n' && text[at] == '\r')))
        ++at;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) continue;
      const std::string name = trimmed(line.substr(1, close - 1));
      if (name.empty()) continue;
      int found = -1;
      for (size_t i = 0; merge && found < 0 && i < sections.size(); ++i)
        if (sameModelName(sections[i].name, name, cs)) found = static_cast<int>(i);
      if (found >= 0) {
        sections[found].line = lineNumber;
        current = found;
      } else {
        sections.push_back(ModelSection{name, lineNumber, {}});
        current = static_cast<int>(sections.size()) - 1;
      }
      continue;
    }
    size_t sep = (flags & 8) ? line.find_first_of("=:") : line.find('=');
    if (sep == std::string::npos) continue;
    const size_t sepLength = line[sep] == ':' && sep + 1 < line.size() && line[sep + 1] == '=' ? 2 : 1;
    const std::string key = trimmed(line.substr(0, sep));
    std::string value = trimmed(line.substr(sep + sepLength));
    if (key.empty() || (value.empty() && !(flags & 1))) continue;
    char quote = 0;
    if (value.size() >= 2) {
      if ((flags & 2) && value.front() == '"' && value.back() == '"') quote = '"';
      else if ((flags & 4) && value.front() == '\'' && value.back() == '\'') quote = '\'';
      if (quote) value = value.substr(1, value.size() - 2);
    }
    if (current < 0) {
      if (!(flags & 8)) continue;
      sections.push_back(ModelSection{"(null)", 0, {}});
      current = static_cast<int>(sections.size()) - 1;
    }
    std::vector<ModelEntry>& entries = sections[current].entries;
    ModelEntry* existing = nullptr;
    for (size_t i = 0; merge && !existing && i < entries.size(); ++i)
      if (sameModelName(entries[i].key, key, cs)) existing = &entries[i];
    if (existing) {
      existing->value = value;
      existing->quote = quote;
    } else {
      entries.push_back(ModelEntry{key, value, quote});
    }
  }
  std::string out, lines;
  for (ModelSection& section : sections) {
    std::vector<ModelEntry> joined;
    for (size_t i = 0; i < section.entries.size();) {
      std::string base, ignored;
      if (modelPiece(section.entries[i].key, &base) != 1) {
        joined.push_back(section.entries[i++]);
        continue;
      }
      ModelEntry run{base, section.entries[i].value, section.entries[i].quote};
      for (++i; i < section.entries.size(); ++i) {
        const long long n = modelPiece(section.entries[i].key, &ignored);
        if (n < 0 || n == 1) break;
        run.value += section.entries[i].value;
      }
      joined.push_back(run);
    }
    if (!out.empty()) out += ' ';
    out += "[" + section.name + "]";
    for (const ModelEntry& e : joined) {
      out += " " + e.key + "=";
      if (e.quote) out += e.quote;
      out += e.value;
      if (e.quote) out += e.quote;
    }
    lines += " " + std::to_string(section.line);
  }
  return out + " |" + lines;
}

// The reader's document in the same form, the text fed in blocks cut at
// `cuts` (none: at once).
std::string readerParse(const std::string& text, uint32_t flags, uint32_t merge, uint32_t cs,
                        const std::vector<size_t>& cuts = {}) {
  Doc d = newDoc(flags, merge, cs);
  tIniReader reader(d.get());
  size_t at = 0;
  for (size_t cut : cuts) {
    if (cut < at || cut > text.size()) continue;
    EXPECT_EQ(reader.feed(text.data() + at, cut - at), 0);
    at = cut;
  }
  EXPECT_EQ(reader.feed(text.data() + at, text.size() - at), 0);
  EXPECT_EQ(reader.finish(), 0);
  std::string lines;
  for (const tIniSection* s : d->sections) lines += " " + std::to_string(s->headerLine);
  return dump(d.get()) + " |" + lines;
}

}  // namespace

// The reader against the plain rules, on texts made of lines that meet every
// rule: runs, repeated pieces, base keys written out, repeated and re-entered
// headers, letter case, odd lines, every line end, merging on and off, fed at
// once and in blocks cut anywhere.
TEST(IniParse, ReadingGivesWhatThePlainRulesGive) {
  static const char* const kHeaders[] = {"[A]", "[a]", "[B]", "[ B ]", "[C]", "[(null)]", "[D", "[]"};
  static const char* const kKeys[] = {"k Line0001", "k Line0002", "k  Line0003", "K Line0002",
                                      "k Line1",    "k Line0",    "k",           "K",
                                      "j Line0001", "j Line0002", "x Line0001 Line0001",
                                      "x Line0001", "n Line2147483648", "z", "k Line0001:",
                                      "K LINE0002", "k line0001", "@k", "`k", "[k", "{k", " ;x"};
  static const char* const kValues[] = {"v", "\"q u\"", "  s  ", "'o'", "", "w=1", "\"", "''"};
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\r"};  // and NUL
  std::mt19937 random(11);
  for (int round = 0; round < 800; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < lines; ++i) {
      const unsigned pick = random() % 10;
      if (pick == 0) {
        text += kHeaders[random() % (sizeof kHeaders / sizeof kHeaders[0])];
      } else if (pick == 1) {
        text += random() % 2 ? "; note" : "";
      } else {
        text += kKeys[random() % (sizeof kKeys / sizeof kKeys[0])];
        text += random() % 3 ? " = " : random() % 2 ? ":" : ":=";
        text += kValues[random() % (sizeof kValues / sizeof kValues[0])];
      }
      const unsigned end = random() % 5;
      if (end == 4) text += '\0'; else text += kEnds[end];
    }
    for (uint32_t flags : {0u, 2u, 15u}) {
      for (uint32_t merge : {0u, 1u}) {
        const uint32_t cs = random() % 2;
        const std::string expected = modelParse(text, flags, merge, cs);
        EXPECT_EQ(readerParse(text, flags, merge, cs), expected)
            << "flags " << flags << " merge " << merge << " cs " << cs << "\n" << text;
        std::vector<size_t> cuts;
        for (unsigned n = random() % 4; n > 0; --n) cuts.push_back(random() % (text.size() + 1));
        std::sort(cuts.begin(), cuts.end());
        EXPECT_EQ(readerParse(text, flags, merge, cs, cuts), expected) << "in blocks\n" << text;
      }
    }
  }
}

// Lines that change a value already begun when names compare without regard
// to case: a piece's key in other letters (with every digit), the base key, a
// repeated first piece, a header of the section in other letters.
TEST(IniParse, KeysEqualToAPieceInOtherLetters) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"[S]\nk Line0001=a\nk Line0009=b\nK LINE0009=c\n", "[S] k=ac"},
      {"[S]\nk Line0001=a\nk Line0078=b\nk lINE0078=c\n", "[S] k=ac"},
      {"[S]\nk Line0001=a\nk Line0023=b\nk line0023=c\n", "[S] k=ac"},
      {"[S]\nk Line0001=a\nk Line0456=b\nK Line0456=c\n", "[S] k=ac"},
      {"[S]\nk Line0001=a\nk Line0002=b\nK LINE0001=c\n", "[S] k=cb"},
      {"[S]\nk Line0001=a\nk Line0002=b\nK=c\n", "[S] k=ab K=c"},
      {"[S]\nk Line0001=a\n[T]\nt=1\n[s]\nk Line0002=b\n", "[S] k=ab [T] t=1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text), c.expected) << c.text;
    EXPECT_EQ(readerParse(c.text, D, 1, 0), modelParse(c.text, D, 1, 0)) << c.text;
  }
}

// The same lines in a new section large enough for the reader's filter of
// its keys (and no index yet): a piece's key repeated in other letters, after
// the runs of other keys, with a long base, and keys near a piece's without
// being equal to it. Under both name rules, as the plain rules give.
TEST(IniParse, PiecesRepeatedInALargeNewSection) {
  std::string fill = "[S]\n";
  for (int i = 0; i < 20; ++i) fill += "f" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const std::string longBase(130, 'b');
  std::string longUpper = longBase;
  longUpper[129] = 'B';
  // Each case's first repeated key is the one it is about: the first search
  // that finds a key builds the section's index, and the filter is done with.
  const std::string cases[] = {
      "k Line0001=a\nk Line0002=b\nj Line0001=x\nj Line0002=y\nK LINE0002=c\n",
      "k Line0001=a\nk Line0002=b\nk line0002=c\n",
      "k Line0001=a\nk Line0002=b\nk LIne0001=c\n",
      "k Line0001=a\nk Line0002=b\nk lINE0001=c\n",
      "k Line0001=a\nk Line0002=b\nk Line0002=c\n",
      "k Line0001=a\nk Line0002=b\nj Line0002=x\nk Line0002=c\n",
      "k Line0001=a\nk Line0002=b\nj Line0003=x\njj Line0001=y\nj Line0003=z\n",
      "k Line0001=a\nk Line0002=b\nk Line02=c\nk Line2=d\nk  Line0002=e\nk Line0002=f\n",
      "k Line0001=a\nk Line0002=b\nf7 Line0002=c\nF7 LINE0002=d\nf7=e\n",
      "k Line0001=a\nk Line0002=b\nk Line99999999999999999999=c\nk line99999999999999999999=d\n",
      longBase + " Line0001=a\n" + longBase + " Line0002=b\nj Line0001=x\n" + longUpper + " Line0002=c\n",
      longBase + " Line0001=a\n" + longBase + " Line0002=b\n" + longBase + " Line0001=c\n",
  };
  for (const std::string& c : cases) {
    const std::string text = fill + c;
    for (uint32_t cs : {0u, 1u})
      EXPECT_EQ(readerParse(text, D, 1, cs), modelParse(text, D, 1, cs)) << "rule " << cs << "\n" << c;
  }
  EXPECT_EQ(parse(fill + cases[0]).substr(parse(fill).size()), " k=ac j=xy");
}

// A value continued over very many lines, and one whose first piece is large.
TEST(IniParse, LongRunsJoin) {
  // A run whose first line is large (its text has a block of its own): the
  // next piece may not be appended where the current block ends.
  const std::string first(10000, 'f');
  const std::string second(100, 's');
  Doc large = newDoc();
  const std::string big = "[Big]\nb Line0001 = " + first + "\nb Line0002 = " + second + "\nc = 1\n";
  ASSERT_EQ(load(large.get(), big), 0);
  EXPECT_EQ(dump(large.get()), "[Big] b=" + first + second + " c=1");

  std::string text = "[S]\nbefore=1\n";
  std::string expected;
  for (int i = 1; i <= 100000; ++i) {
    char piece[80];
    std::snprintf(piece, sizeof piece, "piece %06d of a long value, sixty bytes or so ....|", i);
    char line[128];
    std::snprintf(line, sizeof line, "long Line%04d = %s\r\n", i, piece);
    text += line;
    expected += piece;
  }
  text += "after=2\n[T]\nlong Line0001=x\n";
  Doc d = newDoc();
  ASSERT_EQ(load(d.get(), text), 0);
  tIniSection* s = iniFindSection(d.get(), "S");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->entries.size(), 3u);
  EXPECT_STREQ(s->entries[1]->key, "long");
  EXPECT_EQ(std::string(s->entries[1]->value), expected);
  EXPECT_STREQ(s->entries[2]->key, "after");
  // The document keeps the joined value, not the pieces it was read from:
  // less than the text, whose lines hold a key and a separator too.
  EXPECT_LT(iniContentBytes(d.get()), text.size() * 9 / 10);
  const std::string all = dump(d.get());
  EXPECT_EQ(all.substr(all.size() - 10), "[T] long=x");
}

// Runs in sections large enough for an index of their keys, over many
// blocks of the document's memory, so that runs start at a block's end too.
TEST(IniParse, RunsInIndexedSectionsAndAcrossMemoryBlocks) {
  std::string text;
  for (int s = 0; s < 3000; ++s) {
    text += "[Section " + std::to_string(s) + "]\n";
    for (int k = 0; k < 40; ++k) text += "key" + std::to_string(k) + " = value " + std::to_string(s) + "\n";
    text += "key0 = again\n";  // a repeat: the section's keys get their index
    for (int p = 1; p <= 1 + s % 4; ++p)
      text += "Map Line000" + std::to_string(p) + " = \"" + std::string(1 + (s * 7 + p) % 90, 'a' + p) + "\"\n";
    text += "tail = " + std::to_string(s) + "\n";
  }
  EXPECT_EQ(readerParse(text, D, 1, 0), modelParse(text, D, 1, 0));
  // Short runs with long pieces, at the ends of the arena's blocks too.
  std::string ends;
  for (int s = 0; s < 400; ++s)
    ends += "[E" + std::to_string(s) + "]\nR Line0001 = x\nR Line0002 = " + std::string(500 + s * 13 % 1500, 'y') +
            "\nafter = 1\n";
  EXPECT_EQ(readerParse(ends, D, 1, 0), modelParse(ends, D, 1, 0));
  Doc d = newDoc();
  ASSERT_EQ(load(d.get(), text), 0);
  for (int s : {0, 1, 2, 2999}) {
    tIniSection* section = iniFindSection(d.get(), ("Section " + std::to_string(s)).c_str());
    ASSERT_NE(section, nullptr);
    const tIniEntry* map = iniFindKey(section, 0, "map");
    ASSERT_NE(map, nullptr) << s;
    size_t length = 0;
    for (int p = 1; p <= 1 + s % 4; ++p) length += 1 + (s * 7 + p) % 90;
    EXPECT_EQ(std::strlen(map->value), length) << s;
  }
}

// A section of many runs among repeated keys, and a run's base key written
// out after the run.
TEST(IniParse, ManyRunsAmongRepeatedKeys) {
  std::string text = "[S]\nx = 0\n";
  for (int i = 0; i < 2000; ++i) {
    text += "r" + std::to_string(i) + " Line0001 = a\nr" + std::to_string(i) + " Line0002 = b\n";
    text += "x = " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(readerParse(text, D, 1, 0), modelParse(text, D, 1, 0));
  for (const char* late : {"r3 = late\n", "r1999 = late\n", "R1000 = late\n"}) {
    const std::string again = text + late;
    EXPECT_EQ(readerParse(again, D, 1, 0), modelParse(again, D, 1, 0)) << late;
  }
}

// The document's memory stays in proportion to the text on every shape of
// the benchmarks' corpus (re-entered sections, repeated section names, one
// huge section, tiny sections, colliding names, continued values, short
// headers, ...), at two sizes, under both name rules: within 8 times the text
// and a fixed amount, also where every line of a few bytes makes a section
// (which costs its header, its place in the list and in the index whatever
// else). A reader that copies a section's list at each return to it holds
// thousands of bytes per line here.
TEST(IniParse, ContentStaysInProportionToTheTextOnEveryShape) {
  for (const zqbench::tShape& shape : zqbench::corpus()) {
    for (uint32_t cs : {0u, 1u}) {
      size_t held[2] = {0, 0};
      for (int size = 0; size < 2; ++size) {
        const std::string text = shape.make(size == 0 ? 64 * 1024 : 256 * 1024);
        size_t headers = 0;
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
          if (text[at] == '[') ++headers;
          if (text.find('\n', at) == std::string::npos) break;
        }
        Doc d = newDoc(D, 1, cs);
        ASSERT_EQ(load(d.get(), text), 0) << shape.name;
        held[size] = iniContentBytes(d.get());
        EXPECT_LE(held[size], 8 * text.size() + 64 * 1024)
            << shape.name << " (" << text.size() << " bytes, " << headers << " headers, rule " << cs << ")";
      }
      // Four times the text, at most about four times the memory.
      EXPECT_LE(held[1], 5 * held[0]) << shape.name << ", rule " << cs;
    }
  }
}

// A description of a few hundred bytes to a few KB, the most common file,
// holds a small multiple of its text: the first block of the document is
// taken to the text's measure, not at a fixed size that a short file leaves
// mostly empty.
TEST(IniParse, SmallDescriptionsHoldAFewTimesTheirText) {
  const std::string module =
      "; Chassis link module\r\n[ModuleId]\r\nVendor=Zequora\r\nModel=ZQ PXIe-4410\r\n"
      "[ModuleParams]\r\nModuleStyle=Remote\r\nPossibleLinkTypes=KVX-x4\r\n"
      "[UpstreamPort]\r\nTraversalMap=d0f0,-\r\n";
  for (size_t bytes : {size_t(0), size_t(1024), size_t(4096), size_t(16384)}) {
    std::string text = module;
    for (int s = 0; text.size() < bytes; ++s)
      text += "; notes on the timing below\r\n[Timing" + std::to_string(s) +
              "]\r\nSettleTime=100\r\nClockSource=Backplane\r\nLane0Skew=3\r\nLane1Skew=4\r\n";
    Doc d = newDoc(D, 1, 1);
    ASSERT_EQ(load(d.get(), text), 0);
    EXPECT_LE(iniContentBytes(d.get()), 3 * text.size() + 512) << text.size() << " bytes";
  }
}

TEST(IniParse, LongLinesAndOddFiles) {
  std::string line = "[S]\nk = " + std::string(10 * 1024 * 1024, 'x') + "\nj=1";
  // The dump is "[S] k=" with 6 characters, the value, and " j=1" with 4, hence the 10 beyond the
  // value's length.
  EXPECT_EQ(parse(line).size(), 10 * 1024 * 1024 + 10u);
  // A million opening brackets without a closing one are a single odd header, and in the next line
  // a million NULs are empty lines. Both give an empty document and no error.
  EXPECT_EQ(parse(std::string(1 << 20, '[')), "");
  EXPECT_EQ(parse(std::string(1 << 20, '\0')), "");
  // The two brackets and " k=v" make the 6 characters beside the section's name.
  EXPECT_EQ(parse("[" + std::string(1 << 20, 'n') + "]\nk=v").size(), (1u << 20) + 6);
}

TEST(IniParse, MemoryShortageIsReportedAtEveryStep) {
  // The text leads through the steps that need memory: the section of entries before any header, a
  // joined run, a section of 40 keys, and at the end a header that returns to the section whose
  // run was joined, so that the text is read a second time.
  std::string text = "a=0\n[S]\nk Line0001=a\nk Line0002=b\n[T]\n";
  for (int i = 0; i < 40; ++i) text += "key" + std::to_string(i) + "=value number " + std::to_string(i) + "\n";
  text += "[s]\nkey3=x\n";
  bool succeeded = false;
  // A larger n lets the read get further before memory runs out, and the loop stops at the first n
  // that lets it finish. The bound of 400 keeps the loop finite; never reaching success fails the
  // test at the end.
  for (long n = 0; n < 400 && !succeeded; ++n) {
    Doc d = newDoc(D | 8);
    iniSimulateMemoryShortage(n);
    const int32_t r = iniParseText(d.get(), text.data(), text.size());
    // The shortage is ended before anything is checked. Otherwise a failed assertion would leave
    // it in force for the tests that follow.
    iniSimulateMemoryShortage(-1);
    ASSERT_TRUE(r == 0 || r == kIniErrNoMemory) << r;
    succeeded = r == 0;
    if (succeeded) {
      // "(null)" for the entry a, then S and T; the header [s] merges into S.
      EXPECT_EQ(d->sections.size(), 3u);
    }
  }
  EXPECT_TRUE(succeeded);
}

// A read that runs short of memory leaves a partly filled document whose
// lookups still find what its lists hold: the first section and the first
// entry of every name. The text starts a continued value in a section whose
// keys are indexed, at each step of memory.
TEST(IniParse, LookupsAgreeWithTheListsAfterAShortRead) {
  std::string text = "[S]\n";
  for (int i = 0; i < 40; ++i) text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
  text += "key3=again\nm Line0001=a\nm Line0002=b\nafter=1\n";
  for (int i = 0; i < 12; ++i) text += "[T" + std::to_string(i) + "]\nt Line0001=x\nt Line0002=y\n";
  int shortReads = 0;
  bool succeeded = false;
  for (long n = 0; n < 600 && !succeeded; ++n) {
    Doc d = newDoc();
    iniSimulateMemoryShortage(n);
    const int32_t r = iniParseText(d.get(), text.data(), text.size());
    iniSimulateMemoryShortage(-1);
    ASSERT_TRUE(r == 0 || r == kIniErrNoMemory) << r;
    succeeded = r == 0;
    if (!succeeded) ++shortReads;
    // The checks run after failed reads and after the final successful one. They go through the
    // lists themselves, so whatever a short read managed to add must also be found by name.
    for (tIniSection* s : d->sections) {
      tIniSection* first = nullptr;
      // The expected section comes from a plain search in list order with iniCompareNames, which
      // does not depend on an index that may have been left half built.
      for (tIniSection* t : d->sections)
        if (!first && iniCompareNames(t->name, s->name, 0) == 0) first = t;
      EXPECT_EQ(iniFindSection(d.get(), s->name), first) << s->name << " after " << n;
      for (tIniEntry* e : s->entries) {
        tIniEntry* firstEntry = nullptr;
        for (tIniEntry* f : s->entries)
          if (!firstEntry && iniCompareNames(f->key, e->key, 0) == 0) firstEntry = f;
        EXPECT_EQ(iniFindKey(s, 0, e->key), firstEntry) << s->name << "/" << e->key << " after " << n;
      }
    }
  }
  EXPECT_TRUE(succeeded);
  // Guards the test itself: if the read succeeded at once, no partly filled document would have
  // been looked at.
  EXPECT_GT(shortReads, 10);
}

// ---------------------------------------------------------------------------
// Writing

namespace {
// Returns what was written even when an error is expected, and the check does not end the test.
// Callers that test a refusal pass its code and ignore the text.
std::string write(tIniDocument* d, int32_t expect = 0) {
  std::string out;
  EXPECT_EQ(iniWriteText(d, &out), expect);
  return out;
}
}  // namespace

TEST(IniWrite, SectionsEntriesQuotesAndSeparators) {
  Doc d = newDoc();
  ASSERT_EQ(load(d.get(), "[S]\nk=v\nq=\"a b\"\n"), 0);
  EXPECT_EQ(write(d.get()), "[S]\r\nk = v\r\nq = \"a b\"\r\n\r\n");
  d->writeFlags &= ~kIniWriteSpacedSep;
  d->writeFlags |= kIniWriteBom;
  EXPECT_EQ(write(d.get()), "\xEF\xBB\xBF[S]\r\nk=v\r\nq=\"a b\"\r\n\r\n");
  // The text replaces what the string held.
  std::string out = "old text";
  ASSERT_EQ(iniWriteText(d.get(), &out), 0);
  EXPECT_EQ(out, write(d.get()));
}

TEST(IniWrite, LongValueSplitIntoNumberedLines) {
  Doc d = newDoc();
  const std::string value(200, 'v');
  // The value does not fit the default width of 80, so it is cut. Each piece costs the key and the
  // 12 characters of " Line0001 = ", a blank, the word with four digits, and the spaced separator.
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", value.c_str(), 0), 1);
  const std::string out = write(d.get());
  // 80 - 1 (key) - 12 = 67 characters of value per line: every line fits the width.
  const std::string expected = "[S]\r\nk Line0001 = " + std::string(67, 'v') + "\r\nk Line0002 = " +
                               std::string(67, 'v') + "\r\nk Line0003 = " + std::string(66, 'v') +
                               "\r\n\r\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(parse(out), "[S] k=" + value);

  // Quoted: two characters less per line.
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", value.c_str(), '"'), 1);
  const std::string quoted = write(d.get());
  EXPECT_NE(quoted.find("k Line0001 = \"" + std::string(65, 'v') + "\"\r\n"), std::string::npos);
  // Three pieces of 65 take 195 of the 200 characters, so the fourth holds 5. The quotes belong to
  // each piece, not to the value as a whole, and reading strips them before joining.
  EXPECT_NE(quoted.find("k Line0004 = \"" + std::string(5, 'v') + "\"\r\n"), std::string::npos);
  EXPECT_EQ(parse(quoted), "[S] k=\"" + value + "\"");
}

TEST(IniWrite, SplitAtSplitCharAndKeepBlanks) {
  Doc d = newDoc();
  d->lineWidth = 30;
  d->splitChar = ',';
  const std::string list = "1111,2222,3333,4444,5555,6666,7777,8888";
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", list.c_str(), 0), 1);
  // The first 17 characters are "1111,2222,3333,44"; cutting behind the last comma gives 15 and
  // moves "44" to the next line. The rest "7777,8888" fits whole and is left alone although it
  // contains a comma.
  const std::string out = write(d.get());
  // 30 - 1 - 12 = 17 per piece; each ends after the last comma inside it.
  EXPECT_EQ(out,
            "[S]\r\nk Line0001 = 1111,2222,3333,\r\nk Line0002 = 4444,5555,6666,\r\n"
            "k Line0003 = 7777,8888\r\n\r\n");
  EXPECT_EQ(parse(out), "[S] k=" + list);

  // a last piece of exactly the width is not cut again
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", "1111,2222,3333,7777,8888,9999,ab", 0), 1);
  EXPECT_EQ(write(d.get()), "[S]\r\nk Line0001 = 1111,2222,3333,\r\nk Line0002 = 7777,8888,9999,ab\r\n\r\n");

  // Unquoted pieces are trimmed on reading: cuts avoid blanks.
  d->splitChar = 0;
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii";
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", words.c_str(), 0), 1);
  EXPECT_EQ(parse(write(d.get())), "[S] k=" + words);
  // ... at the last place in the piece between two other characters
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", "aaaa bbbb cccc d eeee ffff gg", 0), 1);
  EXPECT_EQ(write(d.get()), "[S]\r\nk Line0001 = aaaa bbbb ccc\r\nk Line0002 = c d eeee ffff gg\r\n\r\n");
  ASSERT_EQ(iniSetString(d.get(), "S", "k", words.c_str()), 1);
  // iniSetString stored the value in quotes, and blanks inside quotes survive reading. So here a
  // piece may end with a blank, and the blank can serve as the split character.
  d->splitChar = ' ';
  EXPECT_EQ(parse(write(d.get())), "[S] k=\"" + words + "\"");
}

TEST(IniWrite, KeyTooLongForTheWidth) {
  Doc d = newDoc();
  // The key takes 8 and the numbering with its separator 12, which leaves 20 - 8 - 12 = 0
  // characters for a piece. Splitting cannot help, so writing is refused instead of giving lines
  // that are too wide.
  d->lineWidth = 20;
  ASSERT_EQ(iniSetValue(d.get(), "S", "abcdefgh", "a value too long for the line", 0), 1);
  write(d.get(), kIniErrLineTooNarrow);
  // Finds the same error without producing any text, so a caller can ask before it touches a
  // target.
  EXPECT_EQ(iniCheckLineWidths(d.get()), kIniErrLineTooNarrow);
  d->lineWidth = kIniNoLineLimit;
  EXPECT_EQ(write(d.get()), "[S]\r\nabcdefgh = a value too long for the line\r\n\r\n");
}

TEST(IniWrite, FailingSinkIsAWriteError) {
  Doc d = newDoc();
  // The entries come to more than 108,000 bytes, above the sink's budget of 100,000, so the sink
  // refuses after it has already accepted part of the text.
  for (int i = 0; i < 5000; ++i)
    ASSERT_EQ(iniSetValue(d.get(), "S", ("key" + std::to_string(i)).c_str(), "some value", 0), 1);
  struct Budget {
    size_t left;
  } budget{100000};
  auto sink = [](void* context, const char*, size_t size) {
    Budget* b = static_cast<Budget*>(context);
    // Compared before subtracting, since both are unsigned: the other order would wrap around to a
    // huge budget. The lambda captures nothing and gets its state through the context pointer.
    if (size > b->left) return false;
    b->left -= size;
    return true;
  };
  EXPECT_EQ(iniWriteText(d.get(), sink, &budget), kIniErrWrite);
  budget.left = SIZE_MAX;
  EXPECT_EQ(iniWriteText(d.get(), sink, &budget), 0);

  // a value larger than the writer's buffer goes to the sink on its own
  Doc big = newDoc();
  big->lineWidth = kIniNoLineLimit;
  ASSERT_EQ(iniSetValue(big.get(), "S", "k", std::string(100000, 'v').c_str(), 0), 1);
  // Accepts blocks up to 65536 bytes, so the value of 100,000 bytes is refused when it arrives in
  // one call, and that refusal must also come back as a write error.
  auto small = [](void*, const char*, size_t size) { return size <= 65536; };
  EXPECT_EQ(iniWriteText(big.get(), small, nullptr), kIniErrWrite);
}

TEST(IniWrite, BlankLinesAroundSections) {
  Doc d = newDoc(D | 8);
  ASSERT_EQ(load(d.get(), "n=0\n[A]\na=1\n[B]\nb=2\n"), 0);
  ASSERT_EQ(iniSetValue(d.get(), "New", "x", "1", 0), 1);
  ASSERT_EQ(iniSetValue(d.get(), "Newer", "y", "2", 0), 1);
  EXPECT_EQ(write(d.get()),
            "n = 0\r\n\r\n[A]\r\na = 1\r\n\r\n[B]\r\nb = 2\r\n\r\n[New]\r\nx = 1\r\n\r\n"
            "[Newer]\r\ny = 2\r\n\r\n");
  // With this flag no blank line separates sections that were both read from a text: n, A and B
  // follow one another directly. New was made by the program, so a blank line stands before it,
  // and the sections made by the program keep theirs.
  d->writeFlags |= kIniWriteTightBlanks;
  EXPECT_EQ(write(d.get()),
            "n = 0\r\n[A]\r\na = 1\r\n[B]\r\nb = 2\r\n\r\n[New]\r\nx = 1\r\n\r\n"
            "[Newer]\r\ny = 2\r\n\r\n");
}

TEST(IniWrite, TightBlanksAfterEntriesBeforeAnySection) {
  // the entries read before any header are followed by a blank line when a
  // section made by the program comes after them, as after any section read
  Doc d = newDoc(D | 8);
  ASSERT_EQ(load(d.get(), "n=0\n"), 0);
  ASSERT_EQ(iniSetValue(d.get(), "New", "x", "1", 0), 1);
  d->writeFlags |= kIniWriteTightBlanks;
  EXPECT_EQ(write(d.get()), "n = 0\r\n\r\n[New]\r\nx = 1\r\n\r\n");
}

TEST(IniWrite, NullSections) {
  // The reader's own section of entries before the first header goes first,
  // without a header, as it was read.
  Doc read = newDoc(D | 8);
  ASSERT_EQ(load(read.get(), "top=2\n[A]\na=1\n"), 0);
  std::string out = write(read.get());
  EXPECT_EQ(out, "top = 2\r\n\r\n[A]\r\na = 1\r\n\r\n");
  EXPECT_EQ(parse(out, D | 8), "[(null)] top=2 [A] a=1");
  // Emptied, it keeps its header: an empty headerless section would vanish.
  ASSERT_EQ(iniDeleteKey(read.get(), "(null)", "top"), 1);
  EXPECT_EQ(parse(write(read.get()), D | 8), "[(null)] [A] a=1");

  // A "(null)" of the program's or of a header keeps its header and its place,
  // under either rule.
  for (const uint32_t flags : {D, D | 8}) {
    Doc made = newDoc(flags);
    ASSERT_EQ(iniSetValue(made.get(), "A", "a", "1", 0), 1);
    ASSERT_EQ(iniSetValue(made.get(), "(null)", "top", "2", 0), 1);
    out = write(made.get());
    EXPECT_EQ(out, "[A]\r\na = 1\r\n\r\n[(null)]\r\ntop = 2\r\n\r\n") << flags;
    EXPECT_EQ(parse(out, flags), "[A] a=1 [(null)] top=2") << flags;
    Doc header = newDoc(flags);
    // Here the section comes from a header in the text. It must be written exactly like the one
    // made by the program, so the name alone does not decide whether the header is left out.
    ASSERT_EQ(load(header.get(), "[A]\na=1\n[(null)]\ntop=2\n"), 0);
    EXPECT_EQ(write(header.get()), out) << flags;
  }
}

// Values that read back as something else when written bare are quoted: as a
// whole, or the one piece of a split value that needs it.
TEST(IniWrite, EveryValueReadsBackAsItWas) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t width;
    uint32_t splitChar;
    std::string value;
    uint32_t quote;
    std::string expected;  // the document read back
    std::string written;   // the entry's lines
  };
  const std::string blanks = "a" + std::string(40, ' ') + "b";
  const std::string n = "\r\n";
  // In "a piece in quotes" a piece has 20 - 1 - 12 = 7 characters. The second would be "hijkl"
  // with its own quotes, which the reader would strip. It is therefore put in quotes, which cost
  // two characters, so it holds only the opening quote and hijk, and "l" moves to the third line.
  // The neighbouring pieces stay bare.
  const Case cases[] = {
      {"quotes at both ends, unquoted", D, kIniNoLineLimit, 0, "\"x\"", 0, "[S] k=\"\"x\"\"",
       "k = \"\"x\"\"" + n},
      {"two quotes", D, kIniNoLineLimit, 0, "\"\"", 0, "[S] k=\"\"\"\"", "k = \"\"\"\"" + n},
      {"a piece in quotes", D, 20, 0, "abcdefg\"hijkl\"mnop", 0, "[S] k=abcdefg\"hijkl\"mnop",
       "k Line0001 = abcdefg" + n + "k Line0002 = \"\"hijk\"" + n + "k Line0003 = l\"mnop" + n},
      {"single quotes at both ends", D | 4, kIniNoLineLimit, 0, "'x'", 0, "[S] k=\"'x'\"",
       "k = \"'x'\"" + n},
      {"a double quote at one end", D, kIniNoLineLimit, 0, "x\"", 0, "[S] k=x\"", "k = x\"" + n},
      {"a single quote at one end", D | 4, kIniNoLineLimit, 0, "x'", 0, "[S] k=x'", "k = x'" + n},
      {"only single quotes stripped", 1 | 4, kIniNoLineLimit, 0, "'x'", 0, "[S] k='\'x\''",
       "k = ''x''" + n},
      {"a run of blanks wider than a piece", D, 20, 0, blanks, 0, "[S] k=\"" + blanks + "\"", ""},
      {"blanks cut between words, bare", D, 20, 0, "aaaa bbbb cccc dddd", 0,
       "[S] k=aaaa bbbb cccc dddd",
       "k Line0001 = aaaa bb" + n + "k Line0002 = bb ccc" + n + "k Line0003 = c dddd" + n},
      {"no split character in a piece", D, 20, ',', "a,bcdefghijklmnopq", 0, "[S] k=a,bcdefghijklmnopq",
       "k Line0001 = a," + n + "k Line0002 = bcdefgh" + n + "k Line0003 = ijklmno" + n +
           "k Line0004 = pq" + n},
      {"a line of exactly the width", D, 20, 0, std::string(16, 'v'), 0, "[S] k=" + std::string(16, 'v'),
       "k = " + std::string(16, 'v') + n},
      {"empty, dropped bare", D, kIniNoLineLimit, 0, "", 0, "[S] k=\"\"", "k = \"\"" + n},
      {"empty, kept bare", D | 1, kIniNoLineLimit, 0, "", 0, "[S] k=", "k = " + n},
      {"a quote the reader keeps", D, kIniNoLineLimit, 0, "x", '\'', "[S] k=x", "k = x" + n},
      {"outer blanks in a quote the reader keeps", D, kIniNoLineLimit, 0, " x ", '\'',
       "[S] k=\" x \"", "k = \" x \"" + n},
  };
  for (const Case& c : cases) {
    Doc d = newDoc(c.flags);
    d->lineWidth = c.width;
    d->splitChar = c.splitChar;
    ASSERT_EQ(iniSetValue(d.get(), "S", "k", c.value.c_str(), c.quote), 1) << c.what;
    const std::string out = write(d.get());
    // An empty string in the table means that the exact lines are not compared for that row; the
    // reading back below is still checked.
    if (!c.written.empty()) {
      EXPECT_EQ(out, "[S]" + n + c.written + n) << c.what;
    }
    Doc back = newDoc(c.flags);
    ASSERT_EQ(iniParseText(back.get(), out.data(), out.size()), 0) << c.what;
    EXPECT_EQ(dump(back.get()), c.expected) << c.what << "\n" << out;
    ASSERT_EQ(back->sections.size(), 1u) << c.what;
    ASSERT_EQ(back->sections[0]->entries.size(), 1u) << c.what;
    // The dump shows the quotes too, and these may differ from what was set. This comparison
    // concerns the value alone, which must return byte for byte.
    EXPECT_EQ(std::string(back->sections[0]->entries[0]->value), c.value) << c.what;
    if (c.width != kIniNoLineLimit) {
      // Steps from line to line; the written text ends with a CR LF, so the search finds one for
      // each line. The width counts the characters before the line end, so "k = " with 16
      // characters is allowed at width 20.
      for (size_t at = 0, next; at < out.size(); at = next + 2) {
        next = out.find("\r\n", at);
        EXPECT_LE(next - at, c.width) << c.what << ": " << out.substr(at, next - at);
      }
    }
  }
}

TEST(IniWrite, TextRoundTripKeepsTheDocument) {
  const std::string text =
      "[Chassis]\nModel = \"PXIe-1095\"\nSlots = 18\nNote = \"tab\\there\"\n[Slot 1]\n"
      "Type=Controller\nMap Line0001 = \"0,1,2,\"\nMap Line0002 = \"3,4\"\n[Empty]\n";
  Doc a = newDoc();
  ASSERT_EQ(iniParseText(a.get(), text.data(), text.size()), 0);
  ASSERT_EQ(iniSetString(a.get(), "Slot 1", "Label", std::string(300, 'L').c_str()), 1);
  const std::string out = write(a.get());
  Doc b = newDoc();
  ASSERT_EQ(iniParseText(b.get(), out.data(), out.size()), 0);
  EXPECT_EQ(dump(a.get()), dump(b.get()));
  // Writing is stable: the document read back, whose long label arrived as numbered pieces and was
  // joined, gives the same bytes again. A difference here would mean that a file changes with each
  // save.
  EXPECT_EQ(write(b.get()), out);
}

// A long value is written as pieces "key LineNNNN". Where another key of its
// section equals one of those pieces' keys under the document's rule (in other
// letters, or read from a file in that very form), a reader would merge the
// two lines: such a value is written on one line instead, so that a save and
// a reopen give the document again, at every save.
TEST(IniWrite, PiecesThatWouldMeetAKeyAreNotWritten) {
  struct Case {
    const char* what;
    uint32_t cs;
    const char* text;  // read first, then "k" gets a long value
    const char* key;   // set after it, when not null
  };
  const Case cases[] = {
      {"set in other letters, after", 0, "[S]\nk=short\n", "k LIne0002"},
      {"set in other letters, before", 0, "[S]\nk LIne0002=x\nk=short\n", nullptr},
      {"other letters, the first piece", 0, "[S]\nk=short\nK LINE0001=x\n", nullptr},
      {"read in the piece's own form", 0, "[S]\nk=short\nk Line0003=x\n", nullptr},
      {"read in that form, exact case", 1, "[S]\nk=short\nk Line0002=x\n", nullptr},
      {"exact case keeps other letters apart", 1, "[S]\nk=short\nk LIne0002=x\n", nullptr},
      {"among other keys of that form", 0,
       "[S]\na LINE0001=1\nb Line0009=2\nk=short\nj line0003=3\nk line0003=x\nz Line0001=4\n", nullptr},
  };
  const std::string value(100, 'v');
  for (const Case& c : cases) {
    Doc d = newDoc(D, 1, c.cs);
    d->lineWidth = 40;
    ASSERT_EQ(load(d.get(), c.text), 0) << c.what;
    ASSERT_EQ(iniSetValue(d.get(), "S", "k", value.c_str(), 0), 1) << c.what;
    if (c.key) {
      ASSERT_EQ(iniSetValue(d.get(), "S", c.key, "x", 0), 1) << c.what;
    }
    const std::string before = dump(d.get());
    std::string out = write(d.get());
    for (int save = 0; save < 3; ++save) {
      Doc back = newDoc(D, 1, c.cs);
      back->lineWidth = 40;
      ASSERT_EQ(load(back.get(), out), 0) << c.what;
      EXPECT_EQ(dump(back.get()), before) << c.what << ", save " << save << "\n" << out;
      const std::string again = write(back.get());
      EXPECT_EQ(again, out) << c.what << ", save " << save;
      out = again;
    }
  }
  // Without such a key, long values are split as always: also beside keys of
  // that form that no piece of theirs meets.
  for (const char* text : {"[S]\nk LIne=x\n", "[S]\nk LIne0009=x\nj Line0002=y\nK LINE=z\nk Line=w\n"}) {
    Doc plain = newDoc(D, 1, 0);
    plain->lineWidth = 40;
    ASSERT_EQ(load(plain.get(), text), 0);
    ASSERT_EQ(iniSetValue(plain.get(), "S", "k", value.c_str(), 0), 1);
    EXPECT_NE(write(plain.get()).find("k Line0004 = "), std::string::npos) << text;
  }
}

// ---------------------------------------------------------------------------
// Document changes, lookups, escapes, numbers

TEST(IniDocument, InitialSettings) {
  Doc d(iniCreate());
  EXPECT_EQ(d->mergeDuplicates, 1u);
  EXPECT_EQ(d->caseSensitive, 0u);
  EXPECT_EQ(d->lineWidth, 80u);
  EXPECT_EQ(d->splitChar, 0u);
  EXPECT_EQ(d->writeFlags, 14u);
  EXPECT_EQ(d->parseFlags, 2u);
  EXPECT_EQ(d->lastWriteTime, 0u);
  EXPECT_EQ(d->savedPath[0], 0);
  EXPECT_EQ(std::memcmp(d->sections.tag, "TSIL", 4), 0);
  EXPECT_GE(d->scratch.capacity, 256u);
  EXPECT_EQ(d->currentSection, nullptr);
}

TEST(IniDocument, SetValueMakesSectionsAndMerges) {
  Doc d = newDoc();
  EXPECT_EQ(iniSetValue(d.get(), "", "k", "v", 0), kIniErrEmptyName);
  EXPECT_EQ(iniSetValue(d.get(), "S", "", "v", 0), kIniErrEmptyName);
  EXPECT_EQ(iniSetValue(d.get(), "  ", "k", "v", 0), kIniErrEmptyName);
  EXPECT_EQ(iniSetValue(d.get(), nullptr, "k", "v", 0), kIniErrEmptyName);
  // What the file could not give back: refused before anything changes.
  for (const char* bad : {"a\nb", "a\rb"}) {
    EXPECT_EQ(iniSetValue(d.get(), bad, "k", "v", 0), kIniErrEmptyName);
    EXPECT_EQ(iniSetValue(d.get(), "S", bad, "v", 0), kIniErrEmptyName);
    EXPECT_EQ(iniSetValue(d.get(), "S", "k", bad, '"'), kIniErrEmptyName);
  }
  // Each of these would read back as something else: the header "a]b" ends at the first bracket,
  // the key "a=b" splits at the first =, " ;k" becomes a comment once trimmed, and "[k" starts a
  // header.
  EXPECT_EQ(iniSetValue(d.get(), "a]b", "k", "v", 0), kIniErrEmptyName);
  EXPECT_EQ(iniSetValue(d.get(), "S", "a=b", "v", 0), kIniErrEmptyName);
  EXPECT_EQ(iniSetValue(d.get(), "S", " ;k", "v", 0), kIniErrEmptyName);
  EXPECT_EQ(iniSetValue(d.get(), "S", "[k", "v", 0), kIniErrEmptyName);
  EXPECT_EQ(d->sections.size(), 0u);
  // Escaped by iniSetString, the same text is fine.
  EXPECT_EQ(iniSetString(d.get(), "T", "k", "a\r\nb"), 1);
  EXPECT_EQ(iniDeleteSection(d.get(), "T"), 1);

  // The names are trimmed and the first spelling stays, so the next two calls find the same
  // section and key in other letters. Outer blanks of a value are dropped when it has no quote and
  // kept when it has one.
  EXPECT_EQ(iniSetValue(d.get(), "  Sec ", " key ", "  v  ", 0), 1);
  EXPECT_EQ(iniSetValue(d.get(), "sec", "KEY", " w ", 0), 1);
  EXPECT_EQ(iniSetValue(d.get(), "sec", "other", " q ", '"'), 1);
  EXPECT_EQ(dump(d.get()), "[Sec] key=w other=\" q \"");
  // -1 marks a section that no header line of a text produced.
  EXPECT_EQ(d->sections[0]->headerLine, -1);
  EXPECT_EQ(d->currentSection, d->sections[0]);

  // Merging off concerns the key here: the call adds a second "key" to the section in use and does
  // not touch the first.
  d->mergeDuplicates = 0;
  EXPECT_EQ(iniSetValue(d.get(), "Sec", "key", "x", 0), 1);
  EXPECT_EQ(dump(d.get()), "[Sec] key=w other=\" q \" key=x");
}

// A key of the form "base LineNNNN" is read as a piece of the value of
// "base" (and joined with the pieces beside it), so the file could not give
// it back: it is refused as "=" is. Keys that only look alike are kept, and
// are read back as themselves.
TEST(IniDocument, SetValueRefusesKeysReadAsPiecesOfAValue) {
  Doc d = newDoc();
  for (const char* key : {"x Line0001", "x Line1", " x Line0002 ", "x  Line0", "a b Line2147483647"}) {
    EXPECT_EQ(iniSetValue(d.get(), "S", key, "v", 0), kIniErrEmptyName) << key;
    EXPECT_EQ(iniSetString(d.get(), "S", key, "v"), kIniErrEmptyName) << key;
  }
  EXPECT_EQ(d->sections.size(), 0u);
  for (const char* key : {"x Line", "x line0001", "x Line0001a", "xLine0001", "x Line2147483648", "Line0001"})
    EXPECT_EQ(iniSetValue(d.get(), "S", key, "v", 0), 1) << key;
  std::string text;
  ASSERT_EQ(iniWriteText(d.get(), &text), 0);
  Doc back = newDoc();
  ASSERT_EQ(load(back.get(), text), 0);
  EXPECT_EQ(dump(back.get()), dump(d.get()));
}

// Names are refused before anything is allocated: a refusal is told as such
// also when no memory is left.
TEST(IniDocument, RefusedNamesAreToldAsSuchWhenMemoryIsShort) {
  Doc d = newDoc();
  iniSimulateMemoryShortage(0);
  EXPECT_EQ(iniSetString(d.get(), "S", "a=b", "text"), kIniErrEmptyName);
  EXPECT_EQ(iniSetString(d.get(), " ", "k", "text"), kIniErrEmptyName);
  EXPECT_EQ(iniSetString(d.get(), "a]b", "k", "text"), kIniErrEmptyName);
  EXPECT_EQ(iniSetString(d.get(), "S", "k Line0001", "text"), kIniErrEmptyName);
  EXPECT_EQ(iniSetValue(d.get(), "S", ";k", "text", '"'), kIniErrEmptyName);
  EXPECT_EQ(iniSetString(d.get(), "S", "k", "text"), kIniErrNoMemory);
  iniSimulateMemoryShortage(-1);
  EXPECT_EQ(d->sections.size(), 0u);
}

TEST(IniDocument, ValuesShrinkAndGrowInReadAndMadeEntries) {
  // A value is changed where it is while it does not grow; a longer one moves
  // to a block of its own. Either way the key and its neighbours stay whole.
  Doc d = newDoc();
  const std::string text = "[R]\na = 0123456789\nb = next\n";
  ASSERT_EQ(iniParseText(d.get(), text.data(), text.size()), 0);
  ASSERT_EQ(iniSetValue(d.get(), "M", "a", "0123456789", 0), 1);
  // The steps shrink the value, empty it, bring it back to its first length, exceed that, and then
  // go short and long again. In R the value was read with the entry b behind it, so a write past
  // the old length would show in b; M covers an entry made by a call.
  const std::string steps[] = {"0123", "", "0123456789", "0123456789abcdefghij", "x", std::string(300, 'y'),
                               "z"};
  for (const char* section : {"R", "M"}) {
    tIniSection* s = iniFindSection(d.get(), section);
    ASSERT_NE(s, nullptr);
    for (const std::string& value : steps) {
      ASSERT_EQ(iniSetValue(d.get(), section, "a", value.c_str(), '"'), 1);
      tIniEntry* e = iniFindKey(s, 0, "a");
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(e->key, "a");
      EXPECT_EQ(std::string(e->value), value) << section;
      EXPECT_EQ(std::strlen(e->value), value.size());
    }
  }
  EXPECT_EQ(dump(d.get()), "[R] a=\"z\" b=next [M] a=\"z\"");
}

TEST(IniDocument, SetValueOutOfMemoryDiscardsTheNewSection) {
  Doc d = newDoc();
  ASSERT_EQ(iniSetValue(d.get(), "A", "k", "v", 0), 1);
  // Each n stops the call at a different request for memory, until it succeeds or the loop ends. A
  // new section must not stay behind without its entry.
  for (long n = 0; n < 3; ++n) {
    iniSimulateMemoryShortage(n);
    const int32_t r = iniSetValue(d.get(), "B", "k", "v", 0);
    iniSimulateMemoryShortage(-1);
    if (r == 1) break;
    EXPECT_EQ(r, kIniErrNoMemory);
    // The new section is discarded, so the document must not go on pointing to it as the current
    // one.
    EXPECT_EQ(d->currentSection, nullptr);
    EXPECT_EQ(dump(d.get()), "[A] k=v");
  }
  // The longer value needs new memory. When that fails the old value must still be there, so the
  // new text may not replace it before the memory is had.
  iniSimulateMemoryShortage(0);
  EXPECT_EQ(iniSetValue(d.get(), "A", "k", std::string(100, 'x').c_str(), 0), kIniErrNoMemory);
  iniSimulateMemoryShortage(-1);
  EXPECT_EQ(dump(d.get()), "[A] k=v");
  iniSimulateMemoryShortage(0);
  EXPECT_EQ(iniCreate(), nullptr);
  iniSimulateMemoryShortage(-1);
  EXPECT_NE(Doc(iniCreate()), nullptr);  // memory is back
}

TEST(IniDocument, LookupsIgnoreCaseAndOuterBlanks) {
  Doc d = newDoc();
  ASSERT_EQ(load(d.get(), "[First]\nKey=1\n[Second]\nb=2\n"), 0);
  tIniSection* first = iniFindSection(d.get(), "  first\t");
  ASSERT_NE(first, nullptr);
  // Finding a section also makes it the current one; this side effect matters to lookups of
  // repeated names.
  EXPECT_EQ(d->currentSection, first);
  EXPECT_NE(iniFindKey(first, 0, " KEY "), nullptr);
  EXPECT_EQ(iniFindKey(first, 1, "KEY"), nullptr);
  // A name must match in full: neither a beginning of the stored name nor a longer name that
  // starts with it counts.
  EXPECT_EQ(iniFindSection(d.get(), "Firs"), nullptr);
  EXPECT_EQ(iniFindSection(d.get(), "First2"), nullptr);
  EXPECT_EQ(iniHasKey(d.get(), "SECOND", "B"), 1);
  EXPECT_EQ(iniHasKey(d.get(), "SECOND", "C"), 0);
  EXPECT_EQ(iniHasKey(d.get(), "Third", "B"), 0);
  d->caseSensitive = 1;
  EXPECT_EQ(iniFindSection(d.get(), "second"), nullptr);
  EXPECT_NE(iniFindSection(d.get(), "Second"), nullptr);
}

TEST(IniDocument, DeleteSectionsAndKeys) {
  Doc d = newDoc();
  ASSERT_EQ(load(d.get(), "[A]\na=1\nb=2\n[B]\nc=3\n"), 0);
  // This lookup makes B the current section, so that its deletion below has to clear the pointer;
  // without it the check for null would prove nothing.
  ASSERT_NE(iniFindSection(d.get(), "B"), nullptr);
  EXPECT_EQ(iniDeleteKey(d.get(), "a", "A"), 1);
  EXPECT_EQ(iniDeleteKey(d.get(), "a", "A"), 0);
  EXPECT_EQ(iniDeleteKey(d.get(), "x", "b"), 0);
  EXPECT_EQ(iniDeleteSection(d.get(), "b"), 1);
  EXPECT_EQ(d->currentSection, nullptr);
  EXPECT_EQ(iniDeleteSection(d.get(), "b"), 0);
  EXPECT_EQ(dump(d.get()), "[A] b=2");
}

TEST(IniDocument, RenameSection) {
  Doc d = newDoc();
  ASSERT_EQ(iniSetValue(d.get(), "Ab", "k", "v", 0), 1);
  tIniSection* s = iniFindSection(d.get(), "Ab");
  // The section is the same object before and after, with its entries, whether the new name is
  // shorter or longer than the old one.
  EXPECT_EQ(iniRenameSection(d.get(), s, "  X "), 1);
  EXPECT_EQ(iniFindSection(d.get(), "x"), s);
  EXPECT_EQ(iniRenameSection(d.get(), s, "A much longer name"), 1);
  EXPECT_EQ(dump(d.get()), "[A much longer name] k=v");
}

struct EscapeCase {
  std::string text;
  const char* stored;
};

TEST(IniDocument, StringEscapesRoundTrip) {
  // Control characters without a short form are stored as \x and two lower-case hex digits. Bytes
  // of UTF-8 letters are left as they are, and outer blanks need no escape because the value is
  // stored in quotes.
  const EscapeCase cases[] = {
      {"plain", "plain"},
      {"tab\there", "tab\\there"},
      {"two\nlines", "two\\nlines"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\dir", "C:\\\\dir"},
      {S("\x01\x1f\x7f"), "\\x01\\x1f\\x7f"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"  outer blanks  ", "  outer blanks  "},
      {"", ""},
  };
  for (const EscapeCase& c : cases) {
    Doc d = newDoc();
    ASSERT_EQ(iniSetString(d.get(), "S", "k", c.text.c_str()), 1);
    tIniEntry* e = iniFindKey(iniFindSection(d.get(), "S"), 0, "k");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->value, c.stored);
    EXPECT_EQ(e->quote, uint32_t('"'));
    const char* out = nullptr;
    EXPECT_EQ(iniGetString(d.get(), "S", "k", &out), 1);
    EXPECT_EQ(std::string(out), c.text);
    // Through the file text as well.
    std::string text;
    ASSERT_EQ(iniWriteText(d.get(), &text), 0);
    Doc back = newDoc();
    ASSERT_EQ(iniParseText(back.get(), text.data(), text.size()), 0);
    EXPECT_EQ(iniGetString(back.get(), "S", "k", &out), 1);
    EXPECT_EQ(std::string(out), c.text) << text;
  }
}

TEST(IniDocument, ReadingEscapes) {
  const struct {
    const char* stored;
    const char* read;
  } cases[] = {
      {"a\\qb", "aqb"},        {"\\x41\\x4a", "AJ"}, {"\\x4", "x4"},      {"\\xZZ", "xZZ"},
      {"end\\", "end"},        {"\\\\n", "\\n"},    {"\\\"", "\""},       {"x\\tx", "x\tx"},
  };
  // A backslash before an unknown letter is dropped and the letter kept. \x counts only with two
  // hex digits behind it, otherwise the x is text. In the stored \\n the first backslash escapes
  // the second, so the result is a backslash and an n, not a line feed.
  Doc d = newDoc();
  for (const auto& c : cases) {
    ASSERT_EQ(iniSetValue(d.get(), "S", "k", c.stored, '"'), 1);
    const char* out = nullptr;
    ASSERT_EQ(iniGetString(d.get(), "S", "k", &out), 1);
    EXPECT_STREQ(out, c.read) << c.stored;
  }
  // Starts as a pointer that is not null, so the check below proves that a failed lookup sets it
  // to null. It is never followed.
  const char* out = reinterpret_cast<const char*>(1);
  EXPECT_EQ(iniGetString(d.get(), "S", "missing", &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(iniGetString(d.get(), "T", "k", &out), 0);
  // A value longer than the scratch buffer grows it.
  const std::string big(5000, 'b');
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", big.c_str(), 0), 1);
  ASSERT_EQ(iniGetString(d.get(), "S", "k", &out), 1);
  EXPECT_EQ(out, big);
}

TEST(IniDocument, Numbers) {
  const struct {
    const char* text;
    int32_t intCode;
    int32_t intValue;
    int32_t uintCode;
    uint32_t uintValue;
  } cases[] = {
      {" 42 ", 1, 42, 1, 42},
      {"+42", 1, 42, 1, 42},
      {"-0", 1, 0, kIniErrNotUInt32, 0},
      {"-1", 1, -1, kIniErrNotUInt32, 0},
      {"2147483647", 1, 2147483647, 1, 2147483647u},
      {"2147483648", kIniErrNotInt32, 0, 1, 2147483648u},
      {"-2147483648", 1, INT32_MIN, kIniErrNotUInt32, 0},
      {"-2147483649", kIniErrNotInt32, 0, kIniErrNotUInt32, 0},
      {"4294967295", kIniErrNotInt32, 0, 1, 4294967295u},
      {"4294967296", kIniErrNotInt32, 0, kIniErrNotUInt32, 0},
      {"99999999999999999999", kIniErrNotInt32, 0, kIniErrNotUInt32, 0},
      {"4 2", kIniErrNotInt32, 0, kIniErrNotUInt32, 0},
      {"42x", kIniErrNotInt32, 0, kIniErrNotUInt32, 0},
      {"0x10", kIniErrNotInt32, 0, kIniErrNotUInt32, 0},
      {"+", kIniErrNotInt32, 0, kIniErrNotUInt32, 0},
      {"--1", kIniErrNotInt32, 0, kIniErrNotUInt32, 0},
      {"\t7\t", 1, 7, 1, 7},
  };
  Doc d = newDoc();
  // Signs and decimal digits are accepted and outer blanks ignored. Unsigned reading refuses a
  // minus even before 0. The number with twenty nines exceeds 64 bits as well, so the conversion
  // must notice an overflow and not return what is left of it.
  for (const auto& c : cases) {
    ASSERT_EQ(iniSetValue(d.get(), "S", "k", c.text, '"'), 1);
    int32_t i = 12345;
    uint32_t u = 12345;
    EXPECT_EQ(iniGetInt(d.get(), "S", "k", &i), c.intCode) << c.text;
    if (c.intCode == 1) {
      EXPECT_EQ(i, c.intValue) << c.text;
    }
    EXPECT_EQ(iniGetUInt(d.get(), "S", "k", &u), c.uintCode) << c.text;
    if (c.uintCode == 1) {
      EXPECT_EQ(u, c.uintValue) << c.text;
    }
  }
  int32_t i = 0;
  uint32_t u = 0;
  // A blank value counts as absent and gives 0, as a missing key or section does, while text that
  // is not a number gives an error code.
  ASSERT_EQ(iniSetValue(d.get(), "S", "blank", "   ", '"'), 1);
  EXPECT_EQ(iniGetInt(d.get(), "S", "blank", &i), 0);
  EXPECT_EQ(iniGetUInt(d.get(), "S", "blank", &u), 0);
  EXPECT_EQ(iniGetInt(d.get(), "S", "none", &i), 0);
  EXPECT_EQ(iniGetUInt(d.get(), "T", "k", &u), 0);
}

// ---------------------------------------------------------------------------
// Lookups of large documents (hash indexes) against a search in order

namespace {

// The lookup rule written out plainly: byte for byte, or upper-cased with the
// outer white space of the name looked up ignored (stored names are trimmed).
bool sameAsLookedUp(const char* stored, const char* query, uint32_t cs) {
  if (cs) return std::strcmp(stored, query) == 0;
  std::string q = query;
  const size_t from = q.find_first_not_of(" \t\r\n\v\f");
  q = from == std::string::npos ? "" : q.substr(from, q.find_last_not_of(" \t\r\n\v\f") - from + 1);
  if (std::strlen(stored) != q.size()) return false;
  // The lengths were found equal above, so both strings can be indexed. The casts are needed
  // because toupper is undefined for negative char values other than EOF, which letters beyond
  // ASCII can have.
  for (size_t i = 0; i < q.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(stored[i])) != std::toupper(static_cast<unsigned char>(q[i])))
      return false;
  return true;
}

// The current section comes before the list: when repeated names are kept apart, a later one in
// use is found instead of the first. This only reads the pointer, while iniFindSection changes it,
// so the expected result must be worked out before the real lookup.
tIniSection* sectionInOrder(tIniDocument* d, const char* name) {
  if (d->currentSection && sameAsLookedUp(d->currentSection->name, name, d->caseSensitive))
    return d->currentSection;
  for (tIniSection* s : d->sections)
    if (sameAsLookedUp(s->name, name, d->caseSensitive)) return s;
  return nullptr;
}

tIniEntry* keyInOrder(tIniSection* s, uint32_t cs, const char* key) {
  for (tIniEntry* e : s->entries)
    if (sameAsLookedUp(e->key, key, cs)) return e;
  return nullptr;
}

// A name of the pool in some spelling: another letter case and outer blanks
// when letter case is ignored.
std::string spelling(std::mt19937& random, const char* stem, uint32_t pool, uint32_t cs) {
  // The number is drawn from a pool that may be larger than the set of names in use, so some
  // lookups miss. The first letter is changed before the blanks are added, while name[0] is still
  // that letter.
  std::string name = stem + std::to_string(random() % pool);
  if (!cs && random() % 3 == 0) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  if (!cs && random() % 4 == 0) name = " " + name + "\t";
  return name;
}

// 40 sections "<section>0".. of 40 keys "<key>0".., valued section * 100 + key.
std::string grid(const char* section, const char* key) {
  std::string text;
  for (int s = 0; s < 40; ++s) {
    text += "[" + std::string(section) + std::to_string(s) + "]\n";
    for (int k = 0; k < 40; ++k) text += key + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\n";
  }
  return text;
}

}  // namespace

TEST(IniIndex, LookupsAgreeWithASearchInOrderThroughEveryChange) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    // Half of the rounds with every name of one hash (the index's tree).
    std::unique_ptr<tSameHash> seam(seed > 4 ? new tSameHash : nullptr);
    std::mt19937 random(seed);
    // Read from a text first: repeated sections and keys, kept apart or merged.
    std::string text;
    for (int s = 0; s < 30; ++s) {
      text += "[Sec" + std::to_string(random() % 20) + "]\n";
      for (int k = 0; k < 50; ++k) text += "Key" + std::to_string(random() % 70) + "=" + std::to_string(k) + "\n";
    }
    Doc d = newDoc(D, seed % 2, seed / 3);
    ASSERT_EQ(load(d.get(), text), 0);
    for (int step = 0; step < 3000; ++step) {
      const uint32_t cs = d->caseSensitive;
      const std::string section = spelling(random, "Sec", 24, cs);
      const std::string key = spelling(random, "Key", 80, cs);
      switch (random() % 16) {
        case 0: iniDeleteSection(d.get(), section.c_str()); break;
        case 1: case 2: iniDeleteKey(d.get(), section.c_str(), key.c_str()); break;
        case 3:
          if (d->sections.size() > 0)
            iniRenameSection(d.get(), d->sections[random() % d->sections.size()], section.c_str());
          break;
        case 4: d->mergeDuplicates = !d->mergeDuplicates; break;
        case 5: if (random() % 8 == 0) d->caseSensitive = !d->caseSensitive; break;
        default: ASSERT_EQ(iniSetValue(d.get(), section.c_str(), key.c_str(), "v", 0), 1); break;
      }
      const std::string asked = spelling(random, "Sec", 24, d->caseSensitive);
      tIniSection* expected = sectionInOrder(d.get(), asked.c_str());
      ASSERT_EQ(iniFindSection(d.get(), asked.c_str()), expected) << "seed " << seed << " step " << step << " " << asked;
      if (!expected) continue;
      for (uint32_t keyRule : {0u, 1u}) {
        const std::string k = spelling(random, "Key", 80, keyRule);
        ASSERT_EQ(iniFindKey(expected, keyRule, k.c_str()), keyInOrder(expected, keyRule, k.c_str()))
            << "seed " << seed << " step " << step << " " << asked << "/" << k;
      }
    }
  }
}

TEST(IniIndex, RepeatsKeptApartAreFoundFirstAndTheNextAfterARemoval) {
  std::string text;
  for (int s = 0; s < 20; ++s) text += "[S" + std::to_string(s) + "]\nk=" + std::to_string(s) + "\n";
  text += "[S5]\nk=second\n[Big]\n";
  for (int k = 0; k < 100; ++k) text += "Key" + std::to_string(k) + "=a\n";
  text += "Key7=b\n";
  Doc d = newDoc(D, 0);
  ASSERT_EQ(load(d.get(), text), 0);
  ASSERT_EQ(d->sections.size(), 22u);
  const char* value = nullptr;
  EXPECT_EQ(iniGetString(d.get(), "s5", "K", &value), 1);
  EXPECT_STREQ(value, "5");
  tIniSection* big = iniFindSection(d.get(), "BIG");
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(big->entries.size(), 101u);
  EXPECT_EQ(iniFindKey(big, 0, "key7"), big->entries[7]);

  // Removes the first of the two entries. The index must then lead to the repeat behind it and not
  // report the name as gone.
  EXPECT_EQ(iniDeleteKey(d.get(), "Big", "KEY7"), 1);
  EXPECT_STREQ(iniFindKey(big, 0, "key7")->value, "b");
  EXPECT_EQ(iniDeleteSection(d.get(), "S5"), 1);
  EXPECT_EQ(iniGetString(d.get(), "S5", "k", &value), 1);
  EXPECT_STREQ(value, "second");

  // Renamed: found by its new name only; a later section of the old name is.
  tIniSection* s3 = iniFindSection(d.get(), "S3");
  ASSERT_EQ(iniSetValue(d.get(), "S3", "k", "later", 0), 1);  // merging off: a repeated key
  ASSERT_EQ(iniRenameSection(d.get(), s3, "Renamed"), 1);
  EXPECT_EQ(iniFindSection(d.get(), "renamed"), s3);
  EXPECT_EQ(iniFindSection(d.get(), "S3"), nullptr);
  ASSERT_EQ(iniSetValue(d.get(), "S3", "k", "new", 0), 1);
  EXPECT_EQ(iniFindSection(d.get(), "S3"), d->sections[d->sections.size() - 1]);
  // The rename kept both entries named k, and the lookup gives the first, "3", not the "later"
  // added behind it.
  EXPECT_EQ(iniGetString(d.get(), "Renamed", "k", &value), 1);
  EXPECT_STREQ(value, "3");
}

TEST(IniIndex, CaseRulesOfLargeDocuments) {
  std::string text = grid("Section", "Key");
  // Repeats merged by the rule of each mode.
  text += "[Section17]\nKey33=again\nKEY33=upper\n[section17]\nkey33=lower\n";
  // Without regard to case the three added lines all change the same entry, 1733 in turn to again,
  // upper and lower, and no section is added.
  Doc ignoring = newDoc();
  ASSERT_EQ(load(ignoring.get(), text), 0);
  EXPECT_EQ(ignoring->sections.size(), 40u);
  // With exact case Key33 and KEY33 are two entries of Section17, and section17 is a section of
  // its own, the 41st.
  Doc exact = newDoc(D, 1, 1);
  ASSERT_EQ(load(exact.get(), text), 0);
  EXPECT_EQ(exact->sections.size(), 41u);

  struct tLookup {
    tIniDocument* document;
    const char* section;
    const char* key;
    const char* value;  // null: not found
  };
  auto check = [](const tLookup& l) {
    const char* value = nullptr;
    EXPECT_EQ(iniGetString(l.document, l.section, l.key, &value), l.value ? 1 : 0) << l.section << "/" << l.key;
    if (l.value && value) {
      EXPECT_STREQ(value, l.value) << l.section << "/" << l.key;
    }
  };
  const tLookup lookups[] = {
      {ignoring.get(), "Section17", "Key33", "lower"},
      {ignoring.get(), "  SECTION16 ", "\tkey33 ", "1633"},
      {ignoring.get(), "Section1 7", "Key33", nullptr},
      {exact.get(), "Section17", "Key33", "again"},
      {exact.get(), "Section17", "KEY33", "upper"},
      {exact.get(), "section17", "key33", "lower"},
      {exact.get(), "Section16", "Key33", "1633"},
      {exact.get(), "SECTION16", "Key33", nullptr},
      {exact.get(), "Section16", "key33", nullptr},
  };
  for (const tLookup& l : lookups) check(l);
  // The rule changed after reading: the next lookup follows it.
  exact->caseSensitive = 0;
  check({exact.get(), "SECTION16", "KEY33", "1633"});
  ignoring->caseSensitive = 1;
  check({ignoring.get(), "SECTION16", "Key33", nullptr});
}

TEST(IniIndex, MemoryShortageLeavesLookupsRight) {
  const std::string text = grid("S", "K");
  for (long n = 0; n < 12; ++n) {
    Doc d = newDoc(D, 0);  // nothing indexed while reading
    ASSERT_EQ(load(d.get(), text), 0);
    iniSimulateMemoryShortage(n);
    // The shortage may strike while an index is being built. A lookup needs no memory to be right,
    // so both must succeed for each n; only setting a new value may fail.
    tIniSection* s = iniFindSection(d.get(), "s39");
    tIniEntry* e = s ? iniFindKey(s, 0, "k39") : nullptr;
    const int32_t set = iniSetValue(d.get(), "New", "K0", "x", 0);
    iniSimulateMemoryShortage(-1);
    EXPECT_EQ(s, d->sections[39]) << n;
    ASSERT_NE(e, nullptr) << n;
    EXPECT_STREQ(e->value, "3939");
    EXPECT_EQ(iniFindSection(d.get(), "new"), set == 1 ? d->sections[40] : nullptr) << n;
  }
  // An index that is full when a section or a key is added must grow: when it
  // cannot, what was added is still found.
  for (long n = 0; n < 12; ++n) {
    Doc d = newDoc(D, 0);
    std::string small;
    for (int s = 0; s < 8; ++s) small += "[S" + std::to_string(s) + "]\n";
    for (int k = 0; k < 32; ++k) small += "K" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    ASSERT_EQ(load(d.get(), small), 0);
    tIniSection* last = iniFindSection(d.get(), "S7");  // builds both indexes, full to the brim
    ASSERT_NE(iniFindKey(last, 0, "K0"), nullptr);
    // Both calls add to a full index. Each may fail for lack of memory, but its result and the
    // lookup afterwards must agree: found exactly when the call returned 1.
    iniSimulateMemoryShortage(n);
    const int32_t section = iniSetValue(d.get(), "New", "K", "x", 0);
    const int32_t key = iniSetValue(d.get(), "S7", "Added", "y", 0);
    iniSimulateMemoryShortage(-1);
    EXPECT_EQ(iniFindSection(d.get(), "new") != nullptr, section == 1) << n;
    EXPECT_EQ(iniFindKey(last, 0, "added") != nullptr, key == 1) << n;
    EXPECT_EQ(iniFindSection(d.get(), "s0"), d->sections[0]);
  }
  // The same while reading: the header that fills the index is the last
  // thing read, so a read that succeeds may have lost only the index's growth.
  std::string headers;
  for (int s = 0; s <= 8; ++s) headers += "[S" + std::to_string(s) + "]\n";
  for (long n = 0; n < 40; ++n) {
    Doc d = newDoc();
    iniSimulateMemoryShortage(n);
    const int32_t read = iniParseText(d.get(), headers.data(), headers.size());
    iniSimulateMemoryShortage(-1);
    // A failed read is no subject here; this concerns reads that succeeded although an index could
    // not grow.
    if (read != 0) continue;
    ASSERT_EQ(d->sections.size(), 9u) << n;
    for (uint32_t s = 0; s <= 8; ++s)
      EXPECT_EQ(iniFindSection(d.get(), ("s" + std::to_string(s)).c_str()), d->sections[s]) << n;
  }
  Doc d = newDoc();
  EXPECT_EQ(iniFindSection(d.get(), nullptr), nullptr);
  EXPECT_EQ(iniFindSection(nullptr, "S"), nullptr);
}

// Without regard to case the hash folds what the name rule folds (the letters
// a-z), nothing else: names that differ in a byte that is no letter give
// other hashes, also where the bytes differ only by 0x20 ("@" and "`", "[" and
// "{", "^" and "~", "\\" and "|", digits and control characters), and names
// that an unkeyed mix of words merges.
TEST(IniIndex, HashFoldsOnlyLetters) {
  const auto hash = [](uint32_t cs, const std::string& name) {
    return tIniNameIndex::hashUnder(cs, name.data(), name.size());
  };
  for (size_t length : {1u, 3u, 5u, 8u, 13u, 20u}) {
    std::vector<uint64_t> hashes;
    for (uint32_t n = 0; n < 1024; ++n) {
      const std::string name = zqbench::shapes::collidingName(n, static_cast<uint32_t>(length));
      if (length < 10 && n >= (1u << length)) break;
      hashes.push_back(hash(0, name));
    }
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end()) << "length " << length;
  }
  for (uint32_t cs : {0u, 1u}) {
    std::vector<uint64_t> hashes;
    for (uint32_t n = 0; n < 4096; ++n) hashes.push_back(hash(cs, zqbench::shapes::sameHashName(n)));
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end()) << "rule " << cs;
    EXPECT_NE(hash(cs, "0"), hash(cs, "30"));
  }
  for (const char* pair : {"0\x10", "1\x11", "9\x19", "@`", "[{", "\\|", "]}", "^~", "_\x7f"}) {
    const std::string a = std::string("key") + pair[0] + "name";
    const std::string b = std::string("key") + pair[1] + "name";
    EXPECT_NE(hash(0, a), hash(0, b)) << a;
  }
  // Letters fold, at every place of the word, bytes of 0x80 and above do not.
  for (const char* name : {"k", "Key", "Slots", "ModelName", "TraversalMap Line0001", "a-z_A-Z"}) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(hash(0, name), hash(0, upper)) << name;
    if (upper != name) {
      EXPECT_NE(hash(1, name), hash(1, upper)) << name;
    }
  }
  EXPECT_NE(hash(0, "\xe1x"), hash(0, "\xc1x"));
  EXPECT_EQ(tIniNameIndex::foldLetters(0x7A615A4160407B5Bull), 0x5A415A4160407B5Bull);
  EXPECT_EQ(tIniNameIndex::foldLetters(0xE1FAC1DA00FF7F80ull), 0xE1FAC1DA00FF7F80ull);
}

// The hash is SipHash: with two compression and four finalization rounds it
// gives the published value for the key 00..0f and the message 00..0e; under
// the rounds the index takes (1 and 3) another key gives other hashes.
TEST(IniIndex, HashIsSipHashUnderAKey) {
  const uint64_t k0 = 0x0706050403020100ull;
  const uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
  char message[15];
  for (int i = 0; i < 15; ++i) message[i] = static_cast<char>(i);
  EXPECT_EQ((tIniNameIndex::sipHash<2, 4>(k0, k1, message, 15, false)), 0xa129ca6149be45e5ull);
  EXPECT_EQ((tIniNameIndex::sipHash<2, 4>(k0, k1, "", 0, false)), 0x726fdb47dd0e0e31ull);
  int same = 0;
  for (uint32_t n = 0; n < 256; ++n) {
    const std::string name = "Key" + std::to_string(n);
    same += tIniNameIndex::sipHash<1, 3>(k0, k1, name.data(), name.size(), true) ==
            tIniNameIndex::sipHash<1, 3>(k0 + 1, k1, name.data(), name.size(), true);
  }
  EXPECT_EQ(same, 0);
}

namespace {

// The name comparisons of reading a text of n names that all hash alike (as
// keys of one section or as section names) and looking each up once.
uint64_t comparisonsOfSameHashNames(uint32_t n, bool keys, uint32_t cs) {
  std::string text = keys ? "[Colliding]\n" : "";
  for (uint32_t i = 0; i < n; ++i) {
    const std::string name = "Name" + std::to_string(i * 7919u % 1000003u);
    text += keys ? name + "=" + std::to_string(i) + "\n" : "[" + name + "]\nk=" + std::to_string(i) + "\n";
  }
  tSameHash sameHash;
  Doc d = newDoc(D, 1, cs);
  tCounting counting;
  EXPECT_EQ(load(d.get(), text), 0);
  tIniSection* section = keys ? iniFindSection(d.get(), "Colliding") : nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    const std::string name = "Name" + std::to_string(i * 7919u % 1000003u);
    if (keys) {
      EXPECT_EQ(iniFindKey(section, cs, name.c_str()), section->entries[i]) << name;
    } else {
      EXPECT_EQ(iniFindSection(d.get(), name.c_str()), d->sections[i]) << name;
    }
  }
  return counting.count();
}

}  // namespace

// Names that share one hash cost a logarithmic number of comparisons each:
// four times the names take about 4.7 times the comparisons (n log n), not 16
// (n squared), and each name at most the run of the table plus two for each
// level of the tree.
TEST(IniIndex, NamesOfOneHashCostLogarithmicComparisons) {
  for (bool keys : {true, false}) {
    for (uint32_t cs : {0u, 1u}) {
      const uint32_t n = 2000;
      const uint64_t few = comparisonsOfSameHashNames(n, keys, cs);
      const uint64_t many = comparisonsOfSameHashNames(4 * n, keys, cs);
      EXPECT_LT(many, 6 * few) << (keys ? "keys" : "sections") << ", rule " << cs;
      EXPECT_LT(few, uint64_t(n) * 2 * (tIniNameIndex::kProbeLimit + 2 * 16))
          << (keys ? "keys" : "sections") << ", rule " << cs;
    }
  }
}

namespace {

// A list of names for an index, by position: the names of `names`.
struct tList {
  std::vector<std::string>* names;
  static bool at(const void* list, uint32_t position, const char** name, size_t* length) {
    const std::vector<std::string>& all = *static_cast<const tList*>(list)->names;
    if (position >= all.size()) return false;
    *name = all[position].data();
    *length = all[position].size();
    return true;
  }
};

// The height of a subtree of an index's tree, checking that every node's
// height is right and its subtrees differ by at most one level.
uint32_t checkedHeight(const tIniNameIndex* index, uint32_t node) {
  if (!node) return 0;
  const uint32_t l = checkedHeight(index, index->nodes[node].left);
  const uint32_t r = checkedHeight(index, index->nodes[node].right);
  EXPECT_LE(l, r + 1) << node;
  EXPECT_LE(r, l + 1) << node;
  const uint32_t h = 1 + (l > r ? l : r);
  EXPECT_EQ(index->nodes[node].height, h) << node;
  return h;
}

}  // namespace

// An index with every item of one hash: the first kProbeLimit fill the run of
// slots, the rest go into the tree; every one is found, also after the table
// grew, and after items left it (positions behind them moving down).
TEST(IniIndex, ItemsBeyondTheRunAreFoundInTheTree) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 3000; ++i) names.push_back("n" + std::to_string(i * 37 % 3001));
  tList list{&names};
  tSameHash sameHash;
  tIniNameIndex* index = tIniNameIndex::create(1, 4, &list, tList::at);
  ASSERT_NE(index, nullptr);
  const uint64_t same = index->hash("n0", 2);
  for (uint32_t i = 0; i < names.size(); ++i) ASSERT_TRUE(index->add(same, i));
  EXPECT_EQ(index->count, names.size());
  EXPECT_EQ(index->used, tIniNameIndex::kProbeLimit);
  const auto check = [&](const char* when) {
    for (uint32_t i = 0; i < names.size(); ++i)
      ASSERT_EQ(index->find(same, names[i].data(), names[i].size()), int64_t(i)) << when << " " << names[i];
    EXPECT_EQ(index->find(same, "n3001", 5), -1) << when;
  };
  check("added");
  checkedHeight(index, index->root);
  // An AVL tree: at most 1.44 log2(n + 2) levels.
  const auto levels = [&] { return index->root ? index->nodes[index->root].height : 0u; };
  EXPECT_LE(levels(), 1.44 * std::log2(double(index->count) + 2)) << "names in shuffled order";
  // Every third one leaves, from the last to the first and from the first on.
  for (uint32_t i = static_cast<uint32_t>(names.size()); i-- > 0;) {
    if (i % 3) continue;
    bool held = false;
    ASSERT_TRUE(index->remove(i, &held));
    EXPECT_TRUE(held);
    names.erase(names.begin() + i);
  }
  check("removed from the end");
  for (uint32_t i = 0; i < names.size(); i += 2) {
    bool held = false;
    ASSERT_TRUE(index->remove(i, &held));
    names.erase(names.begin() + i);
  }
  check("removed from the start");
  EXPECT_EQ(index->count, names.size());
  EXPECT_LE(levels(), 1.44 * std::log2(double(index->count) + 2)) << "after the removals";
  tIniNameIndex::destroy(index);
  // Names added in order, in reverse order, and from both ends to the middle.
  for (int pattern = 0; pattern < 3; ++pattern) {
    names.clear();
    for (uint32_t i = 0; i < 2000; ++i) {
      const uint32_t n = pattern == 0 ? i : pattern == 1 ? 1999 - i : (i % 2 ? 1999 - i / 2 : i / 2);
      char name[16];
      std::snprintf(name, sizeof name, "n%05u", n);
      names.push_back(name);
    }
    index = tIniNameIndex::create(1, 4, &list, tList::at);
    ASSERT_NE(index, nullptr);
    for (uint32_t i = 0; i < names.size(); ++i) ASSERT_TRUE(index->add(same, i));
    check("added in a pattern");
    checkedHeight(index, index->root);
    EXPECT_LE(levels(), 1.44 * std::log2(double(index->count) + 2)) << "pattern " << pattern;
    tIniNameIndex::destroy(index);
  }
}

// A slot holds an item's number, and while its bits leave room, the item's
// distance from its home slot and the first bits of its hash, from which the
// table grows without hashing the names again. Numbers beyond 2^26 leave no
// room: the slots widen and the table is then grown from the names. Every
// item is found at every step, with the real hash and with names of one hash.
TEST(IniIndex, SlotsWidenForLargeNumbers) {
  struct tSparseList {
    std::map<uint32_t, std::string> names;  // the list's names by position (others: none)
    static bool at(const void* list, uint32_t position, const char** name, size_t* length) {
      const auto& all = static_cast<const tSparseList*>(list)->names;
      const auto found = all.find(position);
      if (found == all.end()) return false;
      *name = found->second.data();
      *length = found->second.size();
      return true;
    }
  };
  const uint32_t large[] = {1u << 20, 1u << 26, (1u << 27) + 5, (1u << 30) + 7, 0x7FFFFF00u};
  for (bool sameHash : {false, true}) {
    std::unique_ptr<tSameHash> seam(sameHash ? new tSameHash : nullptr);
    tSparseList list;
    std::vector<uint32_t> added;
    tIniNameIndex* index = tIniNameIndex::create(0, 4, &list, tSparseList::at);
    ASSERT_NE(index, nullptr);
    const auto add = [&](uint32_t position) {
      std::string& name = list.names[position];
      name = "name" + std::to_string(position);
      ASSERT_TRUE(index->add(index->hash(name.data(), name.size()), position)) << position;
      added.push_back(position);
    };
    const auto check = [&](const char* when) {
      for (uint32_t position : added) {
        const std::string& name = list.names[position];
        ASSERT_EQ(index->find(index->hash(name.data(), name.size()), name.data(), name.size()), int64_t(position))
            << when << " " << name;
      }
      EXPECT_EQ(index->find(index->hash("none", 4), "none", 4), -1) << when;
    };
    for (uint32_t p = 0; p < 3000; ++p) add(p);
    check("small numbers");
    const uint32_t bitsBefore = index->placeBits;
    for (uint32_t p : large) {
      add(p);
      check("a large number");
    }
    EXPECT_GT(index->placeBits, bitsBefore);
    EXPECT_EQ(index->placeBits, 32u);
    for (uint32_t p = 3000; p < 9000; ++p) add(p);  // the table grows from the names
    check("grown with wide slots");
    EXPECT_EQ(index->count, added.size());
    tIniNameIndex::destroy(index);
  }
}

// Removals beyond a thousand make the index give its items their present
// positions as numbers (every slot of the table, the last one too, and the
// tree): every name left is still found at its position, at several sizes
// of the table and with names of one hash.
TEST(IniIndex, RenumberingKeepsEveryPosition) {
  for (bool sameHash : {false, true}) {
    std::unique_ptr<tSameHash> seam(sameHash ? new tSameHash : nullptr);
    for (uint32_t n : {1500u, 3000u, 5000u, 7000u}) {
      std::vector<std::string> names;
      for (uint32_t i = 0; i < n; ++i) names.push_back("r" + std::to_string(i * 7919u % 100003u));
      tList list{&names};
      tIniNameIndex* index = tIniNameIndex::create(0, 4, &list, tList::at);
      ASSERT_NE(index, nullptr);
      for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(index->add(index->hash(names[i].data(), names[i].size()), i));
      // 1100 removals spread over the list, each from a position still there.
      for (uint32_t r = 0; r < 1100; ++r) {
        const uint32_t at = (r * 2654435761u) % static_cast<uint32_t>(names.size());
        bool held = false;
        ASSERT_TRUE(index->remove(at, &held));
        EXPECT_TRUE(held);
        names.erase(names.begin() + at);
      }
      EXPECT_LT(index->removedCount, 1024u) << "renumbered";
      for (uint32_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(index->find(index->hash(names[i].data(), names[i].size()), names[i].data(), names[i].size()),
                  int64_t(i))
            << n << " " << names[i];
      tIniNameIndex::destroy(index);
    }
  }
}

// With the real hash: names that share their home slot in a table of 1024
// beyond the run go into the tree, and when the table grows (for names of
// other hashes) those of the tree are placed again; every name is found, the
// tree stays balanced through additions and removals.
TEST(IniIndex, TheTreeFollowsTheTableAsItGrows) {
  std::vector<std::string> names;
  const size_t crowd = tIniNameIndex::kProbeLimit + 24;
  for (uint32_t n = 0; names.size() < crowd; ++n) {
    const std::string name = "crowd" + std::to_string(n);
    // The top bits of the hash's upper half give the home slot.
    if ((tIniNameIndex::hashUnder(0, name.data(), name.size()) >> 54) == 7) names.push_back(name);
  }
  for (uint32_t n = 0; n < 400; ++n) names.push_back("other" + std::to_string(n));
  tList list{&names};
  tIniNameIndex* index = tIniNameIndex::create(0, 4, &list, tList::at);
  ASSERT_NE(index, nullptr);
  const auto check = [&](const char* when, size_t added) {
    for (uint32_t i = 0; i < added; ++i) {
      const uint64_t h = index->hash(names[i].data(), names[i].size());
      ASSERT_EQ(index->find(h, names[i].data(), names[i].size()), int64_t(i)) << when << " " << names[i];
    }
    checkedHeight(index, index->root);
  };
  for (uint32_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(index->add(index->hash(names[i].data(), names[i].size()), i)) << i;
    if (i == crowd - 1) {
      EXPECT_GE(index->count - (index->used - index->gone), 20u) << "in the tree";
      check("crowded", crowd);
    }
  }
  EXPECT_GE(index->mask + 1, 1024u);
  check("grown", names.size());
  for (uint32_t i = static_cast<uint32_t>(names.size()); i-- > 0;) {
    if (i % 3) continue;
    bool held = false;
    ASSERT_TRUE(index->remove(i, &held));
    EXPECT_TRUE(held);
    names.erase(names.begin() + i);
  }
  check("removed", names.size());
  tIniNameIndex::destroy(index);
}

// Deleting sections and keys, and renaming sections, keep the indexes: each
// costs a few comparisons (not a rebuild of the index at the next lookup),
// so deleting twice the names costs about twice as much.
TEST(IniIndex, DeletesAndRenamesKeepTheIndex) {
  const auto run = [](uint32_t n, bool sameHash) {
    std::unique_ptr<tSameHash> seam(sameHash ? new tSameHash : nullptr);
    std::string text;
    for (uint32_t s = 0; s < n; ++s) text += "[S" + std::to_string(s) + "]\nk=1\n";
    text += "[Keys]\n";
    for (uint32_t k = 0; k < n; ++k) text += "K" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    Doc d = newDoc();
    EXPECT_EQ(load(d.get(), text), 0);
    tIniSection* keys = iniFindSection(d.get(), "Keys");
    EXPECT_NE(iniFindKey(keys, 0, "K0"), nullptr);  // builds both indexes
    const tIniNameIndex* sections = d->sectionIndex;
    const tIniNameIndex* keyIndex = iniKeyIndexOf(keys);
    std::unique_ptr<tCounting> counting(new tCounting);
    for (uint32_t i = 0; i < n; i += 2) {
      EXPECT_EQ(iniDeleteSection(d.get(), ("S" + std::to_string(i)).c_str()), 1);
      EXPECT_EQ(iniDeleteKey(d.get(), "Keys", ("K" + std::to_string(i)).c_str()), 1);
      if (i % 4 != 0) continue;
      tIniSection* renamed = iniFindSection(d.get(), ("S" + std::to_string(i + 1)).c_str());
      EXPECT_NE(renamed, nullptr);
      if (renamed) {
        EXPECT_EQ(iniRenameSection(d.get(), renamed, ("R" + std::to_string(i + 1)).c_str()), 1);
      }
      EXPECT_EQ(d->sectionIndex, sections) << i;
      EXPECT_EQ(iniKeyIndexOf(keys), keyIndex) << i;
    }
    const uint64_t cost = counting->count();
    counting.reset();
    for (uint32_t i = 0; i < n; i += 3) {
      const std::string s = "S" + std::to_string(i);
      const std::string r = "R" + std::to_string(i);
      const std::string k = "K" + std::to_string(i);
      tIniSection* expected = nullptr;
      for (tIniSection* x : d->sections)
        if (!expected && (iniCompareNames(x->name, s.c_str(), 0) == 0)) expected = x;
      EXPECT_EQ(iniFindSection(d.get(), s.c_str()), expected) << s;
      EXPECT_EQ(iniFindSection(d.get(), r.c_str()) != nullptr, i % 4 == 1) << r;
      EXPECT_EQ(iniFindKey(keys, 0, k.c_str()) != nullptr, i % 2 == 1) << k;
    }
    return cost;
  };
  for (bool sameHash : {false, true}) {
    const uint64_t few = run(2000, sameHash);
    const uint64_t many = run(8000, sameHash);
    EXPECT_LT(many, (sameHash ? 6 : 5) * few) << "every name of one hash: " << sameHash;
  }
}

// The same after a change of name rule and with repeats kept apart: the next
// section of a deleted or renamed name is found.
TEST(IniIndex, TheNextOfANameTakesTheFirstsPlace) {
  for (bool sameHash : {false, true}) {
    std::unique_ptr<tSameHash> seam(sameHash ? new tSameHash : nullptr);
    std::string text;
    for (int s = 0; s < 40; ++s) text += "[S" + std::to_string(s % 20) + "]\nk=" + std::to_string(s) + "\n";
    Doc d = newDoc(D, 0);
    ASSERT_EQ(load(d.get(), text), 0);
    const char* value = nullptr;
    ASSERT_EQ(iniGetString(d.get(), "S3", "k", &value), 1);
    EXPECT_STREQ(value, "3");
    ASSERT_EQ(iniDeleteSection(d.get(), "S3"), 1);
    ASSERT_EQ(iniGetString(d.get(), "S3", "k", &value), 1);
    EXPECT_STREQ(value, "23");
    ASSERT_EQ(iniRenameSection(d.get(), iniFindSection(d.get(), "S4"), "S5"), 1);
    ASSERT_EQ(iniGetString(d.get(), "S4", "k", &value), 1);
    EXPECT_STREQ(value, "24");
    ASSERT_EQ(iniGetString(d.get(), "S5", "k", &value), 1);
    EXPECT_STREQ(value, "4");  // the renamed one stands before the first S5
    ASSERT_EQ(iniRenameSection(d.get(), iniFindSection(d.get(), "S5"), "S6"), 1);
    ASSERT_EQ(iniGetString(d.get(), "S6", "k", &value), 1);
    EXPECT_STREQ(value, "4");
    EXPECT_NE(d->sectionIndex, nullptr);
  }
}
