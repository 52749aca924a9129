// The comparison tool, run as a user runs it on real captures: every sample is
// captured, changed in one way of each kind, captured again, and the tool must
// name exactly that change (and what follows from it), with what the plug-in
// answers differently first; a capture compared with itself or with a capture
// of its replay is equal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "tests/source/tPluginSystem.h"
#include "tests/support/tRunProgram.h"
#include "tests/support/tScratch.h"
#include "tests/support/tUnixLink.h"

namespace {

using nlohmann::json;
using zqtest::tRun;

// Captures the system the stand-ins serve now into `out`: the capture records
// the plug-in's answer too (plugin.json).
void capture(const std::string& out, const std::string& options = "--all-files")
{
   // every file by default, so that files the platform does not read are compared too
   const tRun run = zqtest::runProgram("zqsyscapture.exe --out \"" + out + "\" --no-machine-name " + options, false);
   // Exit code 1 is let through with 0, because a system with a missing library or an unreadable
   // registry value must still give a capture to compare; 2 is the code of a refused capture. The
   // ASSERT leaves only this helper, so a test that calls it goes on after a failure here.
   ASSERT_LE(run.exitCode, 1u) << run.out << run.err;
   ASSERT_NE(GetFileAttributesA((out + "\\plugin.json").c_str()), INVALID_FILE_ATTRIBUTES) << out;
}

// The run, its output with the line ends of a text stream taken back to "\n".
tRun diff(const std::string& arguments)
{
   tRun run = zqtest::runProgram("zqsysdiff.exe " + arguments, false);
   // Erases the "\r" of each "\r\n" in both streams. The search starts again from the front each
   // time and ends when no pair is left; a "\r" with no "\n" after it stays. The expected texts
   // can then be written with "\n" alone.
   for (std::string* text : {&run.out, &run.err})
      for (size_t at; (at = text->find("\r\n")) != std::string::npos;)
         text->erase(at, 1);
   return run;
}

// Runs the comparison with --json and gives back its parsed report. The tests expect 0 for equal
// systems and 1 for systems that differ. The exit code is checked with EXPECT, so the report still
// comes back when the code is wrong and the caller can show what the tool found.
json diffJson(const std::string& a, const std::string& b, DWORD expectedExit)
{
   // Both arguments are put in quotes so that a path with blanks stays one argument. An option
   // such as --live can be given as `b` too, since the quotes are taken off when the program's
   // command line is split.
   const tRun run = diff("--json \"" + a + "\" \"" + b + "\"");
   EXPECT_EQ(run.exitCode, expectedExit) << run.out << run.err;
   // The last argument turns exceptions off: output that is not JSON becomes a discarded value,
   // and the check below shows the raw output instead of an exception ending the test.
   const json out = json::parse(run.out, nullptr, false);
   EXPECT_FALSE(out.is_discarded()) << run.out;
   return out;
}

// The lines of one kind, as the text output shows them.
std::vector<std::string> linesOf(const json& report, const char* kind)
{
   std::vector<std::string> lines;
   // The report is const here, so looking up a kind cannot create it. The report must hold a list
   // for each kind that is asked for, empty when nothing of that kind differs. The lines keep the
   // report's order, and callers compare that order too.
   for (const json& d : report["differences"][kind])
      lines.push_back(d["text"].get<std::string>());
   return lines;
}

// A text between quotes as the report shows it: a backslash and a quote
// escaped, as every program shows a text.
std::string inQuotes(const std::string& text)
{
   std::string out = "\"";
   // A folder C:\a comes out as "C:\\a" between its quotes. Only backslashes and quotes are
   // escaped, which is enough for the registry paths the tests build with it.
   for (char c : text)
      out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
   return out + "\"";
}

std::string shown(const json& report)
{
   return report.dump(1);
}

// ---- the system file's parts that the changes use

// Each bridge of the captured tree with the bus it sits on, depth first.
void forEachBridge(json& bridges, int bus, const std::function<void(json&, int)>& visit)
{
   for (json& bridge : bridges)
   {
      // A bridge is visited before the ones below it. Its own bus is not stored in it but follows
      // from its parent: the children of a bridge whose "secondary" is 1 are visited with bus 1. A
      // bridge that has children must therefore have a number in "secondary".
      visit(bridge, bus);
      if (bridge.contains("bridges"))
         forEachBridge(bridge["bridges"], bridge["secondary"].get<int>(), visit);
   }
}

std::string address(int bus, int device, int function)
{
   char text[16];
   // Two hexadecimal digits for bus and device and one for the function: 18, 0 and 0 give
   // "12:00.0". These are the seven characters the report puts before a bridge's line.
   std::snprintf(text, sizeof text, "%02X:%02X.%X", bus, device, function);
   return text;
}

// One kind of change, written so that it works on any sample. `apply` edits the served system and
// fills in two maps by kind: `expected` with lines given word for word, and `alsoCounted` with the
// number of further lines that are checked by their count alone. A kind in neither map must have
// no line.
struct tChange
{
   // Shown by SCOPED_TRACE when a check fails, to tell which change of which sample it was.
   std::string what;
   // Changes the system being served (a replay of the first capture); false
   // when the sample has nothing of this kind to change.
   std::function<bool(plugintest::tPluginSystem&, std::map<std::string, std::vector<std::string>>& expected,
                      std::map<std::string, size_t>& alsoCounted)>
      apply;
   // Whether the plug-in's answer must differ on every sample it applies to.
   bool answerDiffers;
};

// Lists files only, not folders, with `relative` put before each name. It must be empty or end
// with a backslash: for the chassis folder and "chassis\\" a file README.txt is given as
// chassis\README.txt, and a folder below adds its own name and a backslash.
std::vector<std::string> filesBelow(const std::string& folder, const std::string& relative)
{
   std::vector<std::string> files;
   zqtest::forEachEntry(folder, [&](const std::string& name, bool isFolder) {
      if (isFolder)
         for (const std::string& f : filesBelow(folder + "\\" + name, relative + name + "\\"))
            files.push_back(f);
      else
         files.push_back(relative + name);
   });
   return files;
}

// The slot-1 device of the first chassis, or null.
json* linkModule(json& system)
{
   if (!system.contains("chassis") || system["chassis"].empty())
      return nullptr;
   // The pointer returned leads into the caller's own copy of the system. Edits through it change
   // that copy, and it no longer holds once a device is added to or erased from the list.
   for (json& device : system["chassis"][0]["devices"])
      if (device["slot"] == 1)
         return &device;
   return nullptr;
}

const std::vector<tChange>& changes()
{
   // Built once and used for each sample. Each entry takes a copy of the served system, edits it
   // and hands it back with setSystem or setDescription. An entry that finds nothing to change
   // returns false before it has changed anything, so the test can skip it.
   static const std::vector<tChange> list = {
      {"a bridge's link width",
       [](plugintest::tPluginSystem& s, auto& expected, auto&) {
          json system = s.system();
          json* last = nullptr;
          int lastBus = 0;
          for (json& root : system["pci"])
             if (root.contains("bridges"))
                forEachBridge(root["bridges"], root["bus"].get<int>(), [&](json& bridge, int bus) {
                   // Each match replaces the one before, so the last bridge in depth-first order
                   // that has both a port and a width is the one changed. Its bus is kept beside
                   // it because the expected line needs the address and the bridge itself does not
                   // hold its bus.
                   if (bridge.contains("port") && bridge.contains("width"))
                      last = &bridge, lastBus = bus;
                });
          if (!last)
             return false;
          // The old width is kept before it is overwritten, for the expected line. A width of 4
          // becomes 8 and any other becomes 4, so the value is sure to change: 4 gives "4 -> 8"
          // and 16 gives "16 -> 4".
          const int width = (*last)["width"].get<int>();
          (*last)["width"] = width == 4 ? 8 : 4;
          expected["bridges"] = {address(lastBus, (*last)["device"].get<int>(), (*last)["function"].get<int>()) +
                                 " link width: " + std::to_string(width) + " -> " + std::to_string(width == 4 ? 8 : 4)};
          // The edits so far are in a local copy; handing it back is what makes the next capture
          // see them.
          s.setSystem(system);
          return true;
       },
       true},
      {"a module gone from its slot",
       [](plugintest::tPluginSystem& s, auto& expected, auto&) {
          json system = s.system();
          json* module = linkModule(system);
          if (!module)
             return false;
          // The line is built before the device is erased, because `module` points at the very
          // element that goes.
          expected["chassis"] = {"PXI1Slot1 \"" + (*module)["vendor"].get<std::string>() + "\" \"" +
                                 (*module)["model"].get<std::string>() + "\": gone"};
          json& devices = system["chassis"][0]["devices"];
          // The array is erased by index, so the index is found by comparing addresses with
          // `module`. The loop must stop right after the erase: the elements behind it have moved
          // up and `module` no longer points at the device that was meant.
          for (size_t i = 0; i < devices.size(); ++i)
             if (&devices[i] == module)
             {
                devices.erase(i);
                break;
             }
          s.setSystem(system);
          return true;
       },
       true},
      {"a key of the module's description",
       [](plugintest::tPluginSystem& s, auto& expected, auto&) {
          json system = s.system();
          json* module = linkModule(system);
          if (!module)
             return false;
          const std::string model = (*module)["model"].get<std::string>();
          std::string text = s.description(model);
          // The line end before the name makes the search match only a key at the start of a line,
          // not a longer name that ends in "Labels". The 8 used below is the length of this search
          // text, its line end included.
          const size_t at = text.find("\nLabels=");
          if (at == std::string::npos)
             return false;
          // The value ends before "\r" or "\n", whichever comes first, so the insertion also lands
          // in front of a "\r\n". With "Labels=1,2,3" the old value is "1,2,3" and the file then
          // says "Labels=1,2,3,9".
          const size_t end = text.find_first_of("\r\n", at + 1);
          const std::string labels = text.substr(at + 8, end - at - 8);
          text.insert(end, ",9");
          s.setDescription(model, text);
          expected["files"] = {"rm\\PXIe System Modules\\" + model + ".ini [ModuleParams] Labels: \"" + labels +
                               "\" -> \"" + labels + ",9\""};
          return true;
       },
       true},
      {"a finder item added",
       [](plugintest::tPluginSystem& s, auto& expected, auto&) {
          json system = s.system();
          // The address is bus 0x30, device 0, function 0, shown as 30:00.0. An added item is one
          // line that names it by kind, address and model; its link value gets no line of its own.
          system["finder"].push_back({{"kind", 1}, {"address", {0x30, 0, 0}}, {"model", "ZQ PXIe-4412"}, {"linkValue", 5}});
          s.setSystem(system);
          expected["finder"] = {"kind 0x1 at 30:00.0: added (model \"ZQ PXIe-4412\")"};
          return true;
       },
       true},
      {"a registry value that cannot be read",
       [](plugintest::tPluginSystem& s, auto& expected, auto& alsoCounted) {
          HKEY key = nullptr;
          EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\PXISA\\CurrentVersion", 0, nullptr, 0,
                                    KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
                    ERROR_SUCCESS);
          // The value is made a number where a path text is expected. It is still there but cannot
          // be read as a path, which the report must tell apart from a value that is simply
          // absent: hence "B's cannot be read".
          const DWORD number = 7;
          RegSetValueExA(key, "ChassisDescriptionFilePath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                         sizeof number);
          RegCloseKey(key);
          // Two kinds follow from this one change besides the registry line: each file below the
          // chassis folder is gone from the second capture, which is checked by count, and the
          // failure that the capture recorded is itself a difference, because the first capture
          // had none.
          expected["registry"] = {"ChassisDescriptionFilePath: " + inQuotes(s.path("chassis\\")) +
                                  " -> none (B's cannot be read)"};
          // its folder is no longer copied, and the capture says why
          alsoCounted["files"] = filesBelow(s.path("chassis"), "chassis\\").size();
          expected["failures"] = {"the registry value ChassisDescriptionFilePath: added (code -52003)"};
          return true;
       },
       false},
      {"a library missing",
       [](plugintest::tPluginSystem& s, auto& expected, auto& alsoCounted) {
          json system = s.system();
          // Names the library as not installed in the served system. The version in the expected
          // line is the build's own ZQ_VERSION_TEXT with ".0" added, so it follows the version
          // without an edit here.
          system["missing"] = {"zqkvxf.dll"};
          expected["libraries"] = {"zqkvxf.dll: \"" ZQ_VERSION_TEXT ".0\" -> none (missing in B)"};
          expected["failures"] = {"the library zqkvxf.dll: added (code -52005)"};
          // the finder's items can no longer be read
          alsoCounted["finder"] = system.value("finder", json::array()).size();
          s.setSystem(system);
          return true;
       },
       true},
   };
   return list;
}

// The kinds of difference in a report apart from "answer", which the tests that use this list look
// at separately. A kind left out here goes unchecked in those tests; the exact cases further down
// have a list of their own, with "answer" in it.
const char* const kKinds[] = {"bridges", "finder", "chassis", "files", "registry", "libraries", "failures"};

TEST(SysDiff, EachChangeOfEachSampleIsNamedWithWhatThePluginAnswersDifferently)
{
   // One served system is used for all samples: `use` serves a sample and `useFolder` serves a
   // capture taken earlier. Whatever was served last is what the next capture sees.
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   for (const std::string sample : {"empty", "one-chassis", "two-chassis", "finder-items"})
   {
      SCOPED_TRACE(sample);
      system.use(sample);
      const std::string first = scratch.path(sample);
      capture(first);
      int n = 0;
      for (const tChange& change : changes())
      {
         SCOPED_TRACE(change.what);
         // The first capture is served afresh before each change. Without this, the changes would
         // add up and the exact lists of lines below would no longer fit.
         system.useFolder(first);
         std::map<std::string, std::vector<std::string>> expected;
         std::map<std::string, size_t> alsoCounted;
         if (!change.apply(system, expected, alsoCounted))
            continue;
         // The number goes up only for changes that apply, so the folders of a sample are
         // one-chassis-1, one-chassis-2 and so on without gaps.
         const std::string changed = first + "-" + std::to_string(++n);
         capture(changed);
         const json report = diffJson(first, changed, 1);
         EXPECT_EQ(report["equal"], false);
         for (const char* kind : kKinds)
         {
            // Some lines are known by number only. If three files are gone with their folder and
            // no line is named, the kind must have exactly three lines; any named lines come on
            // top of that count and must each be found, in whatever order.
            if (alsoCounted.count(kind))
            {
               const std::vector<std::string> lines = linesOf(report, kind);
               const size_t named = expected.count(kind) ? expected[kind].size() : 0;
               EXPECT_EQ(lines.size(), alsoCounted[kind] + named) << kind << "\n" << shown(report);
               // Looking up a kind that has no entry creates an empty list. That is harmless in
               // this loop, and in the comparison below it means that a kind nobody expected must
               // have no lines at all.
               for (const std::string& line : expected[kind])
                  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << shown(report);
            }
            else
               EXPECT_EQ(linesOf(report, kind), expected[kind]) << kind << "\n" << shown(report);
         }
         // The headline says what the two recorded answers say.
         const json answerA = json::parse(zqtest::readFile(first + "\\plugin.json"));
         const json answerB = json::parse(zqtest::readFile(changed + "\\plugin.json"));
         // Checked for each change, whatever `answerDiffers` says: the report's flag must be true
         // exactly when the two recorded answers are the same JSON. So a change that may or may
         // not reach the plug-in is covered as well.
         EXPECT_EQ(report["answer"]["equal"], answerA == answerB) << shown(report);
         if (change.answerDiffers)
         {
            // Guards the test itself: if the change did not reach the plug-in's answer, the check
            // above would hold without ever having seen two answers that differ.
            EXPECT_NE(answerA, answerB);
         }
      }
      // A capture with itself and with a capture of its replay.
      EXPECT_EQ(diffJson(first, first, 0)["equal"], true);
      // The last change is still being served at this point, so the first capture has to be put
      // back before its replay is captured.
      system.useFolder(first);
      capture(first + "-replayed");
      const json replayed = diffJson(first, first + "-replayed", 0);
      EXPECT_EQ(replayed["equal"], true) << shown(replayed);
   }
}

}  // namespace

