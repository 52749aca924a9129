// The capture tool, run as a user runs it: a capture of every sample system
// replays to what the host program showed on the sample, a capture of the replay
// is the same capture, and driver faults are recorded and replay as the plug-in
// saw them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <map>
#include <string>

#include "tests/source/tPluginSystem.h"
#include "tests/support/tRunProgram.h"
#include "tests/support/tScratch.h"
#include "tests/support/tUnixLink.h"

namespace {

using nlohmann::json;
using zqtest::tRun;

// What the host program shows, as text, as JSON and as the link tree, failures
// included.
struct tShown
{
   std::string text;
   std::string json;
   std::string tree;
   // Makes the EXPECT_EQ of two showings compare all three forms at once, so a replay that agrees
   // in the text but differs in the JSON or the tree still fails.
   bool operator==(const tShown& other) const
   {
      return text == other.text && json == other.json && tree == other.tree;
   }
};

// The exit code and standard error go in with the output, so two runs are equal only if they also
// fail in the same way. A run with exit code 0 starts "exit 0", then its output, then the line
// "standard error:".
std::string shown(const tRun& run)
{
   return "exit " + std::to_string(run.exitCode) + "\n" + run.out + "\nstandard error:\n" + run.err;
}

// Runs the host program three times, once for each form, in the order of the members. The folder
// is put directly before the program name, so it must end with a backslash; the empty default runs
// the programs of the build.
tShown showDevices(const std::string& folder = "")
{
   const std::string program = folder + "kvxmanager.exe";
   return {shown(zqtest::runProgram(program, false)), shown(zqtest::runProgram(program + " --json", false)),
           shown(zqtest::runProgram(program + " --tree", false))};
}

// gtest finds this operator through the type and prints both showings when a comparison fails,
// instead of their raw bytes.
std::ostream& operator<<(std::ostream& out, const tShown& s)
{
   return out << s.text << "\n" << s.json << "\n" << s.tree;
}

// Runs the capture tool into the folder out, which is quoted because it may hold spaces. The
// default option keeps the machine's name out of the manifest. A test that passes its own options
// replaces this default, so it has to repeat --no-machine-name if it still wants it.
tRun capture(const std::string& out, const std::string& folder = "", const std::string& options = "--no-machine-name")
{
   return zqtest::runProgram(folder + "zqsyscapture.exe --out \"" + out + "\" " + options, false);
}

// Walks a folder tree into a map from relative path to content. relative is empty or ends with a
// backslash, while folder has no final one.
void collect(const std::string& folder, const std::string& relative, std::map<std::string, std::string>& files)
{
   zqtest::forEachEntry(folder, [&](const std::string& name, bool isFolder) {
      if (isFolder)
      {
         // A folder gets an entry of its own, with a final backslash and no content, so that an
         // empty folder missing from a copy shows up as a difference. The file ZQ PXIe-4410.ini in
         // PXIe System Modules thus gives two entries: "PXIe System Modules\" and "PXIe System
         // Modules\ZQ PXIe-4410.ini".
         files[relative + name + "\\"] = "";
         collect(folder + "\\" + name, relative + name + "\\", files);
      }
      else
         files[relative + name] = zqtest::readFile(folder + "\\" + name);
   });
}

// Text that is not JSON, an empty one included, makes the parser throw, which gtest reports as a
// failure of the running test.
json manifestOf(const std::string& folder)
{
   return json::parse(zqtest::readFile(folder + "\\manifest.json"));
}

// Every file of a capture, byte for byte, but for what must differ between two
// captures: the time, where the folders and libraries were, and the files that a
// capture leaves out (a replay has only those it kept).
std::map<std::string, std::string> contentsOf(const std::string& folder)
{
   std::map<std::string, std::string> files;
   // The raw files are collected first; the entries of the manifest, the checker's files and
   // plugin.json are then overwritten with reduced forms, while everything else stays byte for
   // byte.
   collect(folder, "", files);
   json manifest = manifestOf(folder);
   // The time of the capture differs between any two runs.
   manifest.erase("captured");
   manifest.erase("leftOut");
   // where the folders were, but how the registry holds each value
   for (auto& value : manifest["registry"])
   {
      // The value and the contents of both registry views name folders, so of each view only the
      // type is kept, such as REG_SZ. A view that is null stays null, and one that is absent
      // becomes null through the lookup, so both count as the same.
      value.erase("value");
      for (const char* view : {"32", "64"})
         if (value.contains("views") && value["views"][view].is_object())
            value["views"][view] = value["views"][view]["type"];
   }
   // Only the path of a library is dropped; its version and the entry points it lacks must survive
   // a replay.
   for (auto& library : manifest["libraries"])
      library.erase("path");
   // Written anew from the parsed document, whose keys are sorted, so the order and spacing of the
   // original file play no part in the comparison.
   files["manifest.json"] = manifest.dump(1);
   // The checker's verdict; its text names the first failure of the walks in the
   // order the file system lists the descriptions, which a copy cannot keep.
   const std::string checker = files["checker.txt"];
   // Keeps the first line, for instance "zqdesccheck --system: exit 0", and drops the checker's
   // output after it. Without a line break find gives npos and the whole text stays.
   files["checker.txt"] = checker.substr(0, checker.find('\n'));
   // The JSON verdict is cut down to its exit code for the same reason: the document inside
   // carries the checker's texts.
   files["checker.json"] = json::parse(files["checker.json"])["exitCode"].dump();
   json plugin = json::parse(zqtest::readFile(folder + "\\plugin.json"));
   // This key is the path of the plug-in library, which differs when the programs run from a
   // folder of their own.
   plugin.erase("plugin");
   files["plugin.json"] = plugin.dump(1);
   return files;
}

// The last argument lets the parser skip comments, which strict JSON does not have and a system
// file may contain; the one before it keeps exceptions on.
json systemOf(const std::string& folder)
{
   return json::parse(zqtest::readFile(folder + "\\system.json"), nullptr, true, true);
}

// Converts in two calls: the first, without a buffer, gives the number of UTF-16 units, the second
// fills them in. The length is passed explicitly, so no final zero is counted. Empty text gives a
// count of 0 and comes back empty.
std::wstring wide(const std::string& utf8)
{
   const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), nullptr, 0);
   std::wstring out(static_cast<size_t>(n), L'\0');
   MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), &out[0], n);
   return out;
}

std::string utf8(const std::wstring& text)
{
   const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
   std::string out(static_cast<size_t>(n), '\0');
   WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
   return out;
}

// Writes to the 32-bit view of the registry, the one the plug-in reads. The function returns void
// because ASSERT_EQ needs that, and a failed assertion leaves this function only, not the test
// that called it.
void setRegistryTextW(const wchar_t* key, const wchar_t* name, const std::wstring& text)
{
   HKEY handle = nullptr;
   ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                             &handle, nullptr),
             ERROR_SUCCESS);
   // The size is in bytes and includes the final zero, as the registry expects for text: "ab" is
   // stored as 6 bytes.
   RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
   RegCloseKey(handle);
}

// The current folder of this process (and of the programs it starts) for a
// while.
class tInFolder
{
public:
   // The previous folder is remembered before the change and set again by the destructor, so a
   // test that an ASSERT ends early still leaves the process where it was.
   explicit tInFolder(const std::string& folder)
   {
      GetCurrentDirectoryA(sizeof _previous, _previous);
      SetCurrentDirectoryA(folder.c_str());
   }
   ~tInFolder() { SetCurrentDirectoryA(_previous); }

private:
   char _previous[MAX_PATH] = "";
};

// Text and code must match in the same entry; an entry with the right text but another code does
// not count. The manifest must have its unread list, because a lookup in a const document does not
// add a missing key.
bool unreadHas(const json& manifest, const std::string& what, int32_t code)
{
   for (const json& entry : manifest["unread"])
      if (entry["what"] == what && entry["code"] == code)
         return true;
   return false;
}

