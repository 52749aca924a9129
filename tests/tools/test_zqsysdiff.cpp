// The comparison tool, run as a user runs it on real captures: every sample is
// captured, changed in one way of each kind, captured again, and the tool must
// name exactly that change (and what follows from it), with what the plug-in
// answers differently first; a capture compared with itself or with a capture
// of its replay is equal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/source/tPluginSystem.h"
#include "tests/support/tRunProgram.h"
#include "tests/support/tScratch.h"

namespace {

using nlohmann::json;
using zqtest::tRun;

// The plug-in's answer on the system the stand-ins serve now, as a capture
// records it in plugin.json.
json pluginAnswer()
{
   const tRun run = zqtest::runProgram("kvxmanager.exe --json", false);
   const json list = json::parse(run.out, nullptr, false);
   json answer = {{"plugin", "zqkvxpxi.dll"}, {"version", nullptr}};
   if (list.is_discarded() || list.contains("failed"))
   {
      answer["initialize"] = list.is_discarded() ? json{{"code", -1}, {"name", "no answer"}}
                                                 : json{{"code", list["failed"]["error"]}, {"name", list["failed"]["name"]}};
      return answer;
   }
   answer["initialize"] = {{"code", 0}, {"name", "kKvxManSuccess"}};
   answer["deviceCount"] = list["deviceCount"];
   answer["devices"] = list["devices"];
   return answer;
}

// Captures the system the stand-ins serve now into `out`, with the plug-in's answer.
void capture(const std::string& out)
{
   const tRun run = zqtest::runProgram("zqsyscapture.exe --out \"" + out + "\" --no-machine-name", false);
   ASSERT_LE(run.exitCode, 1u) << run.out << run.err;
   if (GetFileAttributesA((out + "\\plugin.json").c_str()) == INVALID_FILE_ATTRIBUTES)
      zqtest::writeFile(out + "\\plugin.json", pluginAnswer().dump(1));
}

tRun diff(const std::string& arguments)
{
   return zqtest::runProgram("zqsysdiff.exe " + arguments, false);
}

json diffJson(const std::string& a, const std::string& b, DWORD expectedExit)
{
   const tRun run = diff("--json \"" + a + "\" \"" + b + "\"");
   EXPECT_EQ(run.exitCode, expectedExit) << run.out << run.err;
   const json out = json::parse(run.out, nullptr, false);
   EXPECT_FALSE(out.is_discarded()) << run.out;
   return out;
}

// The lines of one kind, as the text output shows them.
std::vector<std::string> linesOf(const json& report, const char* kind)
{
   std::vector<std::string> lines;
   for (const json& d : report["differences"][kind])
      lines.push_back(d["text"].get<std::string>());
   return lines;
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
      visit(bridge, bus);
      if (bridge.contains("bridges"))
         forEachBridge(bridge["bridges"], bridge["secondary"].get<int>(), visit);
   }
}

std::string address(int bus, int device, int function)
{
   char text[16];
   std::snprintf(text, sizeof text, "%02X:%02X.%X", bus, device, function);
   return text;
}

struct tChange
{
   std::string what;
   // Changes the system being served (a replay of the first capture); false
   // when the sample has nothing of this kind to change.
   std::function<bool(plugintest::tPluginSystem&, std::map<std::string, std::vector<std::string>>& expected,
                      std::map<std::string, size_t>& alsoCounted)>
      apply;
   // Whether the plug-in's answer must differ on every sample it applies to.
   bool answerDiffers;
};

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
   for (json& device : system["chassis"][0]["devices"])
      if (device["slot"] == 1)
         return &device;
   return nullptr;
}

const std::vector<tChange>& changes()
{
   static const std::vector<tChange> list = {
      {"a bridge's link width",
       [](plugintest::tPluginSystem& s, auto& expected, auto&) {
          json system = s.system();
          json* last = nullptr;
          int lastBus = 0;
          for (json& root : system["pci"])
             if (root.contains("bridges"))
                forEachBridge(root["bridges"], root["bus"].get<int>(), [&](json& bridge, int bus) {
                   if (bridge.contains("port") && bridge.contains("width"))
                      last = &bridge, lastBus = bus;
                });
          if (!last)
             return false;
          const int width = (*last)["width"].get<int>();
          (*last)["width"] = width == 4 ? 8 : 4;
          expected["bridges"] = {address(lastBus, (*last)["device"].get<int>(), (*last)["function"].get<int>()) +
                                 " link width: " + std::to_string(width) + " -> " + std::to_string(width == 4 ? 8 : 4)};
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
          expected["chassis"] = {"PXI1Slot1 \"" + (*module)["vendor"].get<std::string>() + "\" \"" +
                                 (*module)["model"].get<std::string>() + "\": gone"};
          json& devices = system["chassis"][0]["devices"];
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
          const size_t at = text.find("\nLabels=");
          if (at == std::string::npos)
             return false;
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
          const DWORD number = 7;
          RegSetValueExA(key, "ChassisDescriptionFilePath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                         sizeof number);
          RegCloseKey(key);
          expected["registry"] = {"ChassisDescriptionFilePath: \"" + s.path("chassis\\") +
                                  "\" -> none (B's cannot be read)"};
          // its folder is no longer copied, and the capture says why
          alsoCounted["files"] = filesBelow(s.path("chassis"), "chassis\\").size();
          alsoCounted["failures"] = 1;
          return true;
       },
       false},
      {"a library missing",
       [](plugintest::tPluginSystem& s, auto& expected, auto& alsoCounted) {
          json system = s.system();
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

const char* const kKinds[] = {"bridges", "finder", "chassis", "files", "registry", "libraries", "failures"};

TEST(SysDiff, EachChangeOfEachSampleIsNamedWithWhatThePluginAnswersDifferently)
{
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
         system.useFolder(first);
         std::map<std::string, std::vector<std::string>> expected;
         std::map<std::string, size_t> alsoCounted;
         if (!change.apply(system, expected, alsoCounted))
            continue;
         const std::string changed = first + "-" + std::to_string(++n);
         capture(changed);
         const json report = diffJson(first, changed, 1);
         EXPECT_EQ(report["equal"], false);
         for (const char* kind : kKinds)
         {
            if (alsoCounted.count(kind))
            {
               const std::vector<std::string> lines = linesOf(report, kind);
               const size_t named = expected.count(kind) ? expected[kind].size() : 0;
               EXPECT_EQ(lines.size(), alsoCounted[kind] + named) << kind << "\n" << shown(report);
               for (const std::string& line : expected[kind])
                  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << shown(report);
            }
            else
               EXPECT_EQ(linesOf(report, kind), expected[kind]) << kind << "\n" << shown(report);
         }
         // The headline says what the two recorded answers say.
         const json answerA = json::parse(zqtest::readFile(first + "\\plugin.json"));
         const json answerB = json::parse(zqtest::readFile(changed + "\\plugin.json"));
         EXPECT_EQ(report["answer"]["equal"], answerA == answerB) << shown(report);
         if (change.answerDiffers)
         {
            EXPECT_NE(answerA, answerB);
         }
      }
      // A capture with itself and with a capture of its replay.
      EXPECT_EQ(diffJson(first, first, 0)["equal"], true);
      system.useFolder(first);
      capture(first + "-replayed");
      const json replayed = diffJson(first, first + "-replayed", 0);
      EXPECT_EQ(replayed["equal"], true) << shown(replayed);
   }
}

}  // namespace