namespace {

// One change of a sample with every line the comparison must give, the
// plug-in's answer included.
struct tExactCase
{
   // Names the case in the messages of failed checks.
   const char* what;
   // The sample the case starts from. Cases of the same sample share one first capture.
   const char* sample;
   // Changes the served system; may add lines to those expected.
   std::function<void(plugintest::tPluginSystem&, std::map<std::string, std::vector<std::string>>&)> apply;
   // Only lines with fixed text can stand here. Those that hold a file's size or a folder made for
   // the run are added by `apply`, which is given a copy of this map.
   std::map<std::string, std::vector<std::string>> expected;  // kind -> lines; absent: none
};

// Puts a "\r" before every "\n". The text must have bare "\n" line ends to begin with; an "\r\n"
// in it would come out as "\r\r\n".
std::string crlf(const std::string& text)
{
   std::string out;
   for (char c : text)
      out += c == '\n' ? std::string("\r\n") : std::string(1, c);
   return out;
}

const char* const kModule = "ZQ PXIe-4410";
const char* const kModuleFile = "rm\\PXIe System Modules\\ZQ PXIe-4410.ini";

const std::vector<tExactCase>& exactCases()
{
   // The edits replace a found text by its length. If a sample no longer holds that text, find
   // gives npos and replace throws, so the case fails instead of passing with nothing changed.
   // When a sample's text is edited, the lengths written here must be changed with it.
   static const std::vector<tExactCase> list = {
      {"line ends alone", "one-chassis",
       [](plugintest::tPluginSystem& s, auto&) { s.setDescription(kModule, crlf(s.description(kModule))); },
       {{"files", {std::string(kModuleFile) + ": line ends only; the database reads the same"}}}},
      {"a comment and blanks alone", "one-chassis",
       [](plugintest::tPluginSystem& s, auto&) {
          std::string text = s.description(kModule);
          // 12 is the length of "Labels=1,2,3". The blanks go around the value and, with the
          // comment lines put before and after the text, change the file's bytes but not what is
          // read from it, so one line for the whole file is expected and none for the key.
          text.replace(text.find("Labels=1,2,3"), 12, "Labels =  1,2,3  ");
          s.setDescription(kModule, "; edited\n" + text + "\n; the end\n");
       },
       {{"files",
         {std::string(kModuleFile) + ": comments, blanks, letter case of names or order only; the database reads the same"}}}},
      {"a key in another letter case, a section added, a key gone", "one-chassis",
       [](plugintest::tPluginSystem& s, auto&) {
          std::string text = s.description(kModule);
          text.replace(text.find("ModuleStyle=Remote"), 18, "moduleStyle=Remote");
          // 30 counts the 29 characters of the key and its value plus the line end, so the whole
          // line goes and no blank line stays behind. The replacement above it has the same length
          // as the text it replaces, 18 characters.
          text.replace(text.find("OrderablePartNumber=784410-01\n"), 30, "");
          s.setDescription(kModule, text + "\n[Notes]\nA=1\nB=\"two\\tthree\"\n");
       },
       {{"answer",
         {"ZQ PCIe-4410 at 02:00.0: gone (in KVX0)", "ZQ PXIe-4410 at 03:00.0: gone (in PXI1Slot1)"}},
        {"files",
         {std::string(kModuleFile) + " [ModuleId] OrderablePartNumber: gone (was \"784410-01\")",
          std::string(kModuleFile) + " [ModuleParams] ModuleStyle: gone (was \"Remote\")",
          std::string(kModuleFile) + " [ModuleParams] moduleStyle: added \"Remote\"",
          std::string(kModuleFile) + " [Notes]: added (section, 2 keys)"}}}},
      {"escapes that read as the same text, and one that does not", "one-chassis",
       [](plugintest::tPluginSystem& s, auto&) {
          std::string text = s.description(kModule);
          // \x2d is the code of "-", so the quoted model reads as ZQ PXIe-4410 again and gets no
          // line. This needs the escape to end after two digits, since "4410" follows at once.
          text.replace(text.find("Model=ZQ PXIe-4410"), 18, "Model=\"ZQ PXIe\\x2d4410\"");
          // Here the escape stands for a tab in place of "-", so the value really changes. The
          // report shows it as \x09 followed by the "01" that was there before.
          text.replace(text.find("OrderablePartNumber=784410-01"), 29, "OrderablePartNumber=784410\\t01");
          s.setDescription(kModule, text);
       },
       {{"files", {std::string(kModuleFile) + " [ModuleId] OrderablePartNumber: \"784410-01\" -> \"784410\\x0901\""}}}},
      {"a section gone before a key changed", "one-chassis",
       [](plugintest::tPluginSystem& s, auto&) {
          std::string text = s.description(kModule);
          // Renaming the section makes it one gone and one added, each a single line with its
          // number of keys instead of a line per key. The order of the expected lines counts: the
          // section gone, then the changed key in a section both files have, then the section only
          // the second file has.
          text.replace(text.find("[ModuleId]"), 10, "[Module]");
          text.replace(text.find("TraversalMap=d1f0"), 17, "TraversalMap=d1f1");
          s.setDescription(kModule, text);
       },
       {{"answer", {"ZQ PCIe-4410 at 02:00.0: gone (in KVX0)", "ZQ PXIe-4410 at 03:00.0: gone (in PXI1Slot1)"}},
        {"files",
         {std::string(kModuleFile) + " [ModuleId]: gone (section, 3 keys)",
          std::string(kModuleFile) + " [DownstreamPort2] TraversalMap: \"d1f0\" -> \"d1f1\"",
          std::string(kModuleFile) + " [Module]: added (section, 3 keys)"}}}},
      {"a description the database cannot read", "one-chassis",
       [](plugintest::tPluginSystem& s, auto& expected) {
          // The size must be taken now, because the next statement replaces the text it is taken
          // from.
          expected["files"] = {std::string(kModuleFile) + ": changed (" + std::to_string(s.description(kModule).size()) +
                               " bytes -> 8 bytes); the database cannot read B's (-313316)"};
          // The length is given because the text holds zero bytes and would otherwise end at the
          // first of them. The eight bytes are the UTF-16 byte order mark FF FE and the three
          // characters "[A]" at two bytes each.
          s.setDescription(kModule, std::string("\xFF\xFE[\0A\0]\0", 8));
       },
       {{"answer",
         {"ZQ PCIe-4410 at 02:00.0: gone (in KVX0)", "ZQ PXIe-4410 at 03:00.0: gone (in PXI1Slot1)"}}}},
      {"a file that is not a description", "empty",
       [](plugintest::tPluginSystem& s, auto& expected) {
          const std::string file = s.path("chassis\\README.txt");
          // Built from the old size before the file is overwritten; "changed" and its line end are
          // the 8 bytes. The file is not a description, so the report gives sizes only and no
          // keys, and the answer must stay as it was.
          expected["files"] = {"chassis\\README.txt: changed (" + std::to_string(zqtest::readFile(file).size()) +
                               " bytes -> 8 bytes)"};
          zqtest::writeFile(file, "changed\n");
       },
       {}},
      {"a registry value without its final backslash", "one-chassis",
       [](plugintest::tPluginSystem& s, auto& expected) {
          plugintest::setRegistryText("SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", "Path", s.path("rm"));
          expected["registry"] = {"Path: " + inQuotes(s.path("rm\\")) + " -> " + inQuotes(s.path("rm")) +
                                  " (B's does not end with a backslash)"};
          // the plug-in finds no description folder below it; the capture copies
          // the folder all the same, so its files are the same
       },
       {{"answer",
         {"kvxPlugin_initialize: 0 (kKvxManSuccess) -> -388801 (kKvxManErrSoftwareFault)",
          "ZQ PCIe-4410 at 02:00.0: gone (kvxPlugin_initialize failed: no device list)",
          "ZQ PXIe-4410 at 03:00.0: gone (kvxPlugin_initialize failed: no device list)"}}}},
      {"a device moved to another slot", "one-chassis",
       [](plugintest::tPluginSystem& s, auto&) {
          json system = s.system();
          // The second device of the list is the one in slot 2. Its address 05:00.0 stays, so the
          // report must say that one device moved, not that one is gone and another added.
          system["chassis"][0]["devices"][1]["slot"] = 5;
          s.setSystem(system);
       },
       {{"chassis", {"\"Zequora\" \"ZQ PXIe-4070\" at 05:00.0: moved from \"PXI1Slot2\" to \"PXI1Slot5\""}}}},
      {"another model in a slot", "one-chassis",
       [](plugintest::tPluginSystem& s, auto&) {
          json system = s.system();
          // Slot and address stay the same, so this is one device whose model changed. The line
          // names it by the first capture's model, and no answer line is expected.
          system["chassis"][0]["devices"][1]["model"] = "ZQ PXIe-4071";
          s.setSystem(system);
       },
       {{"chassis", {"PXI1Slot2 \"Zequora\" \"ZQ PXIe-4070\" model: \"ZQ PXIe-4070\" -> \"ZQ PXIe-4071\""}}}},
      {"a finder item's link value", "finder-items",
       [](plugintest::tPluginSystem& s, auto&) {
          json system = s.system();
          // A link value may be written as a hexadecimal text: "0x11" is 17. The same change shows
          // twice, in decimal in the plug-in's answer and in hexadecimal among the finder's items.
          system["finder"][1]["linkValue"] = "0x11";
          s.setSystem(system);
       },
       {{"answer", {"PXI-KVX-3B at 00:03.0 linkValue: 16 -> 17"}},
        {"finder", {"kind 0x1 at 00:03.0 link value: 0x10 -> 0x11"}}}},
      {"a port of a finder item", "finder-items",
       [](plugintest::tPluginSystem& s, auto&) {
          json system = s.system();
          // The item had two ports, so the new one is port 2 counted from zero. It shows as a new
          // count and as the port itself: one line in the answer, and separate lines for value and
          // label in the finder's part.
          system["finder"][0]["ports"].push_back({{"value", 3}, {"label", "C"}});
          s.setSystem(system);
       },
       {{"answer", {"ZQ PCIe-4430 at 01:00.0 portCount: 2 -> 3", "ZQ PCIe-4430 at 01:00.0 port 2: added (label \"C\")"}},
        {"finder",
         {"kind 0xF000 at 01:00.0 port count: 2 -> 3", "kind 0xF000 at 01:00.0 port 2 value: none -> 3",
          "kind 0xF000 at 01:00.0 port 2 label: none -> \"C\""}}}},
      {"a finder item gone", "finder-items",
       [](plugintest::tPluginSystem& s, auto&) {
          json system = s.system();
          // The fourth item, of kind 0x7, is not in the plug-in's answer, so its loss gives a
          // finder line and no answer line.
          system["finder"].erase(3);
          s.setSystem(system);
       },
       {{"finder", {"kind 0x7 at 00:04.0: gone (model \"ZQ PCI-1000\")"}}}},
      {"a device moved to another chassis", "two-chassis",
       [](plugintest::tPluginSystem& s, auto&) {
          json system = s.system();
          // A copy, not a reference, since the device is erased from its old chassis before it is
          // added to the new one. Its address 12:00.0 goes with it, which is how the two are known
          // to be one device that moved.
          json device = system["chassis"][1]["devices"][1];
          device["slot"] = 4;
          system["chassis"][1]["devices"].erase(1);
          system["chassis"][0]["devices"].push_back(device);
          s.setSystem(system);
       },
       {{"chassis", {"\"Zequora\" \"ZQ PXIe-5160\" at 12:00.0: moved from \"PXI2Slot3\" to \"PXI1Slot4\""}}}},
      {"a bridge's failing read", "finder-items",
       [](plugintest::tPluginSystem& s, auto&) {
          // the module's port: the bridge below its upstream bridge
          json system = s.system();
          json& port = system["pci"][0]["bridges"][1]["bridges"][0]["bridges"][0];
          port.erase("port");
          // The value is taken out and an error put in its place under the attribute's id. One
          // failing read then shows in three kinds: among the bridges the value is gone and an
          // error is new, the capture records a failure, and the plug-in has no device list any
          // more, so each device of the first answer is gone.
          port["errors"] = {{"0x20000300", -313099}};
          s.setSystem(system);
       },
       // a port value that cannot be read fails the link walk, and initialize
       {{"answer",
         {"kvxPlugin_initialize: 0 (kKvxManSuccess) -> -388801 (kKvxManErrSoftwareFault)",
          "PXI-KVX-3B at 00:03.0: gone (kvxPlugin_initialize failed: no device list)",
          "ZQ PCIe-4430 at 01:00.0: gone (kvxPlugin_initialize failed: no device list)",
          "ZQ PXIe-4411 at 03:00.0: gone (kvxPlugin_initialize failed: no device list)"}},
        {"bridges", {"04:00.0 port value: 0x5 -> none", "04:00.0 reading port value: none -> error -313099"}},
        {"failures", {"attribute 0x20000300 of PCI bridge 0x1005: added (code -313099)"}}}},
      {"a bridge call and a slot's device list that fail", "one-chassis",
       [](plugintest::tPluginSystem& s, auto&) {
          json system = s.system();
          system["pci"][0]["bridges"][0]["fails"] = {{"ZqPciBrd_GetBridgeIds", -313099}};
          // The slot is a text because it is a name in a JSON object. The failing device list
          // takes the slot's device with it, and also adds a failure line that has no code: the
          // one that says what cannot be replayed.
          system["chassis"][0]["failingSlots"] = {{"2", -380797}};
          s.setSystem(system);
       },
       {{"bridges", {"00:1c.0 failing ZqPciBrd_GetBridgeIds: none -> error -313099"}},
        {"chassis",
         {"chassis 1 reading the devices in slot 2: none -> error -380797",
          "PXI1Slot2 \"Zequora\" \"ZQ PXIe-4070\": gone"}},
        {"failures",
         {"the devices in slot 2 of chassis 1 of the list: added (code -380797)",
          "the ids of PCI bridge 0x1001: added (code -313099)",
          "not replayed: the devices of slot 2 of chassis 1 are those found at the bridges' addresses: added"}}}},
      {"the order of the finder's items, the bridges and the devices", "finder-items",
       [](plugintest::tPluginSystem& s, auto&) {
          json system = s.system();
          // Order alone must give no line. The device added below is the only real difference; it
          // is needed because the comparison of each case is expected to end with 1, which equal
          // systems would not give.
          std::reverse(system["finder"].begin(), system["finder"].end());
          std::reverse(system["pci"][0]["bridges"].begin(), system["pci"][0]["bridges"].end());
          json& devices = system["chassis"][0]["devices"];
          devices.push_back({{"slot", 3}, {"vendor", "Zequora"}, {"model", "ZQ PXIe-4070"}, {"address", {9, 0, 0}}});
          s.setSystem(system);
       },
       {{"chassis", {"PXI1Slot3 \"Zequora\" \"ZQ PXIe-4070\": added"}}}},
   };
   return list;
}

TEST(SysDiff, EachDifferenceIsSaidAsTheDatabaseAndThePluginSeeIt)
{
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   std::map<std::string, std::string> firsts;
   int n = 0;
   for (const tExactCase& c : exactCases())
   {
      SCOPED_TRACE(c.what);
      // The first lookup of a sample makes an empty entry, which marks that its first capture is
      // still to be taken. Later cases of the sample reuse that folder, and the reference stays
      // good while the map grows.
      std::string& first = firsts[c.sample];
      if (first.empty())
      {
         first = scratch.path(c.sample);
         system.use(c.sample);
         capture(first);
      }
      system.useFolder(first);
      // `apply` may add lines, so it gets a copy; the list of cases is static and must stay as it
      // was written.
      std::map<std::string, std::vector<std::string>> expected = c.expected;
      c.apply(system, expected);
      const std::string changed = scratch.path("case-" + std::to_string(++n));
      capture(changed);
      const json report = diffJson(first, changed, 1);
      // The other way round, every difference is there too (added for gone).
      const json reversed = diffJson(changed, first, 1);
      // All eight kinds are compared, with their lines in order, so a line of another kind that a
      // change brings with it must be written in the case or the test fails.
      for (const char* kind : {"answer", "bridges", "finder", "chassis", "files", "registry", "libraries", "failures"})
      {
         EXPECT_EQ(linesOf(report, kind), expected[kind])
            << kind << "\n" << shown(report);
         // Only the number of lines is compared this way round, because their words change:
         // "added" for "gone", and the two values of a change trade places.
         EXPECT_EQ(linesOf(reversed, kind).size(), expected[kind].size()) << kind << "\n" << shown(reversed);
      }
   }
}

}  // namespace