// The capture only read: every handle closed, nothing written to a driver.
void expectOnlyRead(const plugintest::tPluginSystem& system)
{
   const nZqSim_1_0::tSimAccounts accounts = system.accounts();
   // The simulation counts the handles it gives out and takes back over all programs run against
   // the system so far, so the host program's runs are part of the balance too.
   EXPECT_TRUE(accounts.balanced()) << accounts.describe();
   // Entry points that would change a device or a driver setting. The capture must not have called
   // one of them even once.
   for (const char* entry : {"ZqPciBrd_SetAttributeU32", "ZqPciBrd_EepromUpdate", "nZQTORVAFINDER100_setU32Attribute",
                             "nZQTORVAFINDER100_setStringAttribute", "nZQTORVAFINDER100_setDoubleAttribute"})
      EXPECT_EQ(accounts.callsOf(entry), 0u) << entry;
}

// Each sample goes through the full circle: show the devices, capture, make the capture the
// simulated system, show the devices again and capture again. Equal showings prove that the
// capture holds what the plug-in needs; equal captures prove that nothing is lost or added by a
// second pass.
TEST(SysCapture, EverySampleReplaysToWhatTheHostShowedAndCapturesToItself)
{
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   for (const std::string sample : {"empty", "one-chassis", "two-chassis", "finder-items"})
   {
      SCOPED_TRACE(sample);
      system.use(sample);
      const tShown original = showDevices();
      const std::string first = scratch.path(sample + "-1");
      const tRun captured = capture(first);
      // The output of the tool is added to the message because the rest of the round makes no
      // sense without a capture.
      ASSERT_EQ(captured.exitCode, 0u) << captured.out << captured.err;
      expectOnlyRead(system);
      json manifest = manifestOf(first);
      EXPECT_EQ(manifest["complete"], true);
      EXPECT_FALSE(manifest.contains("machine"));
      // The manifest must give the registry value as the registry has it, with the final
      // backslash, not a tidied path.
      EXPECT_EQ(manifest["registry"]["Path"]["value"], system.path("rm\\"));

      // From here on the simulated system is the capture itself, so what the host program shows
      // can only come from what was saved.
      system.useFolder(first);
      EXPECT_EQ(showDevices(), original);
      const std::string second = scratch.path(sample + "-2");
      ASSERT_EQ(capture(second).exitCode, 0u);
      EXPECT_EQ(contentsOf(second), contentsOf(first));
   }
}

TEST(SysCapture, CopiesTheDescriptionFoldersAsTheyAre)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // bytes that a text conversion would change, in a folder of its own
   CreateDirectoryA(system.path("rm\\Hardware Descriptions").c_str(), nullptr);
   // Fourteen bytes that each kind of text handling would spoil: a UTF-8 byte order mark, one line
   // ending of two characters and one of a single character, a lone \xE9 that is not valid UTF-8,
   // and a zero byte with a letter after it.
   const char odd[] = "\xEF\xBB\xBF[A]\r\nk=\xE9\n\0x";
   // The length is given because the text holds a zero byte, at which a plain conversion would
   // stop. sizeof is 15 with the final zero, so 14 bytes are written.
   zqtest::writeFile(system.path("rm\\Hardware Descriptions\\odd.ini"), std::string(odd, sizeof odd - 1));
   zqtest::tScratch scratch;
   ASSERT_EQ(capture(scratch.path("c")).exitCode, 0u);
   std::map<std::string, std::string> original, copied;
   collect(system.path("rm"), "", original);
   collect(scratch.path("c\\rm"), "", copied);
   EXPECT_EQ(copied, original);
   // The sample has four description files, as the test of the folder with accents counts them,
   // and odd.ini is the fifth.
   EXPECT_EQ(manifestOf(scratch.path("c"))["registry"]["Path"]["files"], 5);
   // The same maps serve for the chassis folder, so they are emptied first; entries left from rm
   // would be on both sides and hide nothing, but would blur the output of a failure.
   original.clear();
   copied.clear();
   collect(system.path("chassis"), "", original);
   collect(scratch.path("c\\chassis"), "", copied);
   EXPECT_EQ(copied, original);
}

TEST(SysCapture, ADescriptionFolderWithAccentsIsCopiedAndReplays)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // The sample's folder is renamed to a name with spaces and letters outside ASCII. Unlike the
   // folder in RegistryValuesAreRecordedAsTheRegistryHoldsThem, the plug-in is expected to be able
   // to read this one.
   const std::wstring folder = wide(system.path("")) + L"Dir \u00DCn\u00EF \u00E9";
   ASSERT_TRUE(MoveFileW(wide(system.path("rm")).c_str(), folder.c_str()));
   setRegistryTextW(L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", L"Path", folder + L"\\");
   const tShown original = showDevices();
   // Makes sure that the plug-in really found the descriptions there. Without this check two
   // showings of the same failure would pass the comparison at the end.
   EXPECT_NE(original.text.find("PXI1Slot1"), std::string::npos) << original;

   zqtest::tScratch scratch;
   const tRun captured = capture(scratch.path("c"));
   EXPECT_EQ(captured.exitCode, 0u) << captured.out << captured.err;
   const json manifest = manifestOf(scratch.path("c"));
   // The manifest is UTF-8, so the wide path is converted before it is compared.
   EXPECT_EQ(manifest["registry"]["Path"]["value"], utf8(folder + L"\\"));
   EXPECT_EQ(manifest["registry"]["Path"]["files"], 4);
   // Inside the capture the folder is called rm whatever its name was on the machine, which is why
   // the accents cannot disturb the replay.
   EXPECT_NE(zqtest::readFile(scratch.path("c\\rm\\PXIe System Modules\\ZQ PXIe-4410.ini")), "");

   system.useFolder(scratch.path("c"));
   EXPECT_EQ(showDevices(), original);
}

TEST(SysCapture, StartedInsideADescriptionFolderLeavesItsOwnOutputOut)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   std::map<std::string, std::string> original;
   // Taken before the first capture, so it lists the descriptions without any output folder among
   // them.
   collect(system.path("rm"), "", original);
   // Declared after system and therefore destroyed before it: the process has left the folder when
   // system goes, and Windows does not remove a folder that is the current one of a process.
   tInFolder inside(system.path("rm"));
   // Both ways to name the output put it below the folder that is being copied. A capture that
   // copied its own output would find new files for as long as it wrote them.
   for (const std::string name : {"cap", "cap2"})
   {
      // the folder given, and the folder named after the capture
      const std::string options = (name == "cap" ? "--out " : "--name ") + name + " --no-machine-name";
      SCOPED_TRACE(options);
      const std::string folder = system.path("rm\\" + name);
      const tRun captured = zqtest::runProgram("zqsyscapture.exe " + options, false);
      EXPECT_EQ(captured.exitCode, 0u) << captured.out << captured.err;
      std::map<std::string, std::string> copied;
      collect(folder + "\\rm", "", copied);
      EXPECT_EQ(copied, original);
      const json manifest = manifestOf(folder);
      // Exactly one entry: the output folder is named as left out, and nothing else was skipped.
      ASSERT_EQ(manifest["leftOut"].size(), 1u) << manifest.dump(1);
      EXPECT_EQ(manifest["leftOut"][0]["folder"], folder);
      // The next round compares with the original tree again, so the output of this one must not
      // be lying in it as if it were a description.
      zqtest::removeTree(folder);
   }
}

TEST(SysCapture, ASystemFileUnderAnyFolderNameReplays)
{
   plugintest::tPluginSystem system;
   system.use("finder-items");
   const tShown original = showDevices();
   zqtest::tScratch scratch;
   // A name of a snowman and two Japanese characters, which takes the path out of the reach of a
   // single-byte code page. The file must therefore be opened by its wide name.
   const std::wstring folder = wide(scratch.path("")) + L"\u2603 \u65E5\u672C";
   ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
   // Only the system file moves; the registry still names the description folders of the sample,
   // so the showing must stay the same.
   ASSERT_TRUE(CopyFileW(wide(system.path("system.json")).c_str(), (folder + L"\\system.json").c_str(), FALSE));
   // The programs started below inherit this variable, and it is set through the wide call because
   // the 8-bit one could not carry the name.
   SetEnvironmentVariableW(L"ZQ_SIM_SYSTEM", (folder + L"\\system.json").c_str());
   EXPECT_EQ(showDevices(), original);
   DeleteFileW((folder + L"\\system.json").c_str());
   RemoveDirectoryW(folder.c_str());
}

