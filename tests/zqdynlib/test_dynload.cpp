// Loading the test library (bin/zqtestlib.dll) and libraries and symbols that do
// not exist, with the descriptions of the failures.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/ProgramFolder.h"
#include "zqapal/quarks/memory/tMemory.h"
#include "zqdynlib/dynload.h"
#include "zqerr/codes.h"
#include "zqerr/tStatus.h"

namespace {

using Json = nlohmann::ordered_json;
using zqtest::programFolderW;
using tAdd = int32_t (*)(int32_t, int32_t);

// Loads a small test DLL through the loader's functions, resolves its symbols and compares the
// JSON descriptions that failures leave in the status. Expected texts are built from the system's
// own error messages, so they follow the language of the machine. Other tests copy the DLL into
// folders with unusual names, to follow a path from UTF-8 into the Windows call and back. A
// successful load gives the caller a reference to release with FreeLibrary; later tests rely on
// this when they check that the DLL is absent.
std::string utf8(const std::wstring& wide)
{
   // A length of -1 makes the call include the terminator in the size, so even an empty string
   // gives 1. The resize below removes that extra character again.
   const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
   std::string text(static_cast<size_t>(size), '\0');
   WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], size, nullptr, nullptr);
   text.resize(static_cast<size_t>(size) - 1);
   return text;
}

std::wstring moduleFileName(HMODULE module)
{
   wchar_t path[MAX_PATH];
   const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
   return std::wstring(path, length);
}

// The system's text for a Win32 error, as the loader asks for it.
std::string systemText(DWORD error)
{
   char* message = nullptr;
   // With the allocate flag the function stores the address of a buffer of its own in message,
   // hence the cast of a pointer to a pointer. The ignore-inserts flag leaves placeholders such as
   // %1 in the text, as no arguments are passed.
   FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                  nullptr, error, 0x0400, reinterpret_cast<char*>(&message), 0, nullptr);
   // If the system has no text for the code, message stays null and the result is empty; LocalFree
   // accepts null.
   std::string text = message ? message : "";
   LocalFree(message);
   return text;
}

// JSON string escaping for the texts used here (quotes, backslashes, CR, LF).
std::string escaped(const std::string& text)
{
   std::string out;
   for (char c : text)
   {
      switch (c)
      {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
      }
   }
   return out;
}

// The whole description of a failure, with the line taken from the text.
std::string expectedDescription(const tStatus& status, const char* key, const std::string& value, DWORD error)
{
   // Only the line is taken from the actual description, since the test cannot know it. Everything
   // else is built here, so the comparison also fixes member order, spacing and escaping.
   const Json parsed = Json::parse(status.descriptionText());
   const std::string message = systemText(error);
   // The debug text is the same for a failed load and a failed symbol lookup; the key, "path" or
   // "zqdynlib_symbol", tells them apart. The "string" member is left out when the system has no
   // message.
   return std::string("{\"error_constant\":\"zqapalerr_invalidParameter\",\"file\":\"zqdynlib/dynload.cpp\",") +
          "\"line\":" + std::to_string(parsed.at("line").get<int>()) + ",\"component\":\"zqkvxpxi\"," +
          "\"zqdynlib_debug\":{\"debug\":\"failed to zqdynlib_load library\",\"" + key + "\":\"" + escaped(value) +
          "\"},\"internal_error\":{\"api\":\"win32\",\"code\":" + std::to_string(error) +
          (message.empty() ? "" : ",\"string\":\"" + escaped(message) + "\"") + "}}";
}

// The ordered JSON type keeps members as they stand in the text, so the result shows the order in
// which they were written.
std::vector<std::string> keysOf(const Json& object)
{
   std::vector<std::string> keys;
   for (auto it = object.begin(); it != object.end(); ++it)
      keys.push_back(it.key());
   return keys;
}