namespace {

TEST(SysDiff, TextShowsTheAnswerFirstAndSaysWhatWasNotRecorded)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   zqtest::tScratch scratch;
   const std::string a = scratch.path("a"), b = scratch.path("b");
   capture(a);
   capture(b);
   const tRun same = diff("\"" + a + "\" \"" + b + "\"");
   EXPECT_EQ(same.exitCode, 0u) << same.out << same.err;
   // The whole output is compared, so the order of its parts, the number of devices and the last
   // line are all fixed here. A change of wording in the tool has to be made here as well.
   EXPECT_EQ(same.out, "A: " + a + "\nB: " + b +
                          "\nThe plug-in's answer is the same: 2 devices: ZQ PCIe-4410 at 02:00.0, "
                          "ZQ PXIe-4410 at 03:00.0.\nThe systems are equal.\n");

   // a capture without the plug-in's answer is still compared
   DeleteFileA((b + "\\plugin.json").c_str());
   system.useFolder(a);
   // The replay of the first capture loses the device in slot 2 of its only chassis. The
   // comparison must report it although one side has no recorded answer, and the line on the
   // answer must say which side that is.
   json s = system.system();
   s["chassis"][0]["devices"].erase(1);
   system.setSystem(s);
   const std::string c = scratch.path("c");
   capture(c);
   DeleteFileA((c + "\\plugin.json").c_str());
   const tRun unrecorded = diff("\"" + a + "\" \"" + c + "\"");
   EXPECT_EQ(unrecorded.exitCode, 1u);
   EXPECT_EQ(unrecorded.out, "A: " + a + "\nB: " + c +
                                "\nThe plug-in's answer was not recorded in B.\n"
                                "Chassis, slots and devices (1):\n"
                                "  PXI1Slot2 \"Zequora\" \"ZQ PXIe-4070\": gone\n"
                                "1 difference.\n");
   // Neither `b` nor `c` has a recorded answer now. The exit code is still 1, because the device
   // that is gone shows in the captured system itself.
   EXPECT_EQ(diffJson(b, c, 1)["answer"]["summary"], "The plug-in's answer was not recorded in either capture");
}