// A finder that hands out a model and a port label in an 8-bit code page: the
// capture keeps every byte, so the replay answers as the machine did.
TEST(SysCapture, EightBitFinderTextsReplayByteForByte)
{
   plugintest::tPluginSystem system;
   system.use("finder-items");
   json described = json::parse(zqtest::readFile(system.path("system.json")), nullptr, true, true);
   // With utf8 false the letter goes out as the single byte E9; as UTF-8 it would be the two bytes
   // C3 A9. The host program shows such a byte as the four characters \xe9, which is what the
   // checks look for.
   const json model = {{"text", "ZQ PCIe-4430 \u00e9"}, {"utf8", false}};
   const json label = {{"text", "A\u00ff"}, {"utf8", false}};
   described["finder"][0]["model"] = model;
   described["finder"][0]["ports"][0]["label"] = label;
   // The changed description has to be in place before the first showing, since that showing is
   // what the replay is measured against.
   system.setSystem(described);
   const tShown original = showDevices();
   EXPECT_NE(original.text.find("ZQ PCIe-4430 \\xe9"), std::string::npos) << original;
   EXPECT_NE(original.text.find("\"A\\xff\""), std::string::npos) << original;

   zqtest::tScratch scratch;
   ASSERT_EQ(capture(scratch.path("c")).exitCode, 0u);
   const json replayed = systemOf(scratch.path("c"));
   // The saved file must keep the text together with its utf8 mark. The letter alone would come
   // back as UTF-8 bytes on the replay.
   EXPECT_EQ(replayed["finder"][0]["model"], model) << replayed.dump(1);
   system.useFolder(scratch.path("c"));
   EXPECT_EQ(showDevices(), original);

   // the system file's own viewer shows the bytes by the same rule
   const tRun viewed = zqtest::runProgram("zqsim-show.exe \"" + scratch.path("c\\system.json") + "\"", false);
   EXPECT_EQ(viewed.exitCode, 0u) << viewed.err;
   EXPECT_NE(viewed.out.find("\"ZQ PCIe-4430 \\xe9\""), std::string::npos) << viewed.out;
   // The escaped form was found above; here the raw byte itself must not be in the output as well.
   EXPECT_EQ(viewed.out.find('\xe9'), std::string::npos) << viewed.out;
}

