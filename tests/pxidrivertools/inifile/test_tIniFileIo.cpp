// INI engine, file layer: real files in a temporary folder (under Wine).
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniWriter.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tests/pxidrivertools/inifile/IniTestDocument.h"
#include "tests/support/TextFiles.h"
#include "tests/support/tScratch.h"

using namespace nZqPxiDriverTools_1_0;

namespace {

using initest::Doc;

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The shared one-line form with a space after every section.
std::string dump(const tIniDocument* d) { return d->sections.count == 0 ? "" : initest::dump(d) + ' '; }

class IniFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.created()) << scratch_.folder(); }

  std::string path(const std::string& name) const { return scratch_.path(name); }

  static void put(const std::string& file, const std::string& bytes) { zqtest::writeFile(file, bytes); }
  static std::string get(const std::string& file) { return zqtest::readFile(file); }
  static bool exists(const std::string& file) {
    return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  int files() const {
    int n = 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path("*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return n;
  }

  zqtest::tScratch scratch_;
};

const char kSample[] =
    "; chassis\r\n[Chassis]\r\nModel = \"PXIe-1095\"\r\nSlots = 18\r\n\r\n[Slot 2]\r\n"
    "Label = \"tab\\there\"\r\nMap Line0001 = \"0,1,\"\r\nMap Line0002 = \"2\"\r\n";

}  // namespace

TEST_F(IniFiles, LoadReadsTheFileAndItsTime) {
  put(path("a.ini"), kSample);
  Doc d(iniCreate());
  ASSERT_EQ(iniLoad(d.get(), wide(path("a.ini")).c_str()), 0);
  EXPECT_EQ(dump(d.get()), "[Chassis] Model=\"PXIe-1095\" Slots=18 [Slot 2] Label=\"tab\\there\" Map=\"0,1,2\" ");
  EXPECT_EQ(std::wstring(d->loadedPath), wide(path("a.ini")));
  EXPECT_NE(d->lastWriteTime, 0u);
  EXPECT_EQ(d->savedPath[0], 0);
  uint32_t slots = 0;
  EXPECT_EQ(iniGetUInt(d.get(), "chassis", "slots", &slots), 1);
  EXPECT_EQ(slots, 18u);
}