// A model the finder hands out in an 8-bit code page names its device, shown
// escaped in the text and kept byte for byte in the JSON.
TEST(SysDiff, AnEightBitModelNamesItsDevice)
{
   plugintest::tPluginSystem system;
   system.use("finder-items");
   zqtest::tScratch scratch;
   const std::string a = scratch.path("a"), b = scratch.path("b");
   capture(a);
   json s = system.system();
   // With "utf8" false the model is handed out as 8-bit text, its last character as the single
   // byte E9. The report has to show that byte as \xe9 instead of writing it to the text output as
   // it is.
   s["finder"][0]["model"] = {{"text", "ZQ PCIe-4430 \u00e9"}, {"utf8", false}};
   system.setSystem(s);
   capture(b);
   const tRun text = diff("\"" + a + "\" \"" + b + "\"");
   EXPECT_EQ(text.exitCode, 1u) << text.out << text.err;
   EXPECT_NE(text.out.find("\"ZQ PCIe-4430\" -> \"ZQ PCIe-4430 \\xe9\""), std::string::npos) << text.out;
   // the device is named by the model of the capture named first
   const tRun back = diff("\"" + b + "\" \"" + a + "\"");
   EXPECT_NE(back.out.find("  ZQ PCIe-4430 \\xe9 at 01:00.0 model: "), std::string::npos) << back.out;
   for (const std::string& out : {text.out, back.out})
   {
      // The device must keep its model as its name; falling back to a device "without a model"
      // would hide which one changed. The next check looks for the raw byte E9, which the text
      // output may not hold in either direction.
      EXPECT_EQ(out.find("without a model"), std::string::npos) << out;
      EXPECT_EQ(out.find('\xe9'), std::string::npos) << out;
   }
   const json report = diffJson(a, b, 1);
   EXPECT_NE(shown(report).find("ZQ PCIe-4430 \u00e9"), std::string::npos) << shown(report);
}