// Copies bin/zqtestlib.dll into a folder of the given name below bin/.
class TestLibraryCopy
{
public:
   explicit TestLibraryCopy(const std::wstring& folderName)
      : _folder(programFolderW() + folderName + L"\\")
   {
      CreateDirectoryW(_folder.c_str(), nullptr);
      // Only the copy decides ok(). The folder may already exist, and FALSE lets the copy
      // overwrite a file left there.
      _ok = CopyFileW((programFolderW() + L"zqtestlib.dll").c_str(), (_folder + L"zqtestlib.dll").c_str(), FALSE);
   }
   // The file goes first because RemoveDirectoryW takes only empty folders. A test must free the
   // library before this runs, as Windows does not delete a DLL that is still loaded.
   ~TestLibraryCopy()
   {
      DeleteFileW((_folder + L"zqtestlib.dll").c_str());
      RemoveDirectoryW(_folder.c_str());
   }
   bool ok() const { return _ok; }
   const std::wstring& folder() const { return _folder; }

private:
   std::wstring _folder;
   bool _ok = false;
};

TEST(DynLoad, LoadsByBareNameAndResolvesSymbols)
{
   tStatus status;
   HMODULE module = zqdynlib_load("zqtestlib.dll", &status);
   ASSERT_NE(module, nullptr);
   EXPECT_EQ(status.code, 0);
   // Success must leave the description unallocated.
   EXPECT_EQ(status.description, nullptr);
   auto add = zqdynlib_getSymbolAs<tAdd>(module, "zqtestlib_add", &status);
   ASSERT_NE(add, nullptr);
   EXPECT_EQ(add(40, 2), 42);
   auto name = zqdynlib_getSymbolAs<const char* (*)()>(module, "zqtestlib_name", &status);
   ASSERT_NE(name, nullptr);
   EXPECT_STREQ(name(), "zqtestlib");
   EXPECT_EQ(status.code, 0);
   // found in the program's folder
   EXPECT_EQ(moduleFileName(module), programFolderW() + L"zqtestlib.dll");
   // Gives back the reference from the load; a leftover one would break the tests that expect no
   // loaded module.
   FreeLibrary(module);
}

TEST(DynLoad, LoadsByFullPath)
{
   tStatus status;
   const std::string path = utf8(programFolderW() + L"zqtestlib.dll");
   HMODULE module = zqdynlib_load(path.c_str(), &status);
   ASSERT_NE(module, nullptr) << status.descriptionText();
   EXPECT_EQ(status.code, 0);
   EXPECT_NE(zqdynlib_getSymbol(module, "zqtestlib_add", &status), nullptr);
   FreeLibrary(module);
}

TEST(DynLoad, AMissingLibraryIsDescribedInFull)
{
   tStatus status;
   EXPECT_EQ(zqdynlib_load("zqnosuchlibrary.dll", &status), nullptr);
   EXPECT_EQ(status.code, zqapalerr_invalidParameter);

   const Json description = Json::parse(status.descriptionText());
   EXPECT_EQ(keysOf(description), (std::vector<std::string>{"error_constant", "file", "line", "component",
                                                             "zqdynlib_debug", "internal_error"}));
   EXPECT_EQ(keysOf(description["zqdynlib_debug"]), (std::vector<std::string>{"debug", "path"}));
   EXPECT_EQ(description["zqdynlib_debug"]["path"], "zqnosuchlibrary.dll");
   EXPECT_EQ(description["internal_error"]["api"], "win32");
   EXPECT_EQ(description["internal_error"]["code"], ERROR_MOD_NOT_FOUND);
   EXPECT_GT(description["line"].get<int>(), 0);

   // the system's own text with its line end, escaped
   const std::string message = systemText(ERROR_MOD_NOT_FOUND);
   ASSERT_FALSE(message.empty());
   // The line end makes sure that the escaping of CR and LF is really exercised.
   EXPECT_EQ(message.substr(message.size() - 2), "\r\n");
   // Parsing undoes the escaping, so this compares content, while the next check compares the raw
   // text byte for byte.
   EXPECT_EQ(description["internal_error"]["string"], message);
   EXPECT_EQ(status.descriptionText(),
             expectedDescription(status, "path", "zqnosuchlibrary.dll", ERROR_MOD_NOT_FOUND));
}