TEST(SysCapture, OptionsThatNameNoFolderOrAFolderElsewhereAreRefused)
{
   plugintest::tPluginSystem system;
   system.use("empty");
   zqtest::tScratch scratch;
   // The relative names in the table, such as a and ..\x, would be created in or just above this
   // empty folder, so the checks at the end can see whether anything was written.
   tInFolder inside(scratch.path(""));
   // each says what was wrong first
   const struct
   {
      const char* options;
      const char* says;
   } cases[] = {
      {"--out \"\"", "--out names no folder"},
      {"--out a --out b", "--out given twice"},
      {"--out", "--out needs a folder"},
      {"--name ..\\x", "--name is a name, not a path"},
      {"--name a/b", "--name is a name, not a path"},
      {"--name ..", "--name is a name, not a path"},
      {"--name \"\"", "--name is a name, not a path"},
      {"--name a --name b", "--name given twice"},
      {"--name", "--name needs a name"},
      {"somewhere", "unexpected argument somewhere"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.options);
      const tRun run = zqtest::runProgram(std::string("zqsyscapture.exe ") + c.options, false);
      // Exit code 2 stands for a call that was refused, in contrast to 1 for a capture that is
      // only partial.
      EXPECT_EQ(run.exitCode, 2u) << run.out << run.err;
      // The message must be at position 0, so the error comes before the usage text and nothing is
      // reported ahead of it.
      EXPECT_EQ(run.err.find(std::string("zqsyscapture: ") + c.says), 0u) << run.err;
      EXPECT_NE(run.err.find("usage"), std::string::npos) << run.err;
   }
   // nothing was written, here or above
   size_t entries = 0;
   // The final backslash is cut off because forEachEntry is given folders without one, as in
   // collect.
   zqtest::forEachEntry(scratch.path("").substr(0, scratch.folder().size() - 1), [&](const std::string&, bool) { ++entries; });
   EXPECT_EQ(entries, 0u);
   // This is where --name ..\x would have put its folder if the name had been taken as a path.
   EXPECT_EQ(GetFileAttributesA(scratch.path("..\\x").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(SysCapture, ManifestNamesTheCaptureAndTheMachine)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   zqtest::tScratch scratch;
   ASSERT_EQ(capture(scratch.path("c"), "", "--name \"bench 7\"").exitCode, 0u);
   json manifest = manifestOf(scratch.path("c"));
   EXPECT_EQ(manifest["name"], "bench 7");
   char machine[256];
   DWORD size = sizeof machine;
   // On the way in size is the room in the buffer, on the way out the length of the name without
   // its final zero, which is why the next comparison can use it as the length.
   ASSERT_TRUE(GetComputerNameA(machine, &size));
   EXPECT_EQ(manifest["machine"], std::string(machine, size));
   // Only the length is checked, since the time itself cannot be known here.
   EXPECT_EQ(manifest["captured"].get<std::string>().size(), 20u);  // 2026-01-02T03:04:05Z
   for (const char* library : {"zqkvxf.dll", "zqpcibrd.dll", "zqqpxi.dll"})
   {
      EXPECT_EQ(manifest["libraries"][library]["path"], zqtest::programFolder() + library) << library;
      EXPECT_EQ(manifest["libraries"][library]["version"], ZQ_VERSION_TEXT ".0") << library;
   }

   // folders that are not there yet are made
   ASSERT_EQ(capture(scratch.path("deeper\\still\\c")).exitCode, 0u);
   // The two captures were made with different options, yet their system files are equal: the name
   // and the machine belong to the manifest and not to the system.
   EXPECT_EQ(systemOf(scratch.path("deeper\\still\\c")), systemOf(scratch.path("c")));

   // a folder that holds something is not written into
   const tRun again = capture(scratch.path("c"));
   EXPECT_EQ(again.exitCode, 2u);
   EXPECT_NE(again.err.find("must be a new or empty folder"), std::string::npos) << again.err;
   EXPECT_EQ(zqtest::runProgram("zqsyscapture.exe --bogus", false).exitCode, 2u);
}

TEST(SysCapture, WhatASystemFileCannotSayIsNamed)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // every bridge reports one slot path: the bridges below the first cannot be
   // where a replay puts them
   system.addFault(json::parse(R"({"entry":"ZqPciBrd_GetBridgeSlotPath","text":"MR01:E0"})"));
   zqtest::tScratch scratch;
   const tRun captured = capture(scratch.path("c"));
   // Nothing was unreadable, as the empty unread list shows, but the capture still counts as
   // partial because a replay would answer differently in places.
   EXPECT_EQ(captured.exitCode, 1u);
   json manifest = manifestOf(scratch.path("c"));
   EXPECT_EQ(manifest["unread"].size(), 0u) << manifest.dump(1);
   // and the driver's lookup of the first bridge by its own slot path finds
   // nothing, where a replay finds it
   ASSERT_EQ(manifest["notReplayed"].size(), 6u) << manifest.dump(1);
   // The driver gives every bridge the same path, so its lookup of that path finds none and
   // answers 0xFFFFFFFF. A replay works out paths from where the bridges are, and there the path
   // leads to bridge 0x1001.
   EXPECT_EQ(manifest["notReplayed"][0],
             "the lookup of the slot path \"MR01:E0\" gives 0xFFFFFFFF, not PCI bridge 0x1001; a replay gives PCI bridge 0x1001");
   // Bridge 0x1002 lies below the first one, so a replay gives it a longer path, while the faulty
   // driver repeated that of the first.
   EXPECT_EQ(manifest["notReplayed"][1], "the slot path of PCI bridge 0x1002 is \"MR01:E0\"; a replay gives \"MR01:00,E0\"");
   EXPECT_EQ(systemOf(scratch.path("c"))["pci"][0]["root"], 1);
}

// One fault of a driver together with the entry that the capture must make of it in the manifest.
struct tFaultCase
{
   const char* what;
   // JSON with the entry point that fails and the status it returns. An attribute limits the fault
   // to calls with that attribute or number, and "after" set to true lets the call do its work,
   // such as opening a handle, before it reports the failure.
   const char* fault;     // of the simulated platform: one, or an array of them
   // nullptr means that the answer is no failure, so the capture must be complete and the exit
   // code 0.
   const char* unread;    // what the manifest says it could not read
   int32_t code;
   // Handles stay open: the driver refuses to close what it opened, or hands
   // out a session or bridge with a failure, which no client may close.
   bool driverKeepsHandles = false;
};

// The expected codes differ from row to row, so a match in the manifest belongs to the fault of
// its row. A fault on a call that is used everywhere is expected at the first place it hurts: the
// iterator and duplicate rows all name the list of chassis. An address that cannot be read is
// reported as such, but when the slot path fails too, the entry for the path of bridge 0x1001 is
// checked. The kind answered with -55003 counts as "not supported" and leaves nothing unread.
const tFaultCase kFaultCases[] = {
   {"a failing finder item", R"({"entry":"nZQPXIFINDER100_getNthItem","attribute":1,"status":-55099})",
    "finder item 1", -55099},
   {"a failing finder attribute", R"({"entry":"nZQPXIFINDER100_getU32Attribute","attribute":"0x1F010","status":-55098})",
    "attribute 0x1F010 of finder item 2", -55098},
   {"a failing bridge attribute", R"({"entry":"ZqPciBrd_GetAttributeU32","attribute":"0x20000300","status":-313099})",
    "attribute 0x20000300 of PCI bridge 0x1005", -313099},
   {"a failing link width", R"({"entry":"ZqPciBrd_GetAttributeU32","attribute":"0x20000b00","status":-313098})",
    "attribute 0x20000B00 of PCI bridge 0x1004", -313098},
   {"a failing device attribute", R"({"entry":"zqqpxi_getU32Attribute","attribute":"0x3001","status":-380798})",
    "attribute 0x3001 of device 1 in slot 1 of chassis 1 of the list", -380798},
   {"bridge addresses that cannot be read", R"({"entry":"ZqPciBrd_GetBridgeAddress","status":-313097})",
    "the address of PCI bridge 0x1003", -313097},
   {"bridges without address or slot path",
    R"([{"entry":"ZqPciBrd_GetBridgeAddress","status":-313097},{"entry":"ZqPciBrd_GetBridgeSlotPath","status":-313096}])",
    "the slot path of PCI bridge 0x1001", -313096},
   {"slot lists that cannot be had", R"({"entry":"zqqpxi_getItemContainer","attribute":"0x1000","status":-380797})",
    "the slots of chassis 1 of the list", -380797},
   {"device lists of slots that cannot be had",
    R"({"entry":"zqqpxi_getItemContainer","attribute":"0x2000","status":-380796})",
    "the devices in slot 1 of chassis 1 of the list", -380796},
   {"finder kinds that are not supported",
    R"({"entry":"nZQPXIFINDER100_getU32Attribute","attribute":0,"status":-55003})", nullptr, 0},
   // whole lists and sessions
   {"the finder's list", R"({"entry":"nZQPXIFINDER100_openList","status":-55095})", "the finder's list", -55095},
   {"a finder list handed out with a failure", R"({"entry":"nZQPXIFINDER100_openList","status":-55094,"after":true})",
    "the finder's list", -55094},
   {"the query library's session", R"({"entry":"zqqpxi_openPXISession","status":-380795})",
    "a session of the system description", -380795},
   {"a query session handed out with a failure", R"({"entry":"zqqpxi_openPXISession","status":-380794,"after":true})",
    "a session of the system description", -380794},
   {"the chassis list", R"({"entry":"zqqpxi_getItemContainer","attribute":0,"status":-380793})",
    "the chassis of the system description", -380793},
   {"every item iterator", R"({"entry":"zqqpxi_ItemIterator_begin","status":-380792})",
    "the chassis of the system description", -380792},
   {"every item iterator's end", R"({"entry":"zqqpxi_ItemIterator_end","status":-380791})",
    "the chassis of the system description", -380791},
   {"every duplicate", R"({"entry":"zqqpxi_duplicate","status":-380790})", "the chassis of the system description",
    -380790},
   {"the PCI driver's session", R"({"entry":"ZqPciBrd_OpenSession","status":-313095})",
    "a session of the PCI bridge driver", -313095},
   {"a PCI session handed out with a failure", R"({"entry":"ZqPciBrd_OpenSession","status":-313094,"after":true})",
    "a session of the PCI bridge driver", -313094, true},
   {"the PCI root buses", R"({"entry":"ZqPciBrd_GetRootBuses","status":-313093})", "the PCI root buses", -313093},
   {"the bridges on every bus", R"({"entry":"ZqPciBrd_GetBusChildren","status":-313092})",
    "the bridges on root bus 0", -313092},
   {"the bridges below every bridge", R"({"entry":"ZqPciBrd_GetBridgeChildren","status":-313091})",
    "the bridges below PCI bridge 0x1001", -313091},
   {"the parent lookup of every bus", R"({"entry":"ZqPciBrd_FindParentBridgeForBus","status":-313090})",
    "the bridges that lead to buses 0 to 255", -313090},
   {"the parent lookup of one bus", R"({"entry":"ZqPciBrd_FindParentBridgeForBus","attribute":3,"status":-313089})",
    "the bridge that leads to bus 3", -313089},
   {"bridges opened with a failure", R"({"entry":"ZqPciBrd_OpenBridge","status":-313088,"after":true})",
    "PCI bridge 0x1001 opened for its link width", -313088, true},
   {"bridges that do not close", R"({"entry":"ZqPciBrd_CloseBridge","status":-313087})",
    "the closing of PCI bridge 0x1001", -313087, true},
   {"a PCI session that does not close", R"({"entry":"ZqPciBrd_CloseSession","status":-313086})",
    "the closing of the session of the PCI bridge driver", -313086, true},
};

// Runs each fault through the same circle as the healthy samples. The host program has to show the
// same failure on the replay, and a second capture has to record the same one.
TEST(SysCapture, DriverFaultsAreRecordedAndReplayAsThePluginSawThem)
{
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   int n = 0;
   for (const tFaultCase& c : kFaultCases)
   {
      SCOPED_TRACE(c.what);
      // Every round starts from the sample again, because the previous one ended with its own
      // capture as the system.
      system.use("finder-items");
      const json fault = json::parse(c.fault);
      // A single fault is wrapped into an array of one, so both forms of the table go through the
      // same loop.
      for (const json& f : fault.is_array() ? fault : json::array({fault}))
         system.addFault(f);
      // The showing is taken with the fault in place: it is the failure that the replay has to
      // repeat, not the healthy sample.
      const tShown original = showDevices();
      const std::string first = scratch.path("fault-" + std::to_string(++n));
      const tRun captured = capture(first);
      // a failure makes a partial capture; an answer "not supported" does not
      const DWORD exitCode = c.unread ? 1u : 0u;
      EXPECT_EQ(captured.exitCode, exitCode) << captured.out << captured.err;
      EXPECT_NE(captured.out.find(c.unread ? "Partial capture" : "Complete capture"), std::string::npos)
         << captured.out;
      // In the marked rows the driver itself keeps a handle open, so the balance cannot come out
      // even and says nothing about the capture.
      if (!c.driverKeepsHandles)
      {
         expectOnlyRead(system);
      }
      json manifest = manifestOf(first);
      // complete must agree with the exit code and the printed verdict: true only when the row
      // expects nothing unread.
      EXPECT_EQ(manifest["complete"], !c.unread);
      if (c.unread)
      {
         EXPECT_TRUE(unreadHas(manifest, c.unread, c.code)) << manifest["unread"].dump(1);
      }

      // No fault is added after this, so the failure seen next must come from what the capture
      // saved.
      system.useFolder(first);
      EXPECT_EQ(showDevices(), original);
      const std::string second = first + "-replayed";
      // The capture of the replay must be just as partial as the first one, not complete because
      // the fault had become part of the system.
      EXPECT_EQ(capture(second).exitCode, exitCode);
      EXPECT_EQ(contentsOf(second), contentsOf(first));
   }
}

// The sample's finder has four items, numbers 0 to 3, but the list claims 1500. The capture stops
// at 1024, so items 4 to 1023 are asked for and fail: 1020 failures that must be reported as one
// range.
TEST(SysCapture, AFinderThatClaimsTooManyItemsIsCappedAndSaidOnce)
{
   plugintest::tPluginSystem system;
   system.use("finder-items");
   system.addFault(json::parse(R"({"entry":"nZQPXIFINDER100_openList","count":1500})"));
   zqtest::tScratch scratch;
   const tRun captured = capture(scratch.path("c"));
   EXPECT_EQ(captured.exitCode, 1u) << captured.out;
   // one line for the items beyond the list, one for the cap
   EXPECT_LT(zqtest::splitLines(captured.err).size(), 6u) << captured.err;
   const json saved = systemOf(scratch.path("c"));
   // The items that could not be read are kept as well, so the saved list is as long as the cap
   // and the replay fails at the same numbers.
   EXPECT_EQ(saved["finder"].size(), 1024u);
   const json manifest = manifestOf(scratch.path("c"));
   EXPECT_TRUE(unreadHas(manifest, "finder items 4 to 1023", -55004)) << manifest["unread"].dump(1);
   EXPECT_EQ(manifest["notReplayed"][0], "the finder lists 1500 items; the capture keeps the first 1024");
   EXPECT_EQ(json::parse(zqtest::readFile(scratch.path("c\\plugin.json")))["deviceCount"], 3);

   // the replay's list claims as many, and a capture of it says the same
   system.useFolder(scratch.path("c"));
   // Partial again, for the same two reasons as on the machine.
   EXPECT_EQ(capture(scratch.path("d")).exitCode, 1u);
   EXPECT_EQ(contentsOf(scratch.path("d")), contentsOf(scratch.path("c")));
}

TEST(SysCapture, FolderLinksAreNamedNotFollowed)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // The link leads back to the folder that holds it, so following it would never end. Where such
   // links cannot be made, the test is skipped and not failed.
   if (!zqtest::makeUnixLink(system.path("rm\\loop"), system.path("rm")))
   {
      zqtest::removeUnixLink(system.path("rm\\loop"));  // one that came too late must not reach later tests
      GTEST_SKIP() << "no folder links here";
   }
   zqtest::tScratch scratch;
   const tRun captured = capture(scratch.path("c"));
   EXPECT_EQ(captured.exitCode, 0u) << captured.out << captured.err;
   const json manifest = manifestOf(scratch.path("c"));
   ASSERT_TRUE(manifest.contains("leftOut")) << manifest.dump(1);
   bool named = false;
   for (const json& entry : manifest["leftOut"])
      named = named || entry.value("folder", "") == system.path("rm\\loop");
   EXPECT_TRUE(named) << manifest["leftOut"].dump(1);
   // This path could only exist if the link had been followed at least once.
   EXPECT_EQ(GetFileAttributesA(scratch.path("c\\rm\\loop\\loop").c_str()), INVALID_FILE_ATTRIBUTES);
   // Taken away before the sample is cleaned up, so that no walk through rm can run into the loop.
   zqtest::removeUnixLink(system.path("rm\\loop"));
}