TEST(SysDiff, LiveCapturesThisMachineIntoAFolderItRemoves)
{
   plugintest::tPluginSystem system;
   system.use("two-chassis");
   zqtest::tScratch scratch;
   const std::string a = scratch.path("a");
   capture(a);
   auto leftBehind = [] {
      size_t n = 0;
      // The temporary folder's path ends with a backslash, which is cut off before the folder is
      // listed. Names that begin with the ten characters "zqsysdiff-" are counted.
      zqtest::forEachEntry(zqtest::tempFolder().substr(0, zqtest::tempFolder().size() - 1),
                           [&](const std::string& name, bool) { n += name.compare(0, 10, "zqsysdiff-") == 0; });
      return n;
   };
   // A count taken before the runs is compared with one taken after them, so folders that other
   // runs left behind do not fail the test.
   const size_t before = leftBehind();
   // The system served is still the one just captured, so the live capture must find no
   // difference.
   const json report = diffJson(a, "--live", 0);
   EXPECT_EQ(report["b"], "this machine (--live)");
   for (const char* kind : kKinds)
      EXPECT_TRUE(report["differences"][kind].empty()) << shown(report);
   EXPECT_EQ(leftBehind(), before);

   // this machine changed: a module gone
   json s = system.system();
   // The live system is named first in the run below and the earlier capture second. The module
   // missing from the live one is therefore reported as "added", seen from the first to the
   // second.
   s["chassis"][1]["devices"].erase(0);
   system.setSystem(s);
   const tRun run = diff("--live \"" + a + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
   // what it says names no folder that is gone when it ends
   EXPECT_NE(run.err.find("zqsysdiff: this machine captured (complete"), std::string::npos) << run.err;
   EXPECT_EQ(run.err.find("zqsysdiff-"), std::string::npos) << run.err;
   EXPECT_EQ(run.err.find("capture in"), std::string::npos) << run.err;
   EXPECT_NE(run.out.find("  PXI2Slot1 \"Zequora\" \"ZQ PXIe-4410\": added\n"), std::string::npos) << run.out;
   EXPECT_EQ(leftBehind(), before);
}

// A file of `size` bytes that takes no room (a sparse file), ending with `last`.
void writeLargeFile(const std::string& path, uint64_t size, char last)
{
   HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
   ASSERT_NE(file, INVALID_HANDLE_VALUE);
   LARGE_INTEGER at;
   // Writing one byte at offset size - 1 gives the file its full length with a single write; what
   // lies before it reads as zeros. The size must be at least 1.
   at.QuadPart = static_cast<LONGLONG>(size - 1);
   DWORD written = 0;
   // EXPECT is used and not ASSERT, so that the handle is closed below when the write fails too.
   EXPECT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && WriteFile(file, &last, 1, &written, nullptr));
   CloseHandle(file);
}

// A folder `levels` folders below `folder`, made; its path.
std::string deepFolder(const std::string& folder, int levels)
{
   std::string path = folder;
   for (int i = 0; i < levels; ++i)
   {
      // One-letter names add two characters a level, 130 for the 65 levels used here, which keeps
      // the path short enough for calls that stop at MAX_PATH (260 characters).
      path += "\\d";
      CreateDirectoryA(path.c_str(), nullptr);
   }
   return path;
}