TEST(DynLoad, AMissingSymbolIsDescribedInFull)
{
   tStatus status;
   HMODULE module = zqdynlib_load("zqtestlib.dll", &status);
   ASSERT_NE(module, nullptr);
   EXPECT_EQ(zqdynlib_getSymbol(module, "zqtestlib_missing", &status), nullptr);
   EXPECT_EQ(status.code, zqapalerr_invalidParameter);

   const Json description = Json::parse(status.descriptionText());
   EXPECT_EQ(keysOf(description["zqdynlib_debug"]), (std::vector<std::string>{"debug", "zqdynlib_symbol"}));
   EXPECT_EQ(description["zqdynlib_debug"]["debug"], "failed to zqdynlib_load library");
   EXPECT_EQ(description["zqdynlib_debug"]["zqdynlib_symbol"], "zqtestlib_missing");
   EXPECT_EQ(description["internal_error"]["code"], ERROR_PROC_NOT_FOUND);
   EXPECT_EQ(status.descriptionText(),
             expectedDescription(status, "zqdynlib_symbol", "zqtestlib_missing", ERROR_PROC_NOT_FOUND));

   // the load and the resolution record different lines
   tStatus loadStatus;
   // Both failures carry the same debug text, so the line is what shows the failing step.
   zqdynlib_load("zqnosuchlibrary.dll", &loadStatus);
   EXPECT_NE(Json::parse(loadStatus.descriptionText())["line"], description["line"]);
   FreeLibrary(module);
}

TEST(DynLoad, TheFirstFailureWins)
{
   tStatus status;
   HMODULE module = zqdynlib_load("zqtestlib.dll", &status);
   ASSERT_NE(module, nullptr);
   EXPECT_EQ(zqdynlib_getSymbol(module, "first_missing", &status), nullptr);
   // Kept as a copy, because the pointer in the status would show any later change to the text
   // instead of the original.
   const std::string first = status.descriptionText();
   ASSERT_NE(first.find("first_missing"), std::string::npos);

   // later resolutions and loads with the same status do nothing
   EXPECT_EQ(zqdynlib_getSymbol(module, "second_missing", &status), nullptr);
   // This symbol exists, so null shows that the call stops at the status before looking it up.
   EXPECT_EQ(zqdynlib_getSymbol(module, "zqtestlib_add", &status), nullptr);
   EXPECT_EQ(zqdynlib_load("zqtestlib.dll", &status), nullptr);
   EXPECT_EQ(zqdynlib_load("zqnosuchlibrary.dll", &status), nullptr);
   EXPECT_EQ(status.code, zqapalerr_invalidParameter);
   EXPECT_EQ(status.descriptionText(), first);
   FreeLibrary(module);
}

TEST(DynLoad, AFailureReplacesAWarning)
{
   tStatus status;
   // A positive code is a warning: it does not stop the load, and the error then takes its place.
   status.code = 313300;
   EXPECT_EQ(zqdynlib_load("zqnosuchlibrary.dll", &status), nullptr);
   EXPECT_EQ(status.code, zqapalerr_invalidParameter);
   EXPECT_EQ(Json::parse(status.descriptionText())["zqdynlib_debug"]["path"], "zqnosuchlibrary.dll");
}

TEST(DynLoad, ALongPathGrowsTheDescription)
{
   tStatus status;
   // The path has 3019 characters, and its three backslashes and two quotes each gain one in JSON,
   // which makes 3024. That passes 2048, so the description needs at least 4096 bytes.
   const std::string path = "C:\\" + std::string(3000, 'p') + "\\\"quoted\"\\zq.dll";
   EXPECT_EQ(zqdynlib_load(path.c_str(), &status), nullptr);
   EXPECT_EQ(status.code, zqapalerr_invalidParameter);
   EXPECT_GE(status.descriptionCapacity, 4096u);
   const Json description = Json::parse(status.descriptionText());
   EXPECT_EQ(description["zqdynlib_debug"]["path"], path);
   // Only the presence of a code is checked, not which one the system gives for such a path.
   EXPECT_TRUE(description["internal_error"].contains("code"));
}