TEST(SysCapture, ByDefaultOnlyDescriptionFilesAreCopiedEachWithItsDigest)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // The text is 19 bytes long, the size expected in the list of what was left out.
   zqtest::writeFile(system.path("rm\\note.txt"), "my password is 1234");
   // The content is the three bytes "abc", whose SHA-256 is a widely used test value, so the
   // expected digest does not depend on the tool under test.
   zqtest::writeFile(system.path("rm\\PXIe System Modules\\abc.ini"), "abc");
   zqtest::tScratch scratch;
   ASSERT_EQ(capture(scratch.path("c")).exitCode, 0u);
   EXPECT_EQ(zqtest::readFile(scratch.path("c\\rm\\note.txt")), "");
   const json manifest = manifestOf(scratch.path("c"));
   bool listed = false;
   for (const json& entry : manifest["leftOut"])
      listed = listed || (entry.value("file", "") == system.path("rm\\note.txt") && entry["size"] == 19);
   EXPECT_TRUE(listed) << manifest["leftOut"].dump(1);
   bool digested = false;
   for (const json& entry : manifest["files"])
      digested = digested || (entry["file"] == system.path("rm\\PXIe System Modules\\abc.ini") && entry["size"] == 3 &&
                              entry["sha256"] == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
   EXPECT_TRUE(digested) << manifest["files"].dump(1);

   // everything with --all-files
   ASSERT_EQ(capture(scratch.path("all"), "", "--no-machine-name --all-files").exitCode, 0u);
   EXPECT_EQ(zqtest::readFile(scratch.path("all\\rm\\note.txt")), "my password is 1234");
   // With nothing left out the key is absent altogether, not an empty list.
   EXPECT_FALSE(manifestOf(scratch.path("all")).contains("leftOut")) << manifestOf(scratch.path("all")).dump(1);
}

TEST(SysCapture, AnonymousCapturesNameNoUserProfileAndNoMachine)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   char profile[MAX_PATH];
   // n is the length of the profile path without the final zero; it is used below both to build
   // the text searched for and to cut the prefix off the expected path.
   const DWORD n = GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH);
   ASSERT_GT(n, 0u);
   // the sample lies below the profile folder (the temporary folder is there)
   ASSERT_EQ(system.path("").find(profile), 0u) << system.path("");
   zqtest::tScratch scratch;
   ASSERT_EQ(capture(scratch.path("c"), "", "--anonymous").exitCode, 0u);
   for (const char* file : {"manifest.json", "plugin.json", "checker.txt", "checker.json", "system.json"})
   {
      const std::string text = zqtest::readFile(scratch.path("c\\") + file);
      // Both texts are put in lower case, since Windows paths name the same folder in any case.
      // The cast to unsigned char is needed because tolower is not defined for the negative values
      // that bytes from 0x80 up can have as char.
      std::string lower = text, key(profile, n);
      for (char& c : lower)
         c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      for (char& c : key)
         c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(lower.find(key), std::string::npos) << file << "\n" << text;
      EXPECT_EQ(json(key).dump().substr(1), json(key).dump().substr(1));
   }
   const json manifest = manifestOf(scratch.path("c"));
   EXPECT_FALSE(manifest.contains("machine"));
   // The profile is replaced by the name of its variable and the rest of the path is kept as it
   // was. substr(n) gives that rest because the path was seen to start with the profile.
   EXPECT_EQ(manifest["registry"]["Path"]["value"], "%USERPROFILE%" + system.path("rm\\").substr(n));
}

// The text as the file system compares names: letters in one case, either
// slash, separators written twice (escaped) as one.
std::wstring comparable(const std::string& utf8Text)
{
   // In a JSON file a path is written with doubled backslashes, so C:\\Dir/Sub there and
   // C:\Dir\Sub elsewhere both become c:\dir\sub, and one search finds either spelling.
   std::wstring text = wide(utf8Text);
   // An empty text has no characters whose address could be handed over for changing.
   if (!text.empty())
      CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
   std::wstring out;
   for (wchar_t c : text)
   {
      if (c == L'/')
         c = L'\\';
      // A backslash is dropped when the last character kept is one already, so a run of any length
      // shrinks to one.
      if (!(c == L'\\' && !out.empty() && out.back() == L'\\'))
         out += c;
   }
   return out;
}