TEST(SysDiff, AReceivedCaptureIsNeverReadOutsideItNorWhole)
{
   plugintest::tPluginSystem system;
   system.use("empty");
   zqtest::tScratch scratch;
   const std::string good = scratch.path("good");
   capture(good);

   // a description file that is a link to a file outside the capture is named,
   // never opened
   zqtest::writeFile(scratch.path("secret.ini"), "[Secret]\npassword=hunter2\n");
   zqtest::copyTree(good, scratch.path("linked"));
   zqtest::copyTree(good, scratch.path("plain"));
   // An ordinary file at the same place as the link, so that the link is compared once with a real
   // file and once, below, with itself.
   zqtest::writeFile(scratch.path("plain\\rm\\secret.ini"), "[Secret]\npassword=x\n");
   if (zqtest::makeUnixLink(scratch.path("linked\\rm\\secret.ini"), scratch.path("secret.ini")))
   {
      for (const std::string& other : {scratch.path("plain"), scratch.path("linked")})
      {
         SCOPED_TRACE(other);
         const tRun run = diff("\"" + scratch.path("linked") + "\" \"" + other + "\"");
         // Even a capture compared with itself ends with 1 here: a link is not read, so the tool
         // cannot say that its contents are equal.
         EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
         EXPECT_EQ(run.out.find("hunter2"), std::string::npos) << run.out;
         EXPECT_NE(run.out.find("rm\\secret.ini: in A: a link: left out, not read"), std::string::npos) << run.out;
      }
      zqtest::removeUnixLink(scratch.path("linked\\rm\\secret.ini"));
   }
   else
      ADD_FAILURE() << "no file link could be made here";

   // two files whose names differ only in letter case are two files, both
   // compared
   zqtest::copyTree(good, scratch.path("case-a"));
   zqtest::copyTree(good, scratch.path("case-b"));
   zqtest::writeFile(scratch.path("upper-a.ini"), "[S]\nk=2\n");
   zqtest::writeFile(scratch.path("upper-b.ini"), "[S]\nk=3\n");
   zqtest::writeFile(scratch.path("case-a\\rm\\x.ini"), "[S]\nk=1\n");
   zqtest::writeFile(scratch.path("case-b\\rm\\x.ini"), "[S]\nk=10\n");
   if (zqtest::copyUnderUnixName(scratch.path("upper-a.ini"), scratch.path("case-a\\rm"), "X.ini") &&
       zqtest::copyUnderUnixName(scratch.path("upper-b.ini"), scratch.path("case-b\\rm"), "X.ini"))
   {
      const json report = diffJson(scratch.path("case-a"), scratch.path("case-b"), 1);
      // The four values differ, so a mix-up would show: taking one name for the other would give
      // "2" -> "10" or "1" -> "3". The name in capitals comes first in the report.
      EXPECT_EQ(linesOf(report, "files"), (std::vector<std::string>{"rm\\X.ini [S] k: \"2\" -> \"3\"",
                                                                    "rm\\x.ini [S] k: \"1\" -> \"10\""}))
         << shown(report);
   }
   else
      ADD_FAILURE() << "no file of another letter case could be made here";

   // files of any size are compared without being read whole: by their size,
   // and by their bytes in chunks; a description larger than is read as one is
   // said to be compared by its bytes
   zqtest::copyTree(good, scratch.path("large-a"));
   zqtest::copyTree(good, scratch.path("large-b"));
   // 2,684,354,560 bytes, more than a signed 32-bit number can hold (2,147,483,647). The second
   // file is one byte longer, and both sizes must come out exact in the report.
   const uint64_t huge = (uint64_t{5} << 30) / 2;  // 2.5 GiB
   writeLargeFile(scratch.path("large-a\\rm\\huge.bin"), huge, 'a');
   writeLargeFile(scratch.path("large-b\\rm\\huge.bin"), huge + 1, 'a');
   // 20 MiB is above the 16 MiB up to which a file is read as a description. The two files differ
   // only in their last byte, so the comparison has to go through to the end to find it. The pair
   // same.bin below is equal and must give no line.
   writeLargeFile(scratch.path("large-a\\rm\\large.ini"), 20u << 20, 'a');
   writeLargeFile(scratch.path("large-b\\rm\\large.ini"), 20u << 20, 'b');
   writeLargeFile(scratch.path("large-a\\rm\\same.bin"), 20u << 20, 'a');
   writeLargeFile(scratch.path("large-b\\rm\\same.bin"), 20u << 20, 'a');
   const json report = diffJson(scratch.path("large-a"), scratch.path("large-b"), 1);
   EXPECT_EQ(linesOf(report, "files"),
             (std::vector<std::string>{"rm\\huge.bin: changed (2684354560 bytes -> 2684354561 bytes)",
                                       "rm\\large.ini: changed (20971520 bytes -> 20971520 bytes); larger than the "
                                       "16777216 bytes read as a description here: compared by its bytes"}))
      << shown(report);
}

TEST(SysDiff, DevicesAreTheSameByTheirAddressFirst)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   zqtest::tScratch scratch;
   const std::string a = scratch.path("a"), b = scratch.path("b");
   capture(a);
   // two modules of one model, then swapped between their slots
   json saved = json::parse(zqtest::readFile(a + "\\system.json"));
   json& devices = saved["chassis"][0]["devices"];
   // The copy becomes a second device of the same vendor and model, at 06:00.0 in slot 3. The
   // changed list is written to `a` before the tree is copied, so both captures start with the two
   // devices.
   json second = devices[1];
   second["slot"] = 3;
   second["address"] = json::array({6, 0, 0});
   devices.push_back(second);
   zqtest::writeFile(a + "\\system.json", saved.dump(1));
   zqtest::copyTree(a, b);
   // Only the slots trade places; the addresses stay. Matching by model and slot would find each
   // slot filled as before, while matching by address shows two devices that moved. Only `b` gets
   // the swapped list.
   std::swap(devices[1]["slot"], devices[2]["slot"]);
   zqtest::writeFile(b + "\\system.json", saved.dump(1));
   const json report = diffJson(a, b, 1);
   const std::string model = devices[1]["model"].get<std::string>();
   const std::string vendor = devices[1]["vendor"].get<std::string>();
   EXPECT_EQ(linesOf(report, "chassis"),
             (std::vector<std::string>{
                "\"" + vendor + "\" \"" + model + "\" at 05:00.0: moved from \"PXI1Slot2\" to \"PXI1Slot3\"",
                "\"" + vendor + "\" \"" + model + "\" at 06:00.0: moved from \"PXI1Slot3\" to \"PXI1Slot2\""}))
      << shown(report);
}

TEST(SysDiff, FoldersDeeperThanACaptureHoldsAreRefusedByBothTools)
{
   plugintest::tPluginSystem system;
   system.use("empty");
   zqtest::tScratch scratch;
   const std::string good = scratch.path("good");
   capture(good);
   zqtest::copyTree(good, scratch.path("deep"));
   // Levels are counted below "rm": 65 is the first depth that is refused, and 64, tried further
   // down, is the last that is read. The file at the bottom makes the deepest folder hold
   // something.
   const std::string tooDeep = deepFolder(scratch.path("deep\\rm"), 65);
   zqtest::writeFile(tooDeep + "\\x.ini", "[A]\nb=c\n");
   std::string shownPath = "rm";
   for (int i = 0; i < 65; ++i)
      shownPath += "\\d";
   const tRun compared = diff("\"" + good + "\" \"" + scratch.path("deep") + "\"");
   EXPECT_EQ(compared.exitCode, 2u) << compared.out << compared.err;
   EXPECT_NE(compared.err.find("the folder " + shownPath + " lies 65 folders deep, deeper than the 64 a capture holds"),
             std::string::npos)
      << compared.err;
   // 64 levels are read
   zqtest::removeTree(scratch.path("deep\\rm\\d"));
   zqtest::writeFile(deepFolder(scratch.path("deep\\rm"), 64) + "\\x.ini", "[A]\nb=c\n");
   // Exit code 1 and not 2: the folder is read to its last level, and the file found there is a
   // difference from the capture without it.
   EXPECT_EQ(diff("\"" + good + "\" \"" + scratch.path("deep") + "\"").exitCode, 1u);

   // the capture refuses the same folder, and --live leaves no temporary folder
   zqtest::writeFile(deepFolder(system.path("rm"), 65) + "\\x.ini", "[A]\nb=c\n");
   const tRun captured =
      zqtest::runProgram("zqsyscapture.exe --no-machine-name --out \"" + scratch.path("c") + "\"", false);
   EXPECT_EQ(captured.exitCode, 2u) << captured.out << captured.err;
   // The capture names the folder by its full path in the system being read, while the comparison
   // above names it relative to the capture.
   EXPECT_NE(captured.err.find("the folder " + system.path(shownPath) + " lies 65 folders deep"), std::string::npos)
      << captured.err;
   CreateDirectoryA(scratch.path("temp").c_str(), nullptr);
   char previous[MAX_PATH];
   const DWORD had = GetEnvironmentVariableA("TMP", previous, MAX_PATH);
   // The program started below inherits this environment and Windows looks at TMP first for the
   // temporary folder, so whatever a refused --live run leaves would lie in this empty folder.
   SetEnvironmentVariableA("TMP", scratch.path("temp").c_str());
   const tRun live = diff("--live \"" + good + "\"");
   // Put back before any check is made. A length of 0 means the variable was not set, and passing
   // null removes it again.
   SetEnvironmentVariableA("TMP", had ? previous : nullptr);
   EXPECT_EQ(live.exitCode, 2u) << live.out << live.err;
   EXPECT_NE(live.err.find("lies 65 folders deep"), std::string::npos) << live.err;
   size_t left = 0;
   zqtest::forEachEntry(scratch.path("temp"), [&](const std::string&, bool) { ++left; });
   EXPECT_EQ(left, 0u);
}