TEST(DynLoad, APathOutsideTheBasicMultilingualPlane)
{
   // U+1F600 is the surrogate pair D83D DE00 in UTF-16
   const std::wstring folderName = std::wstring(L"zqdyn-\xD83D\xDE00");
   TestLibraryCopy copy(folderName);
   ASSERT_TRUE(copy.ok());
   const std::string path = utf8(copy.folder() + L"zqtestlib.dll");
   // Checks the input itself: the folder name must reach the loader as one four-byte UTF-8
   // sequence.
   ASSERT_NE(path.find("zqdyn-\xF0\x9F\x98\x80\\"), std::string::npos);

   tStatus status;
   HMODULE module = zqdynlib_load(path.c_str(), &status);
   ASSERT_NE(module, nullptr) << status.descriptionText();
   // The program's folder holds a DLL of the same name, so the full path is compared to show which
   // one was loaded.
   EXPECT_EQ(moduleFileName(module), copy.folder() + L"zqtestlib.dll");
   EXPECT_EQ(zqdynlib_getSymbolAs<tAdd>(module, "zqtestlib_add", &status)(1, 2), 3);
   FreeLibrary(module);

   // a failure there keeps the path exactly as given
   tStatus missing;
   const std::string missingPath = utf8(copy.folder() + L"zqnosuch.dll");
   EXPECT_EQ(zqdynlib_load(missingPath.c_str(), &missing), nullptr);
   EXPECT_EQ(Json::parse(missing.descriptionText())["zqdynlib_debug"]["path"], missingPath);
}

TEST(DynLoad, ALoneE9ByteIsTheCharacterU00E9)
{
   TestLibraryCopy copy(L"zqdyn-\u00E9");
   ASSERT_TRUE(copy.ok());
   // the folder name as one Latin-1 byte: not valid UTF-8
   std::string path = utf8(copy.folder() + L"zqtestlib.dll");
   const size_t at = path.find("zqdyn-\xC3\xA9");
   ASSERT_NE(at, std::string::npos);
   // Two bytes become one. A lone E9 announces a three-byte sequence that does not follow, so the
   // loader takes it as the character U+00E9 and finds the same folder.
   path.replace(at, std::strlen("zqdyn-\xC3\xA9"), "zqdyn-\xE9");

   tStatus status;
   HMODULE module = zqdynlib_load(path.c_str(), &status);
   ASSERT_NE(module, nullptr) << status.descriptionText();
   EXPECT_EQ(moduleFileName(module), copy.folder() + L"zqtestlib.dll");
   FreeLibrary(module);

   // the description keeps the byte as the caller gave it
   tStatus missing;
   // Cuts the 13 characters of the file name and keeps the folder with its single byte.
   const std::string missingPath = path.substr(0, path.size() - std::strlen("zqtestlib.dll")) + "zqnosuch.dll";
   EXPECT_EQ(zqdynlib_load(missingPath.c_str(), &missing), nullptr);
   // Searches the raw text, since the lone byte is not valid UTF-8 and the JSON parser would
   // reject it.
   EXPECT_NE(std::string(missing.descriptionText()).find("\"path\":\"" + escaped(missingPath) + "\""),
             std::string::npos);
}

TEST(DynLoad, OutOfMemoryInThePathConversionLoadsNothing)
{
   tStatus status;
   // 0 makes the next allocation fail and -1 ends the simulation. The setting is global, so it is
   // reset before the checks, which allocate themselves.
   nZQAPAL000::tMemory::failAfter(0);
   HMODULE module = zqdynlib_load("zqtestlib.dll", &status);
   nZQAPAL000::tMemory::failAfter(-1);
   EXPECT_EQ(module, nullptr);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   EXPECT_EQ(Json::parse(status.descriptionText())["error_constant"], "zqapalerr_memoryFull");
   EXPECT_EQ(GetModuleHandleA("zqtestlib.dll"), nullptr);
}

TEST(DynLoad, NothingHappensWhenTheStatusHoldsAnError)
{
   tStatus status;
   status.code = -313002;
   EXPECT_EQ(zqdynlib_load("zqtestlib.dll", &status), nullptr);
   EXPECT_EQ(GetModuleHandleA("zqtestlib.dll"), nullptr);
   // kernel32.dll is in every Windows process and exports this function, so null can come only
   // from the error in the status.
   EXPECT_EQ(zqdynlib_getSymbol(GetModuleHandleA("kernel32.dll"), "GetLastError", &status), nullptr);
   EXPECT_EQ(status.code, -313002);
   // The earlier error stays as it was, and no description is added to it.
   EXPECT_EQ(status.description, nullptr);
}

}  // namespace