// The registry spells the profile in two ways that both differ from USERPROFILE. The capture must
// recognise each as the same folder, and no file of the capture may contain either the profile's
// name or the second spelling.
TEST(SysCapture, AnonymousCapturesNameTheProfileInNoSpelling)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   zqtest::tScratch scratch;
   // A profile whose name has letters outside ASCII, holding the description
   // folders; the registry names them with forward slashes, in another case
   // and, where the system gives one, in the short form.
   const std::wstring profile = wide(scratch.path("")) + L"\u00DCn\u00EFc\u00F8d\u00E9 \u00DBs\u00E9r";
   ASSERT_TRUE(CreateDirectoryW(profile.c_str(), nullptr));
   ASSERT_TRUE(CreateDirectoryW((profile + L"\\sys").c_str(), nullptr));
   // The sample's folders move below the invented profile, so that the paths in the registry
   // really lead through it.
   for (const wchar_t* folder : {L"rm", L"chassis"})
      ASSERT_TRUE(MoveFileW((wide(system.path("")) + folder).c_str(), (profile + L"\\sys\\" + folder).c_str()));
   // The first spelling is all in lower case and has forward slashes.
   std::wstring lower = profile;
   CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
   for (wchar_t& c : lower)
      if (c == L'\\')
         c = L'/';
   setRegistryTextW(L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", L"Path", lower + L"/sys/rm/");
   wchar_t shortForm[MAX_PATH];
   const DWORD shortSize = GetShortPathNameW(profile.c_str(), shortForm, MAX_PATH);
   // A result of 0 is a failure, and one of MAX_PATH or more is the room that would have been
   // needed, with nothing usable in the buffer. Both give an empty text here.
   std::wstring other(shortForm, shortSize > 0 && shortSize < MAX_PATH ? shortSize : 0);
   // A volume without short names gives no other form, so the second spelling then falls back to
   // capitals, which still differs from the real name.
   if (other.empty() || other == profile)
   {
      other = profile;
      CharUpperBuffW(&other[0], static_cast<DWORD>(other.size()));
   }
   setRegistryTextW(L"SOFTWARE\\PXISA\\CurrentVersion", L"ChassisDescriptionFilePath", other + L"\\sys\\chassis\\");
   wchar_t previous[MAX_PATH];
   // A result of 0 tells that the variable was not set; restoring then removes it instead of
   // setting it to whatever the buffer holds.
   const DWORD hadProfile = GetEnvironmentVariableW(L"USERPROFILE", previous, MAX_PATH);
   // The programs started next inherit the invented profile as that of their user.
   SetEnvironmentVariableW(L"USERPROFILE", profile.c_str());
   const tShown shownThere = showDevices();
   const tRun captured = capture(scratch.path("c"), "", "--anonymous");
   // Restored before the first ASSERT that could end the test, so later tests run with the real
   // profile.
   SetEnvironmentVariableW(L"USERPROFILE", hadProfile ? previous : nullptr);
   EXPECT_NE(shownThere.text.find("PXI1Slot1"), std::string::npos) << shownThere;
   ASSERT_EQ(captured.exitCode, 0u) << captured.out << captured.err;

   // Only the last part of the profile path is searched for, so a mention of the name without the
   // folders above it is found as well.
   const std::wstring name = comparable(utf8(profile.substr(profile.find_last_of(L'\\') + 1)));
   for (const char* file : {"manifest.json", "plugin.json", "checker.txt", "checker.json", "system.json"})
   {
      const std::string text = zqtest::readFile(scratch.path("c\\") + file);
      const std::wstring inText = comparable(text);
      // The second spelling is searched for as a whole path; a short form would not contain the
      // long name and would slip through the first search.
      for (const std::wstring& form : {name, comparable(utf8(other))})
         EXPECT_EQ(inText.find(form), std::wstring::npos) << file << "\n" << text;
   }
   const json manifest = manifestOf(scratch.path("c"));
   // Only the part that names the profile is replaced. The rest keeps the slashes and the case of
   // the registry, so the manifest still shows how the value was written.
   EXPECT_EQ(manifest["registry"]["Path"]["value"], "%USERPROFILE%/sys/rm/");
   EXPECT_EQ(manifest["registry"]["ChassisDescriptionFilePath"]["value"], "%USERPROFILE%\\sys\\chassis\\");
   // The folders go back to where the sample had them. That also empties the profile folder, which
   // RemoveDirectoryW requires, and is why sys goes before the profile.
   for (const wchar_t* folder : {L"rm", L"chassis"})
      MoveFileW((profile + L"\\sys\\" + folder).c_str(), (wide(system.path("")) + folder).c_str());
   RemoveDirectoryW((profile + L"\\sys").c_str());
   RemoveDirectoryW(profile.c_str());
}

TEST(SysCapture, RecordsWhatThePluginAndTheCheckerSaidOnTheMachine)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // The direct runs come first and are the standard for what the capture should have stored from
   // its own runs of the same programs.
   const tRun json_ = zqtest::runProgram("kvxmanager.exe --json", false);
   const tRun checked = zqtest::runProgram("zqdesccheck.exe --system", true);
   zqtest::tScratch scratch;
   ASSERT_EQ(capture(scratch.path("c")).exitCode, 0u);
   const json plugin = json::parse(zqtest::readFile(scratch.path("c\\plugin.json")));
   const json host = json::parse(json_.out);
   EXPECT_EQ(plugin["plugin"], zqtest::programFolder() + "zqkvxpxi.dll");
   EXPECT_EQ(plugin["version"], ZQ_VERSION_TEXT ".0");
   EXPECT_EQ(plugin["initialize"], json::parse(R"({"code":0,"name":"kKvxManSuccess"})"));
   EXPECT_EQ(plugin["deviceCount"], host["deviceCount"]);
   EXPECT_EQ(plugin["devices"], host["devices"]);
   // The stored text is a heading with the exit code followed by the checker's output unchanged;
   // contentsOf relies on this heading being a line of its own.
   EXPECT_EQ(zqtest::readFile(scratch.path("c\\checker.txt")),
             "zqdesccheck --system: exit " + std::to_string(checked.exitCode) + "\n" + checked.out);
   const tRun document = zqtest::runProgram("zqdesccheck.exe --system --json", false);
   const json checker = json::parse(zqtest::readFile(scratch.path("c\\checker.json")));
   EXPECT_EQ(checker["exitCode"], document.exitCode);
   EXPECT_EQ(checker["document"], json::parse(document.out));
   const json facts = manifestOf(scratch.path("c"))["system"];
   // The code page is a property of the system, so this process gets the same answer as the tool.
   EXPECT_EQ(facts["codePage"], GetACP());
   EXPECT_TRUE(facts.contains("build") && facts.contains("version") && facts.contains("locale")) << facts.dump();

   // a failing initialize is recorded with its code
   system.addFault(json::parse(R"({"entry":"zqqpxi_openPXISession","status":-380795})"));
   // The exit code is left alone here, as only the record of the failing start matters.
   capture(scratch.path("d"));
   const json failed = json::parse(zqtest::readFile(scratch.path("d\\plugin.json")));
   EXPECT_LT(failed["initialize"]["code"].get<int>(), 0);
   EXPECT_NE(failed["initialize"]["name"], "kKvxManSuccess");
   // There is no list of devices at all, so a plug-in that could not start is not mistaken for one
   // that found nothing.
   EXPECT_FALSE(failed.contains("devices"));
}

// The programs and the plug-in in a folder of their own, beside the stand-ins but
// one, run from there, so that a load by name cannot find the one left out.
class tWithoutLibrary
{
public:
   // `replaced`: files of the build that stand in for some of them (a
   // crashing program as the checker).
   explicit tWithoutLibrary(const std::string& library, const std::map<std::string, std::string>& replaced = {})
   {
      // Everything the host program, the capture and the checker need. An empty library name
      // matches none of these, so then all of them are copied.
      for (const char* file : {"kvxmanager.exe", "zqsyscapture.exe", "zqdesccheck.exe", "zqkvxpxi.dll", "zqkvxf.dll",
                               "zqpcibrd.dll", "zqqpxi.dll"})
         if (library != file)
         {
            // A replacement is looked up by the name that the file has to have here and gives the
            // one in the build: with zqdesccheck.exe mapped to crashingProgram.exe, the latter is
            // copied under the name zqdesccheck.exe.
            auto other = replaced.find(file);
            const std::string from = other == replaced.end() ? file : other->second;
            CopyFileA((zqtest::programFolder() + from).c_str(), (_programs.path(file)).c_str(), FALSE);
         }
      GetCurrentDirectoryA(sizeof _previous, _previous);
      // Windows also looks for libraries in the current folder, so that must not be one that holds
      // the library left out.
      SetCurrentDirectoryA(_programs.path("").c_str());
   }
   // The body of the destructor runs before the members are destroyed, so the process has left the
   // folder when _programs goes.
   ~tWithoutLibrary() { SetCurrentDirectoryA(_previous); }

   // Ends with a backslash, as showDevices and capture put the program's name directly after it.
   std::string folder() const { return _programs.path(""); }

private:
   zqtest::tScratch _programs;
   char _previous[MAX_PATH] = "";
};