TEST(SysDiff, UsageErrorsAndUnreadableCapturesExitWith2)
{
   plugintest::tPluginSystem system;
   system.use("empty");
   zqtest::tScratch scratch;
   const std::string good = scratch.path("good");
   capture(good);
   CreateDirectoryA(scratch.path("no-system").c_str(), nullptr);
   zqtest::copyTree(good, scratch.path("bad-system"));
   // A PCI device number goes from 0 to 31, so 32 is the smallest value that is too large. The
   // message must lead to the very field: pci[0].bridges[0].device.
   zqtest::writeFile(scratch.path("bad-system\\system.json"), R"({"pci": [ { "bridges": [ { "device": 32 } ] } ]})");
   zqtest::copyTree(good, scratch.path("bad-answer"));
   zqtest::writeFile(scratch.path("bad-answer\\plugin.json"), "{ not json");
   // Each case gives the arguments and a part of the message expected on the error stream. "A" and
   // "B" in a message are the first and the second system on the command line.
   const struct
   {
      std::string arguments;
      std::string says;
   } cases[] = {
      {"", "two systems are needed"},
      {"\"" + good + "\"", "two systems are needed"},
      {"\"" + good + "\" \"" + good + "\" \"" + good + "\"", "more than two systems"},
      {"--bogus \"" + good + "\" \"" + good + "\"", "unknown option --bogus"},
      {"--live --live", "give the capture"},
      {"\"" + good + "\" \"" + scratch.path("nowhere") + "\"", "B (" + scratch.path("nowhere") + ") is not a capture that can be read: no such folder"},
      {"\"" + scratch.path("no-system") + "\" \"" + good + "\"", "A (" + scratch.path("no-system") + ") is not a capture that can be read: no system.json"},
      {"\"" + good + "\" \"" + scratch.path("bad-system") + "\"", "system.json: pci[0].bridges[0].device: 32 is too large (at most 31)"},
      {"\"" + good + "\" \"" + scratch.path("bad-answer") + "\"", "plugin.json is not a JSON object"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.arguments);
      const tRun run = diff(c.arguments);
      EXPECT_EQ(run.exitCode, 2u);
      // Nothing may stand on the output stream, so a program that reads the report cannot take an
      // error for a comparison.
      EXPECT_TRUE(run.out.empty()) << run.out;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
   }
   EXPECT_EQ(diff("--help").exitCode, 0u);

   // a description file that cannot be read while the comparison runs
   {
      const std::string file = good + "\\chassis\\README.txt";
      // A share mode of 0 keeps others from opening the file while this handle is open; the tool's
      // own attempt then fails with Windows error 32, a sharing violation. The handle has to stay
      // open until the run has ended.
      HANDLE locked = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(locked, INVALID_HANDLE_VALUE);
      const tRun run = diff("\"" + good + "\" \"" + good + "\"");
      // Closed before the checks, so the file is free again whatever they find.
      CloseHandle(locked);
      // named with why, the rest compared
      EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
      EXPECT_NE(run.out.find("chassis\\README.txt: in A: cannot be opened: "), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("(Windows error 32)"), std::string::npos) << run.out;
   }

   // --live without the capture tool beside the program
   zqtest::tScratch alone;
   // The program is copied alone into an empty folder and started from there by its full path, so
   // that the capture tool it looks for beside itself is not there.
   ASSERT_TRUE(CopyFileA((zqtest::programFolder() + "zqsysdiff.exe").c_str(), alone.path("zqsysdiff.exe").c_str(), FALSE));
   const tRun live = zqtest::runProgram("\"" + alone.path("zqsysdiff.exe") + "\" --live \"" + good + "\"", false);
   EXPECT_EQ(live.exitCode, 2u);
   EXPECT_NE(live.err.find("cannot capture this machine: " + alone.path("zqsyscapture.exe") + " is not there"),
             std::string::npos)
      << live.err;
}

}  // namespace

namespace {

// What only the manifest and the recorded answer say, written into copies of
// one capture as another machine's capture would hold it.
TEST(SysDiff, LibraryVersionsAndRegistryFoldersOfTwoMachines)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   zqtest::tScratch scratch;
   const std::string a = scratch.path("a"), b = scratch.path("b");
   capture(a);
   zqtest::copyTree(a, b);
   // Reads a JSON file, lets `change` edit it and writes it back. Text that cannot be parsed
   // throws and fails the test.
   auto edit = [](const std::string& file, const std::function<void(json&)>& change) {
      json j = json::parse(zqtest::readFile(file));
      change(j);
      zqtest::writeFile(file, j.dump(1));
   };
   // A: a machine of its own, not a replay
   edit(a + "\\manifest.json", [](json& m) {
      // `a` is edited after `b` was copied from it, so neither capture gets the other's values.
      m["registry"]["Path"]["value"] = "C:\\Program Files (x86)\\Zequora\\ZQ-PXIRM\\";
      m["registry"]["ChassisDescriptionFilePath"]["value"] = "C:\\Program Files (x86)\\PXISA\\Chassis\\";
      m["machine"] = "BENCH7";
      m["captured"] = "2026-12-27T10:00:00Z";
   });
   edit(b + "\\manifest.json", [](json& m) {
      m["registry"]["Path"]["value"] = "D:\\Zequora\\ZQ-PXIRM\\";
      // The same folder as in `a`, so this value must give no line; only "Path" names another
      // folder.
      m["registry"]["ChassisDescriptionFilePath"]["value"] = "C:\\Program Files (x86)\\PXISA\\Chassis\\";
      m["libraries"]["zqpcibrd.dll"]["version"] = "15.1.0.0";
      // The library's path is another one too, but the expected lines hold only versions: where a
      // library lies is no difference. The same goes for the machine's name, the time of the
      // capture and the plug-in's path.
      m["libraries"]["zqpcibrd.dll"]["path"] = "D:\\elsewhere\\zqpcibrd.dll";
      // A library without a version is shown as "no version", between quotes like any other
      // version.
      m["libraries"]["zqqpxi.dll"]["version"] = nullptr;
      m["machine"] = "LAB2";
   });
   edit(b + "\\plugin.json", [](json& p) {
      p["version"] = "15.1.0";
      p["plugin"] = "D:\\elsewhere\\zqkvxpxi.dll";
   });
   const json report = diffJson(a, b, 1);
   EXPECT_EQ(linesOf(report, "answer"),
             std::vector<std::string>{"the plug-in version: \"" ZQ_VERSION_TEXT ".0\" -> \"15.1.0\""});
   EXPECT_EQ(linesOf(report, "registry"),
             std::vector<std::string>{
                "Path: \"C:\\\\Program Files (x86)\\\\Zequora\\\\ZQ-PXIRM\\\\\" -> \"D:\\\\Zequora\\\\ZQ-PXIRM\\\\\" (another folder)"});
   EXPECT_EQ(linesOf(report, "libraries"),
             (std::vector<std::string>{"zqpcibrd.dll version: \"" ZQ_VERSION_TEXT ".0\" -> \"15.1.0.0\"",
                                       "zqqpxi.dll version: \"" ZQ_VERSION_TEXT ".0\" -> \"no version\""}));
   for (const char* kind : {"bridges", "finder", "chassis", "files", "failures"})
      EXPECT_TRUE(report["differences"][kind].empty()) << kind << "\n" << shown(report);

