/*
 * Runs the directory listing and the last-write-time query on real files, in a folder that the
 * fixture makes for each test and removes afterwards. Tests create files through wide paths with
 * touch, then build UTF-8 patterns from dir() and compare the names that come back. The fixture's
 * status is shared by the calls of a test: a warning lets the next call run, but an error would
 * stop it. Checks that expect several separate results therefore use records of their own.
 */
#include "pxidrivertools/winlap/Filesystem.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zqerr/codes.h"

namespace fs = std::filesystem;
namespace Filesystem = nZqPxiDriverTools_1_0::Filesystem;

namespace {

// Converts from the wide form, because the path's own narrow text would use the system code page
// and could lose characters.
std::string utf8(const fs::path& path)
{
   const std::wstring wide = path.wstring();
   // The length -1 means up to and including the closing zero, so the size returned counts that
   // zero as well. The string is made one shorter, and the second call writes the zero over the
   // string's own terminator. If the conversion fails, the size is 0 and the text stays empty.
   const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
   std::string text(length > 0 ? length - 1 : 0, '\0');
   WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
   return text;
}

// A fresh folder in the temporary folder, removed with everything in it.
class FilesystemTest : public ::testing::Test
{
protected:
   FilesystemTest()
   {
      wchar_t temp[MAX_PATH + 1];
      GetTempPathW(MAX_PATH + 1, temp);
      // The process id keeps test programs running side by side apart, and the tick count varies
      // the name from one time to the next.
      folder = fs::path(temp) / (L"zqkvx-fs-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64()));
      fs::create_directories(folder);
   }
   ~FilesystemTest() override
   {
      // With an error code the removal reports failure without throwing, which a destructor must
      // not do.
      std::error_code ignored;
      fs::remove_all(folder, ignored);
   }

   void touch(const fs::path& name)
   {
      // The stream is a temporary and closes at the end of this statement, so the file is complete
      // before the next call looks for it.
      std::ofstream(folder / name) << "[s]\n";
   }

   // Folder text with its trailing backslash.
   std::string dir() const { return utf8(folder) + "\\"; }

   // The order in which the system's search returns names depends on the file system, so tests
   // with several files compare sorted lists.
   std::vector<std::string> sorted(std::vector<std::string> names)
   {
      std::sort(names.begin(), names.end());
      return names;
   }

   fs::path folder;
   tStatusRecord status;
};

TEST_F(FilesystemTest, listsTheMatchingFilesWithTheirFolder)
{
   touch("a.ini");
   touch("b.ini");
   touch("c.txt");
   std::vector<std::string> names{"kept"};
   Filesystem::listDirectory((dir() + "*.ini").c_str(), names, status);
   EXPECT_EQ(status.code, 0);
   ASSERT_EQ(names.size(), 3u);
   EXPECT_EQ(names[0], "kept");  // appended behind what the list held
   // Takes the earlier entry out, so that only the names found are sorted and compared.
   names.erase(names.begin());
   EXPECT_EQ(sorted(names), (std::vector<std::string>{dir() + "a.ini", dir() + "b.ini"}));
}

TEST_F(FilesystemTest, namesAreUtf8)
{
   // U+4E2D is missing from Western code pages, so a listing that went through one could not
   // return E4 B8 AD.
   touch(L"Caf\u00e9 \u4e2d.ini");
   std::vector<std::string> names;
   Filesystem::listDirectory((dir() + "*.ini").c_str(), names, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(names, std::vector<std::string>{dir() + "Caf\xC3\xA9 \xE4\xB8\xAD.ini"});

   // and a UTF-8 pattern finds it
   names.clear();
   Filesystem::listDirectory((dir() + "Caf\xC3\xA9*").c_str(), names, status);
   EXPECT_EQ(names.size(), 1u);
}

TEST_F(FilesystemTest, noMatchIsAWarningThatALaterErrorReplaces)
{
   std::vector<std::string> names;
   Filesystem::listDirectory((dir() + "*.ini").c_str(), names, status);
   EXPECT_EQ(status.code, kZqDtWarnNoMatch);
   EXPECT_TRUE(names.empty());

   // the status stays usable: the next folder is still listed
   fs::create_directories(folder / "sub");
   touch("sub\\x.ini");
   // The status still holds the warning from the first listing. A caller can therefore go through
   // several folders with one status.
   Filesystem::listDirectory((dir() + "sub\\*.ini").c_str(), names, status);
   EXPECT_EQ(names, std::vector<std::string>{dir() + "sub\\x.ini"});

   // A folder that doesn't exist is an error, unlike an existing folder without a match, and it
   // replaces the warning.
   Filesystem::listDirectory((dir() + "missing\\*.ini").c_str(), names, status);
   EXPECT_EQ(status.code, kZqDtErrSearchFailed);
   EXPECT_STREQ(status.file, "pxidrivertools/winlap/Filesystem.cpp");
}

// Each name found is appended to the pattern's text up to its last separator,
// as written. A pattern ending in separators names no entry: the system's
// search finds nothing for it.
TEST_F(FilesystemTest, folderPartOfUnusualPatterns)
{
   touch("a.ini");
   const std::string base = utf8(folder);
   // Keeps the last backslash, so the folder's own name can be added directly. The row without any
   // file name expects exactly that text.
   const std::string parent = base.substr(0, base.find_last_of('\\') + 1);
   struct
   {
      std::string pattern;
      int32_t code;
      std::vector<std::string> expected;
   } cases[] = {
      {base + "/a.ini", 0, {base + "/a.ini"}},        // forward slash
      {base, 0, {parent + folder.filename().string()}},  // the folder itself, found in its parent
      {base + "\\.\\a.ini", 0, {base + "\\.\\a.ini"}},  // a dot step stays as written
      {base + "\\\\", kZqDtWarnNoMatch, {}},            // trailing backslashes
      {base + "/", kZqDtWarnNoMatch, {}},
      {base + "\\a.ini\\", kZqDtWarnNoMatch, {}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.pattern);
      // A new record per pattern, so no row sees a code left by another. The trace names the
      // pattern when a check fails.
      tStatusRecord fresh;
      std::vector<std::string> names;
      Filesystem::listDirectory(c.pattern.c_str(), names, fresh);
      EXPECT_EQ(fresh.code, c.code);
      EXPECT_EQ(names, c.expected);
   }
}

TEST_F(FilesystemTest, patternWithoutFolderGivesBareNames)
{
   touch("only.ini");
   wchar_t previous[MAX_PATH + 1];
   GetCurrentDirectoryW(MAX_PATH + 1, previous);
   // A pattern without a folder is looked up in the current directory, which belongs to the whole
   // process.
   ASSERT_TRUE(SetCurrentDirectoryW(folder.wstring().c_str()));
   std::vector<std::string> names;
   Filesystem::listDirectory("*.ini", names, status);
   // Restored before the checks and before the fixture's destructor, since Windows doesn't remove
   // a folder that is a process's current directory.
   SetCurrentDirectoryW(previous);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(names, std::vector<std::string>{"only.ini"});
}

TEST_F(FilesystemTest, badArgumentsAndFailedStatus)
{
   std::vector<std::string> names;
   Filesystem::listDirectory("", names, status);
   EXPECT_EQ(status.code, kZqDtErrEmptyPattern);
   tStatusRecord other;
   Filesystem::listDirectory(nullptr, names, other);
   EXPECT_EQ(other.code, kZqDtErrEmptyPattern);

   touch("a.ini");
   tStatusRecord failed;
   // Any negative code counts as an error, even one set directly without a place or component.
   failed.code = -7;
   Filesystem::listDirectory((dir() + "*.ini").c_str(), names, failed);
   EXPECT_TRUE(names.empty());
   // A value to recognise: a call that does nothing must leave the 5 as it is and not set it to 0.
   uint64_t time = 5;
   Filesystem::getLastWriteTime((dir() + "a.ini").c_str(), &time, failed);
   EXPECT_EQ(time, 5u);
   EXPECT_EQ(failed.code, -7);

   tStatusRecord noOutput;
   // The file exists and only the output pointer is missing, so the error can't come from the
   // path.
   Filesystem::getLastWriteTime((dir() + "a.ini").c_str(), nullptr, noOutput);
   EXPECT_EQ(noOutput.code, kZqDtErrInvalidArgument);
   tStatusRecord noPath;
   Filesystem::getLastWriteTime("", &time, noPath);
   EXPECT_EQ(noPath.code, kZqDtErrInvalidArgument);
}

TEST_F(FilesystemTest, lastWriteTimeOfFileAndFolder)
{
   touch("t.ini");
   const std::wstring file = (folder / "t.ini").wstring();
   // Give the file a known time and read it back.
   const uint64_t known = 0x01D9ABCD12345670ull;
   // The right to write attributes is enough for setting times, so the contents are not opened for
   // writing.
   HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
   ASSERT_NE(handle, INVALID_HANDLE_VALUE);
   // The low half comes first: 12345670, then 01D9ABCD. The time counts steps of 100 nanoseconds,
   // and the comparison below is exact, so the temporary folder must be on a file system that
   // stores them all, such as NTFS.
   FILETIME set{static_cast<DWORD>(known), static_cast<DWORD>(known >> 32)};
   ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &set));
   CloseHandle(handle);