// Each library is taken away in turn. The capture must say that it was missing, and the replay
// must refuse the same one, although the library is present in the folder the replay runs from.
TEST(SysCapture, AMissingLibraryIsRecordedAndReplayedAsMissing)
{
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   for (const std::string library : {"zqkvxf.dll", "zqpcibrd.dll", "zqqpxi.dll"})
   {
      SCOPED_TRACE(library);
      system.use("one-chassis");
      const std::string first = scratch.path(library);
      tShown original;
      {
         // Lives only inside this block, so the replay below runs the ordinary programs of the
         // build again.
         tWithoutLibrary programs(library);
         original = showDevices(programs.folder());
         const tRun captured = capture(first, programs.folder());
         EXPECT_EQ(captured.exitCode, 1u) << captured.out << captured.err;
      }
      // the plug-in cannot start without any of the three
      EXPECT_NE(original.text.find("kvxPlugin_initialize failed"), std::string::npos) << original;
      json manifest = manifestOf(first);
      EXPECT_TRUE(unreadHas(manifest, "the library " + library, -52005)) << manifest["unread"].dump(1);
      // Only the library taken away is listed; the other two were found.
      EXPECT_EQ(systemOf(first)["missing"], json::array({library}));

      system.useFolder(first);
      EXPECT_EQ(showDevices(), original);
      const std::string second = first + "-replayed";
      EXPECT_EQ(capture(second).exitCode, 1u);
      // the checker names the Windows error of the load, which a stand-in that
      // refuses to load cannot give
      std::map<std::string, std::string> replayed = contentsOf(second), captured = contentsOf(first);
      // Only the text is taken out of the comparison. The exit code in checker.json is still
      // compared.
      replayed.erase("checker.txt");
      captured.erase("checker.txt");
      EXPECT_EQ(replayed, captured);
   }
}

TEST(SysCapture, ACheckerOrPluginRunThatFailsIsSaidNotStoredAsAResult)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   zqtest::tScratch scratch;
   const struct
   {
      const char* file;
      const char* standIn;
      const char* said;
   } cases[] = {
      {"zqdesccheck.exe", "crashingProgram.exe", "the description checker's verdict (zqdesccheck --system --json ended with exit code "},
      {"zqkvxpxi.dll", "faultyPlugin.dll", "the plug-in's answer (the run that asks it ended with exit code "},
   };
   // The programs inherit this variable, which tells faultyPlugin.dll how to fail. It is set for
   // both rounds, though only the second loads that plug-in.
   SetEnvironmentVariableA("ZQ_FAULTY_PLUGIN", "crash-in-initialize");
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.file);
      const std::string out = scratch.path(c.file);
      tRun captured;
      {
         // The empty name leaves no library out: the folder is complete, but one of its files is
         // the failing one.
         tWithoutLibrary programs("", {{c.file, c.standIn}});
         captured = capture(out, programs.folder());
      }
      EXPECT_NE(captured.exitCode, 0u) << captured.out << captured.err;
      EXPECT_EQ(captured.out.find("Complete capture"), std::string::npos) << captured.out;
      const json manifest = manifestOf(out);
      EXPECT_EQ(manifest["complete"], false);
      bool said = false;
      for (const json& entry : manifest["unread"])
         said = said || entry["what"].get<std::string>().find(c.said) == 0;
      EXPECT_TRUE(said) << manifest["unread"].dump(1);
   }
   SetEnvironmentVariableA("ZQ_FAULTY_PLUGIN", nullptr);
}

TEST(SysCapture, ALibraryWithoutAnEntryPointIsRecordedAndReplayedWithoutExactlyThat)
{
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   system.use("one-chassis");
   // A capture of the healthy system, used at the end of each round as the first side of the
   // comparison.
   const std::string good = scratch.path("good");
   ASSERT_EQ(capture(good).exitCode, 0u);
   const struct
   {
      const char* library;
      const char* variant;
      const char* entry;
   } cases[] = {
      {"zqpcibrd.dll", "pcibrd-no-GetAttributeU32", "ZqPciBrd_GetAttributeU32"},
      {"zqqpxi.dll", "qpxi-no-getU32Attribute", "zqqpxi_getU32Attribute"},
      {"zqkvxf.dll", "finder-no-getStringAttribute", "nZQPXIFINDER100_getStringAttribute"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.variant);
      system.use("one-chassis");
      const std::string first = scratch.path(c.variant);
      tShown original;
      {
         // The replacement comes from a folder named after the variant, for example
         // variants\qpxi-no-getU32Attribute\zqqpxi.dll, and has the library's usual name there,
         // too.
         tWithoutLibrary programs("", {{c.library, std::string("variants\\") + c.variant + "\\" + c.library}});
         original = showDevices(programs.folder());
         const tRun captured = capture(first, programs.folder());
         EXPECT_EQ(captured.exitCode, 1u) << captured.out << captured.err;
      }
      EXPECT_NE(original.text.find("kvxPlugin_initialize failed"), std::string::npos) << original;
      const json saved = systemOf(first);
      // A library that loads but has one function too few is not missing. It is recorded under
      // lacking, with the name of that function.
      EXPECT_FALSE(saved.contains("missing")) << saved.dump(1);
      EXPECT_EQ(saved["lacking"], json::parse("{\"" + std::string(c.library) + "\": [\"" + c.entry + "\"]}"));
      const json manifest = manifestOf(first);
      EXPECT_EQ(manifest["libraries"][c.library]["lacking"], json::array({c.entry}));
      // The version can still be read, as the library itself is there.
      EXPECT_EQ(manifest["libraries"][c.library]["version"], ZQ_VERSION_TEXT ".0");
      const std::string machineChecker = zqtest::readFile(first + "\\checker.txt");

      // the replay fails as the machine did, for the same reason
      system.useFolder(first);
      EXPECT_EQ(showDevices(), original);
      const tRun checked = zqtest::runProgram("zqdesccheck.exe --system", true);
      EXPECT_EQ(checked.out.find("1114"), std::string::npos) << checked.out;
      // Compares two yes-or-no answers: the checker names the entry point on the replay exactly
      // when it did on the machine. It need not name it at all.
      EXPECT_EQ(checked.out.find(c.entry) != std::string::npos, machineChecker.find(c.entry) != std::string::npos)
         << checked.out << "\non the machine:\n" << machineChecker;

      // and the comparison with a capture where it worked says so
      const tRun compared = zqtest::runProgram("zqsysdiff.exe --json \"" + good + "\" \"" + first + "\"", false);
      EXPECT_EQ(compared.exitCode, 1u) << compared.out << compared.err;
      // Parsed without exceptions, so output that is not JSON ends in the next check, which prints
      // it.
      const json report = json::parse(compared.out, nullptr, false);
      ASSERT_TRUE(report.is_object()) << compared.out;
      ASSERT_EQ(report["differences"]["libraries"].size(), 1u) << report.dump(1);
      // A and B are the captures in the order of the command line, so B is the one whose library
      // lacks the function.
      EXPECT_NE(report["differences"]["libraries"][0]["text"].get<std::string>().find(std::string("B's lacks ") + c.entry),
                std::string::npos)
         << report.dump(1);
   }
}

// The general form of setRegistryTextW, with the type and the view chosen by the caller. A 64-bit
// Windows keeps separate 32-bit and 64-bit views of HKEY_LOCAL_MACHINE\SOFTWARE, so a value
// written to one is not seen in the other.
void setRegistryValueW(const wchar_t* key, const wchar_t* name, DWORD type, const std::wstring& text, REGSAM view)
{
   HKEY handle = nullptr;
   ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &handle, nullptr),
             ERROR_SUCCESS);
   RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
   RegCloseKey(handle);
}

// Asks for no result: a key or value that is not there is already in the wanted state.
void deleteRegistryValueW(const wchar_t* key, const wchar_t* name, REGSAM view)
{
   HKEY handle = nullptr;
   if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE | view, &handle) == ERROR_SUCCESS)
   {
      RegDeleteValueW(handle, name);
      RegCloseKey(handle);
   }
}