   // Two captures taken on replays: each names its own folder, and a value that
   // names another folder below it is a difference, with its final backslash too.
   const std::string r1 = scratch.path("r1"), r2 = scratch.path("r2");
   capture(r1);
   zqtest::copyTree(r1, r2);
   std::string moved;
   edit(r2 + "\\manifest.json", [&](json& m) {
      moved = m["registry"]["Path"]["value"].get<std::string>() + "old\\";
      m["registry"]["Path"]["value"] = moved;
   });
   const json replays = diffJson(r1, r2, 1);
   // An ASSERT, because the next check takes the first line and there must be one.
   ASSERT_EQ(linesOf(replays, "registry").size(), 1u) << shown(replays);
   EXPECT_NE(linesOf(replays, "registry")[0].find(inQuotes(moved) + " (another folder)"), std::string::npos)
      << shown(replays);

   // The cause leads: a library that is missing comes before the bridges that
   // vanish with it.
   const std::string gone = scratch.path("gone");
   zqtest::copyTree(r1, gone);
   edit(gone + "\\system.json", [](json& file) {
      // The bridges go together with the library they are read through, so the comparison has both
      // the cause and its effect to report.
      file.erase("pci");
      file["missing"] = json::array({"zqpcibrd.dll"});
   });
   const tRun text = diff("\"" + r1 + "\" \"" + gone + "\"");
   EXPECT_EQ(text.exitCode, 1u) << text.out << text.err;
   const size_t libraries = text.out.find("Libraries ("), bridges = text.out.find("PCI bridges (");
   // Both headings must be found before their places are compared: a heading that is not there
   // gives npos, the largest value, and the order would seem right with no bridge part at all.
   EXPECT_TRUE(libraries != std::string::npos && bridges != std::string::npos && libraries < bridges) << text.out;
}

}  // namespace

namespace {

// Files the platform does not read are copied only with --all-files; the
// manifest names the others with their size.
TEST(SysDiff, FilesACaptureDidNotCopyAreComparedByWhatTheManifestSays)
{
   plugintest::tPluginSystem system;
   system.use("empty");
   zqtest::tScratch scratch;
   const std::string a = scratch.path("a"), all = scratch.path("all"), b = scratch.path("b");
   // The empty options replace the default --all-files of `capture`, so this capture only names
   // the two README files and their sizes in its manifest.
   capture(a, "");
   capture(all, "--all-files");
   const std::string readme = system.path("chassis\\README.txt");
   // The sizes are read now, while the files still have the contents that were captured; the first
   // README is overwritten and then deleted further down.
   const size_t size = zqtest::readFile(readme).size();
   const size_t other = zqtest::readFile(system.path("rm\\PXIe System Modules\\README.txt")).size();
   EXPECT_EQ(diffJson(a, a, 0)["equal"], true);
   // The sizes agree, but only one side has the contents, so the tool may not call the files
   // equal: each gives a line and the exit code is 1.
   EXPECT_EQ(linesOf(diffJson(a, all, 1), "files"),
             (std::vector<std::string>{
                "chassis\\README.txt: A's capture did not copy it (" + std::to_string(size) +
                   " bytes): its contents cannot be compared",
                "rm\\PXIe System Modules\\README.txt: A's capture did not copy it (" + std::to_string(other) +
                   " bytes): its contents cannot be compared"}));
   // a capture taken into a description folder leaves itself out, and that is
   // no difference
   const std::string inside = system.path("rm\\here");
   capture(inside, "");
   const json itself = diffJson(a, inside, 0);
   EXPECT_EQ(itself["equal"], true) << shown(itself);
   // Removed before the later captures, which would otherwise find this folder among the
   // description files and report it.
   zqtest::removeTree(inside);

   zqtest::writeFile(readme, "changed\n");
   capture(b, "");
   // With no copy on either side, the two sizes in the manifests are all there is to compare.
   EXPECT_EQ(linesOf(diffJson(a, b, 1), "files"),
             std::vector<std::string>{"chassis\\README.txt: " + std::to_string(size) +
                                      " bytes -> 8 bytes (neither capture copied it)"});
   DeleteFileA(readme.c_str());
   const std::string c = scratch.path("c");
   capture(c, "");
   EXPECT_EQ(linesOf(diffJson(a, c, 1), "files"),
             std::vector<std::string>{"chassis\\README.txt: gone (" + std::to_string(size) + " bytes, not copied)"});
}

// The files of a description folder that the database's listing "*.ini" takes
// (a backup "X.ini~", "X.inix") are what the plug-in reads: the capture copies
// them as description files and the comparison reads them as the database
// does; a name the listing does not take ("X.ini.bak") is neither.
TEST(SysDiff, TheFilesThePluginListsAreDescriptionsToTheCaptureAndTheComparison)
{
   plugintest::tPluginSystem system;
   system.use("empty");
   const std::string folder = system.path("rm\\PXIe System Modules\\");
   for (const char* name : {"Old.ini~", "Old.inix", "Old.ini.bak"})
      zqtest::writeFile(folder + name, "[Notes]\nA=1\n");
   std::vector<std::string> paths;
   tStatusRecord status;
   // The plug-in's own listing is called, so the test compares the tools with what it really finds
   // and not with a rule written a second time here.
   nZqKvxManagerPxiPlugin_15_0::cTorvaDeviceDbManager::listDescriptionFiles(folder, paths, status);
   std::vector<std::string> listed;
   for (const std::string& path : paths)
      listed.push_back(path.substr(folder.size()));
   // "x" sorts before "~", so Old.inix comes before Old.ini~ here and in the lists of lines below.
   std::sort(listed.begin(), listed.end());
   // An ASSERT, since the rest says nothing if the listing takes other files than these two.
   ASSERT_EQ(listed, (std::vector<std::string>{"Old.inix", "Old.ini~"})) << "the listing this test stands on";

   zqtest::tScratch scratch;
   const std::string a = scratch.path("a"), b = scratch.path("b"), allA = scratch.path("allA"), allB = scratch.path("allB");
   capture(a, "");
   capture(allA, "--all-files");
   std::vector<std::string> copied;
   zqtest::forEachEntry(a + "\\rm\\PXIe System Modules", [&](const std::string& name, bool) { copied.push_back(name); });
   std::sort(copied.begin(), copied.end());
   // The plain capture copied just the files the plug-in lists; README.txt and Old.ini.bak of the
   // same folder stay out.
   EXPECT_EQ(copied, listed);

   zqtest::writeFile(folder + "Old.ini~", "[Notes]\nA=2\n");
   zqtest::writeFile(folder + "Old.inix", "[Notes]\nA=2\n");
   // One digit more makes this file 13 bytes instead of 12, since a file that was not copied can
   // show a change only by its size. The two files above keep their 12 bytes, so their change has
   // to be found in the contents.
   zqtest::writeFile(folder + "Old.ini.bak", "[Notes]\nA=22\n");
   capture(b, "");
   capture(allB, "--all-files");
   const json report = diffJson(a, b, 1);
   // The file that neither side copied comes after the ones that were compared.
   EXPECT_EQ(linesOf(report, "files"),
             (std::vector<std::string>{"rm\\PXIe System Modules\\Old.inix [Notes] A: \"1\" -> \"2\"",
                                       "rm\\PXIe System Modules\\Old.ini~ [Notes] A: \"1\" -> \"2\"",
                                       "rm\\PXIe System Modules\\Old.ini.bak: 12 bytes -> 13 bytes (neither capture copied it)"}))
      << shown(report);
   // copied on both sides, a file the listing does not take is compared by its bytes
   const json all = diffJson(allA, allB, 1);
   // Here all three files were copied and come in the order of their names: "." before "x" before
   // "~". The backup still gets no key line, only its sizes.
   EXPECT_EQ(linesOf(all, "files"),
             (std::vector<std::string>{"rm\\PXIe System Modules\\Old.ini.bak: changed (12 bytes -> 13 bytes)",
                                       "rm\\PXIe System Modules\\Old.inix [Notes] A: \"1\" -> \"2\"",
                                       "rm\\PXIe System Modules\\Old.ini~ [Notes] A: \"1\" -> \"2\""}))
      << shown(all);
}

}  // namespace