TEST_F(IniFiles, LoadFailures) {
  Doc d(iniCreate());
  EXPECT_EQ(iniLoad(d.get(), L""), kIniErrNoFile);
  EXPECT_EQ(iniLoad(d.get(), nullptr), kIniErrNoFile);
  EXPECT_EQ(iniLoad(d.get(), wide(path("missing.ini")).c_str()), kIniErrNoFile);
  EXPECT_EQ(iniLoad(d.get(), wide(path("nofolder\\x.ini")).c_str()), kIniErrNoFile);
  // A folder exists but does not open as a file.
  CreateDirectoryA(path("folder.ini").c_str(), nullptr);
  EXPECT_EQ(iniLoad(d.get(), wide(path("folder.ini")).c_str()), kIniErrOpen);
  // A file held open without sharing.
  put(path("locked.ini"), "[S]\r\nk=v\r\n");
  HANDLE lock = CreateFileA(path("locked.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_EQ(iniLoad(d.get(), wide(path("locked.ini")).c_str()), kIniErrOpen);
  CloseHandle(lock);
  EXPECT_EQ(d->lastWriteTime, 0u);  // nothing succeeded
  EXPECT_EQ(d->loadedPath[0], 0);
  // Paths that do not fit the document's path fields.
  EXPECT_EQ(iniLoad(d.get(), wide(path(std::string(300, 'x'))).c_str()), kIniErrNoFile);
}

// The path fields hold kIniPathCapacity characters with the final zero: a
// path one shorter is read and written, one of that length is refused.
TEST_F(IniFiles, PathsAtTheLimitOfThePathFields) {
  const size_t folder = path("").size();
  ASSERT_LT(folder + 20, kIniPathCapacity);
  for (size_t length : {kIniPathCapacity - 1, size_t(kIniPathCapacity)}) {
    const std::string file = path(std::string(length - folder - 4, 'n') + ".ini");
    ASSERT_EQ(file.size(), length);
    put(file, "[S]\r\nk = v\r\n\r\n");
    const int32_t expected = length < kIniPathCapacity ? 0 : kIniErrNoFile;
    Doc d(iniCreate());
    EXPECT_EQ(iniLoad(d.get(), wide(file).c_str()), expected) << length;
    EXPECT_EQ(std::wstring(d->loadedPath), expected == 0 ? wide(file) : L"") << length;
    ASSERT_EQ(iniSetValue(d.get(), "S", "k", "w", 0), 1);
    EXPECT_EQ(iniSave(d.get(), file.c_str()), expected) << length;
    EXPECT_EQ(std::string(d->savedPath), expected == 0 ? file : "") << length;
    EXPECT_EQ(get(file), expected == 0 ? "[S]\r\nk = w\r\n\r\n" : "[S]\r\nk = v\r\n\r\n") << length;
    DeleteFileA(file.c_str());
  }
}

TEST_F(IniFiles, WideTextFilesAreRefused) {
  Doc d(iniCreate());
  const std::string utf16("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0", 18);
  const std::string utf32("\xFF\xFE\0\0[\0\0\0", 8);
  put(path("w16.ini"), utf16);
  put(path("w32.ini"), utf32);
  put(path("utf8.ini"), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
  EXPECT_EQ(iniLoad(d.get(), wide(path("w16.ini")).c_str()), kIniErrUnicodeFile);
  EXPECT_EQ(iniLoad(d.get(), wide(path("w32.ini")).c_str()), kIniErrUnicodeFile);
  EXPECT_EQ(iniLoad(d.get(), wide(path("utf8.ini")).c_str()), 0);
  EXPECT_EQ(dump(d.get()), "[S] k=v ");
}

TEST_F(IniFiles, HostileFilesLoad) {
  Doc d(iniCreate());
  put(path("brackets.ini"), std::string(3 * 1024 * 1024, '['));
  EXPECT_EQ(iniLoad(d.get(), wide(path("brackets.ini")).c_str()), 0);
  EXPECT_EQ(d->sections.size(), 0u);
  // A 10 MB line spans many read blocks; a CR LF split between blocks (16 KiB) is one line end.
  std::string big = "[S]\r\nk = " + std::string(10 * 1024 * 1024, 'x') + "\r\n";
  // The CR of the next line "yyy=1" is the last byte of a block.
  size_t fill = (65533 + 65536 - big.size() % 65536) % 65536;
  if (fill == 0) fill = 65536;
  big += std::string(fill, 'y') + "=1\r\nj=2";
  ASSERT_EQ(big.find("=1\r\n") % 65536, 65536u - 3);
  put(path("big.ini"), big);
  ASSERT_EQ(iniLoad(d.get(), wide(path("big.ini")).c_str()), 0);
  tIniSection* s = iniFindSection(d.get(), "S");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->entries.size(), 3u);
  EXPECT_EQ(std::strlen(s->entries[0]->value), 10u * 1024 * 1024);
  EXPECT_STREQ(s->entries[2]->key, "j");
  std::string garbage(100000, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  put(path("garbage.ini"), garbage);
  const int32_t r = iniLoad(d.get(), wide(path("garbage.ini")).c_str());
  EXPECT_TRUE(r == 0 || r == kIniErrUnicodeFile);
}

TEST_F(IniFiles, SaveLoadRoundTripInEveryWriteMode) {
  const uint32_t modes[] = {0, kIniWriteSpacedSep, kIniWriteSafe | kIniWriteSpacedSep,
                            kIniDefaultWriteFlags, kIniDefaultWriteFlags | kIniWriteBom | kIniWriteFlush,
                            kIniWriteSafe | kIniWriteTightBlanks};
  put(path("src.ini"), kSample);
  for (uint32_t mode : modes) {
    Doc a(iniCreate());
    ASSERT_EQ(iniLoad(a.get(), wide(path("src.ini")).c_str()), 0);
    ASSERT_EQ(iniSetString(a.get(), "New", "Text", std::string(150, 'n').c_str()), 1);
    ASSERT_EQ(iniSetValue(a.get(), "Chassis", "Slots", "19", 0), 1);
    a->writeFlags = mode;
    const std::string target = path("out.ini");
    ASSERT_EQ(iniSave(a.get(), target.c_str()), 0) << mode;
    EXPECT_STREQ(a->savedPath, target.c_str());
    EXPECT_NE(a->lastWriteTime, 0u);
    std::string expected;
    ASSERT_EQ(iniWriteText(a.get(), &expected), 0);
    EXPECT_EQ(get(target), expected);
    EXPECT_EQ(files(), 2) << "a temporary file was left, mode " << mode;
    Doc b(iniCreate());
    ASSERT_EQ(iniLoad(b.get(), wide(target).c_str()), 0);
    EXPECT_EQ(dump(b.get()), dump(a.get())) << mode;
    EXPECT_EQ(iniChangedOnDisk(a.get()), 0);
    DeleteFileA(target.c_str());
  }
}

TEST_F(IniFiles, SafeSaveOverReadOnlyTargetLeavesItAlone) {
  const std::string target = path("ro.ini");
  put(target, kSample);
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  Doc d(iniCreate());
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", "v", 0), 1);
  for (uint32_t mode : {uint32_t(kIniDefaultWriteFlags), uint32_t(kIniWriteSafe)}) {
    d->writeFlags = mode;
    EXPECT_EQ(iniSave(d.get(), target.c_str()), kIniErrNotWritable);
    EXPECT_EQ(get(target), kSample);
    EXPECT_EQ(files(), 1);
  }
  d->writeFlags = 0;
  EXPECT_EQ(iniSave(d.get(), target.c_str()), kIniErrCreate);
  EXPECT_EQ(get(target), kSample);
  EXPECT_EQ(d->savedPath[0], 0);
  EXPECT_EQ(iniChangedOnDisk(d.get()), kIniErrNotSaved);
}

// Another program holds the target: shared for reading only, it cannot be
// opened for update; shared for writing too, it opens but the temporary file
// cannot replace it. Either way the target stays and no temporary is left.
TEST_F(IniFiles, SafeSaveOverLockedTargetLeavesItAlone) {
  const std::string target = path("locked.ini");
  put(target, kSample);
  Doc d(iniCreate());
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", "v", 0), 1);
  for (DWORD share : {DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
    HANDLE lock = CreateFileA(target.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    for (uint32_t mode : {uint32_t(kIniDefaultWriteFlags), uint32_t(kIniWriteSafe)}) {
      d->writeFlags = mode;
      EXPECT_EQ(iniSave(d.get(), target.c_str()), kIniErrNotWritable) << share << " " << mode;
      EXPECT_EQ(files(), 1) << share << " " << mode;
    }
    CloseHandle(lock);
    EXPECT_EQ(get(target), kSample) << share;
  }
  EXPECT_EQ(d->savedPath[0], 0);
}

TEST_F(IniFiles, TemporaryNames) {
  const std::string target = path("t.ini");
  Doc d(iniCreate());
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", "v", 0), 1);
  // Numbered names: an existing one is skipped and left as it was.
  put(path("ini$$0.TMP"), "someone else's");
  ASSERT_EQ(iniSave(d.get(), target.c_str()), 0);
  EXPECT_EQ(get(path("ini$$0.TMP")), "someone else's");
  EXPECT_FALSE(exists(path("ini$$1.TMP")));
  EXPECT_EQ(files(), 2);
  // Renamed: the temporary file beside the target is gone after the save.
  d->writeFlags = kIniWriteSafe | kIniWriteSpacedSep;
  ASSERT_EQ(iniSave(d.get(), path("r.tmp").c_str()), 0);
  ASSERT_EQ(iniSave(d.get(), path("plain").c_str()), 0);
  EXPECT_FALSE(exists(path("r.tmp.TMP")));
  EXPECT_FALSE(exists(path("plain.TMP")));
  EXPECT_EQ(get(path("plain")), "[S]\r\nk = v\r\n\r\n");
  // The renamed temporary file's name: a folder in its place makes the save
  // fail to create it.
  const struct {
    const char* target;
    const char* temp;
  } names[] = {{"n.ini", "n.TMP"}, {"n.tmp", "n.tmp.TMP"}, {"n", "n.TMP"}, {"d.x\\n", "d.x\\n.TMP"}};
  CreateDirectoryA(path("d.x").c_str(), nullptr);
  for (const auto& name : names) {
    ASSERT_TRUE(CreateDirectoryA(path(name.temp).c_str(), nullptr)) << name.temp;
    EXPECT_EQ(iniSave(d.get(), path(name.target).c_str()), kIniErrCreate) << name.target;
    RemoveDirectoryA(path(name.temp).c_str());
  }
  // Another program's file at the temporary file's name, held open without
  // write sharing: the save cannot write it, and leaves it where it was.
  put(path("held.TMP"), "someone else's");
  HANDLE held = CreateFileA(path("held.TMP").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(iniSave(d.get(), path("held.ini").c_str()), kIniErrCreate);
  CloseHandle(held);
  EXPECT_EQ(get(path("held.TMP")), "someone else's");
  EXPECT_FALSE(exists(path("held.ini")));
  // Into a folder that does not exist.
  EXPECT_EQ(iniSave(d.get(), path("no\\such.ini").c_str()), kIniErrNotWritable);
  d->writeFlags = kIniDefaultWriteFlags;
  EXPECT_EQ(iniSave(d.get(), path("no\\such.ini").c_str()), kIniErrNotWritable);
  d->writeFlags = 0;
  EXPECT_EQ(iniSave(d.get(), path("no\\such.ini").c_str()), kIniErrCreate);
  // A target that opens for update in a folder where no file can be made (the
  // process's own folder of the Linux process file system, through Wine's Z:
  // drive): a numbered name that fails for a reason other than being taken
  // ends the search. Only safe writes: the target itself is never written.
  const char* const noFolder = "Z:\\proc\\self\\comm";
  d->writeFlags = kIniDefaultWriteFlags;
  EXPECT_EQ(iniSave(d.get(), noFolder), kIniErrTempCreate);
  d->writeFlags = kIniWriteSafe;
  EXPECT_EQ(iniSave(d.get(), noFolder), kIniErrCreate);
}

TEST_F(IniFiles, AllNumberedTemporaryNamesTaken) {
  const std::string target = path("full.ini");
  put(target, kSample);
  for (int n = 0; n < 1000; ++n) put(path("ini$$" + std::to_string(n) + ".TMP"), "");
  Doc d(iniCreate());
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", "v", 0), 1);
  EXPECT_EQ(iniSave(d.get(), target.c_str()), kIniErrNoTempName);
  EXPECT_EQ(get(target), kSample);
  EXPECT_EQ(files(), 1001);
  DeleteFileA(path("ini$$500.TMP").c_str());
  EXPECT_EQ(iniSave(d.get(), target.c_str()), 0);
  EXPECT_EQ(get(target), "[S]\r\nk = v\r\n\r\n");
  EXPECT_EQ(files(), 1000);
}

TEST_F(IniFiles, SaveFailuresKeepTheTarget) {
  const std::string target = path("keep.ini");
  put(target, kSample);
  Doc d(iniCreate());
  d->lineWidth = 10;
  ASSERT_EQ(iniSetValue(d.get(), "S", "a long key", "a long value", 0), 1);
  for (uint32_t mode : {0u, uint32_t(kIniDefaultWriteFlags)}) {
    d->writeFlags = mode;
    EXPECT_EQ(iniSave(d.get(), target.c_str()), kIniErrLineTooNarrow);
    EXPECT_EQ(get(target), kSample);
    EXPECT_EQ(files(), 1);
  }
  EXPECT_EQ(iniSave(d.get(), ""), kIniErrNoFile);
  EXPECT_EQ(iniSave(d.get(), nullptr), kIniErrNoFile);
  EXPECT_EQ(iniSave(nullptr, target.c_str()), kIniErrNoFile);
  EXPECT_EQ(iniSave(d.get(), path("bad\xFF.ini").c_str()), kIniErrNoFile);  // not UTF-8
  EXPECT_EQ(files(), 1);
}

// A save that cannot get its memory fails before any file is opened: a direct
// write would otherwise have emptied the target already.
TEST_F(IniFiles, SaveWithoutMemoryLeavesTheTargetUntouched) {
  const std::string target = path("keep.ini");
  put(target, kSample);
  Doc d(iniCreate());
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", "v", 0), 1);
  for (uint32_t mode : {0u, uint32_t(kIniWriteSafe), uint32_t(kIniDefaultWriteFlags),
                        uint32_t(kIniWriteFlush | kIniWriteBom)}) {
    d->writeFlags = mode;
    iniSimulateMemoryShortage(0);
    const int32_t saved = iniSave(d.get(), target.c_str());
    iniSimulateMemoryShortage(-1);
    EXPECT_EQ(saved, kIniErrNoMemory) << mode;
    EXPECT_EQ(get(target), kSample) << mode;
    EXPECT_EQ(files(), 1) << mode;
    EXPECT_EQ(d->savedPath[0], 0) << mode;
  }
}

// Values the reader would trim, drop or strip of quotes when written bare,
// and keys the reader would split, through a file saved and loaded again.
TEST_F(IniFiles, WhatIsSetReadsBackFromTheFile) {
  const std::string blanks = "a" + std::string(30, ' ') + "b";
  struct Value {
    const char* key;
    std::string value;
    uint32_t quote;
  };
  const Value values[] = {
      {"piece", "ab\"cdefghij\"klmnopqrstu\"vw\"", 0},  // pieces that begin and end with quotes
      {"quotes", "\"x\"", 0},
      {"blanks", blanks, 0},
      {"empty", "", 0},
      {"single", " 'x' ", '\''},
  };
  for (uint32_t width : {uint32_t(kIniNoLineLimit), 24u, 30u}) {
    Doc d(iniCreate());
    d->lineWidth = width;
    d->writeFlags = 0;
    for (const Value& v : values)
      ASSERT_EQ(iniSetValue(d.get(), "S", v.key, v.value.c_str(), v.quote), 1) << v.key;
    const std::string target = path("values.ini");
    ASSERT_EQ(iniSave(d.get(), target.c_str()), 0) << width;
    Doc back(iniCreate());
    ASSERT_EQ(iniLoad(back.get(), wide(target).c_str()), 0);
    tIniSection* s = iniFindSection(back.get(), "S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->entries.size(), sizeof values / sizeof values[0]) << get(target);
    for (const Value& v : values) {
      const tIniEntry* e = iniFindKey(s, 0, v.key);
      ASSERT_NE(e, nullptr) << v.key << ", width " << width << "\n" << get(target);
      EXPECT_EQ(std::string(e->value), v.value) << v.key << ", width " << width
                                                                << "\n" << get(target);
    }
  }

  // Where the colon separates too, a key cannot hold one.
  Doc colon(iniCreate());
  colon->parseFlags |= kIniParseColonAndNull;
  EXPECT_EQ(iniSetValue(colon.get(), "S", "a:b", "1", 0), kIniErrEmptyName);
  EXPECT_EQ(iniSetString(colon.get(), "S", "c :", "2"), kIniErrEmptyName);
  EXPECT_EQ(iniSetValue(colon.get(), "S", "d", "x:y", 0), 1);
  ASSERT_EQ(iniSave(colon.get(), path("colon.ini").c_str()), 0);
  Doc read(iniCreate());
  read->parseFlags |= kIniParseColonAndNull;
  ASSERT_EQ(iniLoad(read.get(), wide(path("colon.ini")).c_str()), 0);
  EXPECT_EQ(dump(read.get()), "[S] d=x:y ");
  // Elsewhere it is a character like any other.
  Doc plain(iniCreate());
  EXPECT_EQ(iniSetValue(plain.get(), "S", "a:b", "1", 0), 1);
}

TEST_F(IniFiles, ChangedOnDisk) {
  const std::string target = path("c.ini");
  Doc d(iniCreate());
  ASSERT_EQ(iniSetValue(d.get(), "S", "k", "v", 0), 1);
  EXPECT_EQ(iniChangedOnDisk(d.get()), kIniErrNotSaved);
  ASSERT_EQ(iniSave(d.get(), target.c_str()), 0);
  EXPECT_EQ(iniChangedOnDisk(d.get()), 0);
  // Someone else writes the file later.
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME time;
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &time));
  time.dwHighDateTime += 1;
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
  EXPECT_EQ(iniChangedOnDisk(d.get()), 1);
  DeleteFileA(target.c_str());
  EXPECT_EQ(iniChangedOnDisk(d.get()), kIniErrNoFile);
}

TEST_F(IniFiles, LoadReplacesTheContent) {
  put(path("one.ini"), "[One]\r\na=1\r\n");
  put(path("two.ini"), "[Two]\r\nb=2\r\n");
  Doc d(iniCreate());
  ASSERT_EQ(iniLoad(d.get(), wide(path("one.ini")).c_str()), 0);
  ASSERT_NE(iniFindSection(d.get(), "One"), nullptr);
  ASSERT_EQ(iniLoad(d.get(), wide(path("two.ini")).c_str()), 0);
  EXPECT_EQ(dump(d.get()), "[Two] b=2 ");
  EXPECT_EQ(d->currentSection, nullptr);
}

// A section with a continued value, made current again by a later header
// beyond the first blocks of the file: the pieces on both sides of the other
// section join as one run, as the whole text read at once gives.
TEST_F(IniFiles, SectionMadeCurrentAgainJoinsItsValuesAsOneRun) {
  std::string text = "\xEF\xBB\xBF[A]\r\nk Line0001 = a\r\nk Line0002 = b\r\n[Filler]\r\n";
  for (int i = 0; text.size() < 3 * 2084; ++i) text += "key" + std::to_string(i) + " = some value\r\n";
  text += "[a]\r\nk Line0003 = c\r\ny = 2\r\n";
  put(path("again.ini"), text);
  Doc d(iniCreate());
  ASSERT_EQ(iniLoad(d.get(), wide(path("again.ini")).c_str()), 0);
  ASSERT_EQ(d->sections.size(), 2u);
  tIniSection* a = iniFindSection(d.get(), "A");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "A");
  ASSERT_EQ(a->entries.size(), 2u);
  EXPECT_STREQ(a->entries[0]->key, "k");
  EXPECT_STREQ(a->entries[0]->value, "abc");
  EXPECT_STREQ(a->entries[1]->key, "y");
  int headerLine = 1;
  for (size_t at = text.find("[a]"); at > 0; --at)
    if (text[at - 1] == '\n') ++headerLine;
  EXPECT_EQ(a->headerLine, headerLine);
  EXPECT_GT(d->sections[1]->entries.size(), 100u);
  EXPECT_NE(d->lastWriteTime, 0u);
}