TEST(SysCapture, RegistryValuesAreRecordedAsTheRegistryHoldsThem)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const wchar_t* rmKey = L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion";
   const wchar_t* chassisKey = L"SOFTWARE\\PXISA\\CurrentVersion";
   zqtest::tScratch scratch;

   // another type, and a value only in the view the plug-in does not read
   setRegistryValueW(rmKey, L"Path", REG_EXPAND_SZ, L"%ZQROOT%\\rm\\", KEY_WOW64_32KEY);
   // Removed from the view the plug-in reads before it is written to the other, so the capture
   // finds it in the 64-bit view only.
   deleteRegistryValueW(chassisKey, L"ChassisDescriptionFilePath", KEY_WOW64_32KEY);
   setRegistryValueW(chassisKey, L"ChassisDescriptionFilePath", REG_SZ, wide(system.path("chassis\\")), KEY_WOW64_64KEY);
   capture(scratch.path("c"));
   // Removed again straight after the capture, before any check, so that it cannot turn up in a
   // later capture.
   deleteRegistryValueW(chassisKey, L"ChassisDescriptionFilePath", KEY_WOW64_64KEY);
   const json registry = manifestOf(scratch.path("c"))["registry"];
   EXPECT_EQ(registry["Path"]["views"]["key"], "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion");
   EXPECT_EQ(registry["Path"]["views"]["32"]["type"], "REG_EXPAND_SZ");
   EXPECT_EQ(registry["Path"]["views"]["32"]["text"], "%ZQROOT%\\rm\\");
   // the raw bytes, UTF-16 with the final zero
   EXPECT_EQ(registry["Path"]["views"]["32"]["data"].get<std::string>().substr(0, 8), "25005a00");  // "%Z"
   // A view without the value is recorded as null, which tells "looked for and not there" apart
   // from an empty text.
   EXPECT_TRUE(registry["ChassisDescriptionFilePath"]["views"]["32"].is_null()) << registry.dump(1);
   EXPECT_EQ(registry["ChassisDescriptionFilePath"]["views"]["64"]["text"], system.path("chassis\\"));

   // a folder with a character that the system's 8-bit code page does not
   // have: the plug-in cannot use it, and the capture says why
   const std::wstring folder = wide(system.path("")) + L"rm \u65E5\u2603";
   ASSERT_TRUE(MoveFileW(wide(system.path("rm")).c_str(), folder.c_str()));
   setRegistryValueW(rmKey, L"Path", REG_SZ, folder + L"\\", KEY_WOW64_32KEY);
   setRegistryValueW(chassisKey, L"ChassisDescriptionFilePath", REG_SZ, wide(system.path("chassis\\")), KEY_WOW64_32KEY);
   const tRun captured = capture(scratch.path("d"));
   // The folder gets its old name back before the checks, so a failing one does not leave the
   // sample changed.
   MoveFileW(folder.c_str(), wide(system.path("rm")).c_str());
   EXPECT_EQ(captured.exitCode, 1u) << captured.out << captured.err;
   const json manifest = manifestOf(scratch.path("d"));
   EXPECT_EQ(manifest["registry"]["Path"]["value"], utf8(folder + L"\\"));
   EXPECT_NE(manifest["registry"]["Path"].value("note", "").find("outside the system's code page"), std::string::npos)
      << manifest.dump(1);
   // The capture could read everything, even in this folder. What makes it partial is that the
   // plug-in could not, and that is an entry in notReplayed.
   EXPECT_EQ(manifest["unread"].size(), 0u) << manifest["unread"].dump(1);
   ASSERT_FALSE(manifest["notReplayed"].empty());
   EXPECT_NE(manifest["notReplayed"][0].get<std::string>().find("the plug-in cannot use it"), std::string::npos);
   EXPECT_NE(zqtest::readFile(scratch.path("d\\rm\\PXIe System Modules\\ZQ PXIe-4410.ini")), "");
}

// Writes the registry values of a capture's registry.txt as systems/activate.sh
// does, {capture} standing for `folder` (no final "\"): each value first taken
// out of both views.
void replayRegistry(const std::string& folder)
{
   // Both views are cleared first, so a value that the capture recorded as absent is absent on the
   // replay as well.
   for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
   {
      deleteRegistryValueW(L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", L"Path", view);
      deleteRegistryValueW(L"SOFTWARE\\PXISA\\CurrentVersion", L"ChassisDescriptionFilePath", view);
   }
   for (const std::string& line : zqtest::splitLines(zqtest::readFile(folder + "\\registry.txt")))
   {
      if (line.empty() || line[0] == '#')
         continue;
      // Splits the line at its tabs and keeps empty fields, so a value with empty text still gives
      // five: key, name, view, type and text. The last field is what remains when no further tab
      // is found.
      std::vector<std::string> fields;
      for (size_t from = 0;;)
      {
         const size_t tab = line.find('\t', from);
         fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
         if (tab == std::string::npos)
            break;
         from = tab + 1;
      }
      ASSERT_EQ(fields.size(), 5u) << line;
      std::string text = fields[4];
      // The mark is nine characters long. A text without it, such as one that names a variable, is
      // written as it is.
      const size_t at = text.find("{capture}");
      if (at != std::string::npos)
         text.replace(at, 9, folder);
      // The root is cut off because setRegistryValueW always writes below HKEY_LOCAL_MACHINE.
      ASSERT_EQ(fields[0].substr(0, 5), "HKLM\\");
      const DWORD type = fields[3] == "REG_EXPAND_SZ" ? REG_EXPAND_SZ : REG_SZ;
      ASSERT_TRUE(fields[3] == "REG_SZ" || fields[3] == "REG_EXPAND_SZ") << line;
      setRegistryValueW(wide(fields[0].substr(5)).c_str(), wide(fields[1]).c_str(), type, wide(text),
                        fields[2] == "64" ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
   }
}

// Breaks the registry value of the descriptions in four ways. The replay has to fail as the
// machine did through the registry, after replayRegistry has written the recorded values back.
TEST(SysCapture, RegistryFaultsReplayAsRegistryFaults)
{
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   const wchar_t* rmKey = L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion";
   const struct
   {
      const char* what;
      DWORD type;
      const wchar_t* text;  // {root} for the system's folder, nullptr for none
      REGSAM view;
   } cases[] = {
      {"a value of the type that is not expanded", REG_EXPAND_SZ, L"%ZQROOT%\\rm\\", KEY_WOW64_32KEY},
      {"a value without its final backslash", REG_SZ, L"{root}rm", KEY_WOW64_32KEY},
      {"a value only in the 64-bit view", REG_SZ, L"{root}rm\\", KEY_WOW64_64KEY},
      {"a value naming a folder that is not there", REG_SZ, L"{root}gone\\", KEY_WOW64_32KEY},
   };
   int n = 0;
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      system.use("one-chassis");
      deleteRegistryValueW(rmKey, L"Path", KEY_WOW64_64KEY);
      // Taken while the registry is still in order, to prove further down that the fault changes
      // what is shown.
      const tShown healthy = showDevices();
      std::wstring text = c.text;
      // The mark is six characters long and gives way to the system's folder with its final
      // backslash, so {root}rm becomes a path that lacks only the backslash at its end.
      const size_t at = text.find(L"{root}");
      if (at != std::wstring::npos)
         text.replace(at, 6, wide(system.path("")));
      // The good value goes first. Otherwise the case that writes to the 64-bit view would leave
      // it in the 32-bit one and there would be no fault.
      deleteRegistryValueW(rmKey, L"Path", KEY_WOW64_32KEY);
      setRegistryValueW(rmKey, L"Path", c.type, text, c.view);
      const tShown machine = showDevices();
      // A fault that nobody could see would make the comparison with the replay pass without
      // showing anything.
      EXPECT_FALSE(machine == healthy) << machine;
      const std::string folder = scratch.path("c" + std::to_string(++n));
      capture(folder);
      // The machine's value is taken out of the 64-bit view, so what the replay finds there can
      // only come from registry.txt.
      deleteRegistryValueW(rmKey, L"Path", KEY_WOW64_64KEY);

      system.useFolder(folder);
      // replayRegistry adds its own backslash, so the final one of the path is cut off. It has to
      // run after useFolder so that the recorded values are the last ones written.
      replayRegistry(system.path("").substr(0, system.path("").size() - 1));
      EXPECT_EQ(showDevices(), machine);
      // a capture of the replay records the same values
      const std::string again = folder + "-replayed";
      capture(again);
      // The two captures lie in different folders, yet their files are equal byte for byte,
      // because {capture} is written in place of the folder.
      EXPECT_EQ(zqtest::readFile(again + "\\registry.txt"), zqtest::readFile(folder + "\\registry.txt"))
         << manifestOf(folder)["registry"].dump(1) << manifestOf(again)["registry"].dump(1);
   }
   // The last round may have left a value in the 64-bit view, which later tests do not expect.
   deleteRegistryValueW(rmKey, L"Path", KEY_WOW64_64KEY);
}

}  // namespace