   uint64_t time = 0;
   Filesystem::getLastWriteTime((dir() + "t.ini").c_str(), &time, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(time, known);

   uint64_t folderTime = 0;
   // The path is given without a trailing backslash. The system set this time itself, so the test
   // can only ask for a value other than 0.
   Filesystem::getLastWriteTime(utf8(folder).c_str(), &folderTime, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_NE(folderTime, 0u);
}

TEST_F(FilesystemTest, lastWriteTimeOfUtf8Path)
{
   touch(L"\u00e9t\u00e9.ini");
   uint64_t time = 0;
   Filesystem::getLastWriteTime((dir() + "\xC3\xA9t\xC3\xA9.ini").c_str(), &time, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_NE(time, 0u);
}

TEST_F(FilesystemTest, fileThatVanishesAfterListing)
{
   touch("gone.ini");
   std::vector<std::string> names;
   Filesystem::listDirectory((dir() + "*.ini").c_str(), names, status);
   // Ends the test if nothing was listed, because names[0] is used below.
   ASSERT_EQ(names.size(), 1u);
   fs::remove(folder / "gone.ini");

   uint64_t time = 3;
   // A listed name is no promise that the file is still there. The query fails with an error of
   // its own and leaves the earlier time in place.
   Filesystem::getLastWriteTime(names[0].c_str(), &time, status);
   EXPECT_EQ(status.code, kZqDtErrFileOpen);
   EXPECT_EQ(time, 3u);
}

}  // namespace
