// The host program, run as a user runs it, against the real plug-in and against
// plug-ins with canned answers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>
#include <algorithm>
#include <string>

#include "tests/source/tPluginSystem.h"
#include "zqkvxpxi.h"
#include "tests/support/tRunProgram.h"

namespace {

using zqtest::tRun;

// The arguments go onto the command line unchanged, so a path with spaces would need its own
// quotes. The tests below look at out and err separately: reports are expected on out and failures
// on err.
tRun runManager(const std::string& arguments)
{
   return zqtest::runProgram("kvxmanager.exe " + arguments, false);
}

TEST(KvxManager, PrintsTheDevicesOfASampleSystem)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const tRun run = runManager("");
   ASSERT_EQ(run.exitCode, 0u) << run.err;
   EXPECT_EQ(run.out.find("2 devices\r\nDevice 0\r\n"), 0u) << run.out;
   EXPECT_NE(run.out.find("SlotText         \"KVX0\""), std::string::npos) << run.out;

   const tRun json = runManager("--json");
   ASSERT_EQ(json.exitCode, 0u) << json.err;
   const auto doc = nlohmann::json::parse(json.out);
   ASSERT_EQ(doc["deviceCount"], 2);
   const auto& module = doc["devices"][0];
   EXPECT_EQ(module["model"], "ZQ PXIe-4410");
   EXPECT_EQ(module["slotText"], "PXI1Slot1");
   EXPECT_TRUE(module["linkValue"].is_null());
   ASSERT_EQ(module["ports"].size(), 2u);
   EXPECT_EQ(module["ports"][1]["portLabel"], "3");
   EXPECT_EQ(doc["devices"][1]["deviceType"], 10);

   // without a system to serve, initialize fails and the program says why
   SetEnvironmentVariableA("ZQ_SIM_SYSTEM", "no such system.json");
   const tRun failed = runManager("");
   EXPECT_EQ(failed.exitCode, 1u);
   EXPECT_NE(failed.err.find("kvxPlugin_initialize failed: -388801 (kKvxManErrSoftwareFault)"), std::string::npos)
      << failed.err;
   // and where to look: one bad description loses every device
   EXPECT_NE(failed.err.find("zqdesccheck --system"), std::string::npos) << failed.err;
}

// Description files may be written in an 8-bit code page; the plug-in hands
// their text back byte for byte. Every output stays readable and the JSON valid.
TEST(KvxManager, EightBitDescriptionTextStaysValidAndWhole)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   std::string description = system.description("ZQ PXIe-4410");
   const std::string labels = "Labels=1,2,3\n";
   ASSERT_NE(description.find(labels), std::string::npos);
   // port 0 labelled in UTF-8, port 1 in Latin-1
   description.replace(description.find(labels), labels.size(), "Labels=1,2\xc3\xa9,3\xe9\n");
   system.setDescription("ZQ PXIe-4410", description);

   const tRun json = runManager("--json");
   ASSERT_EQ(json.exitCode, 0u) << json.err;
   nlohmann::json doc;
   ASSERT_NO_THROW(doc = nlohmann::json::parse(json.out)) << json.out;
   const auto& ports = doc["devices"][0]["ports"];
   ASSERT_EQ(ports.size(), 2u) << json.out;
   EXPECT_EQ(ports[0]["portLabel"], "2\xc3\xa9");
   EXPECT_EQ(ports[1]["portLabel"], nlohmann::json::parse(R"({"text":"3\u00e9","utf8":false})"));

   const tRun text = runManager("");
   ASSERT_EQ(text.exitCode, 0u) << text.err;
   EXPECT_NE(text.out.find("PortLabel        \"2\xc3\xa9\""), std::string::npos) << text.out;
   EXPECT_NE(text.out.find("PortLabel        \"3\\xe9\""), std::string::npos) << text.out;

   const tRun tree = runManager("--tree");
   ASSERT_EQ(tree.exitCode, 0u) << tree.err;
   EXPECT_NE(tree.out.find("port \"3\\xe9\""), std::string::npos) << tree.out;
   EXPECT_EQ(tree.out.find('\xe9'), std::string::npos) << tree.out;
}

TEST(KvxManager, PrintsEveryAttributeAndEveryPort)
{
   const tRun run = runManager("--plugin fakeplugin.dll");
   ASSERT_EQ(run.exitCode, 0u) << run.err;
   // Each fragment is searched on its own, so their order is not checked. The tab in the fake's
   // port label is expected as the four characters \x09, followed by the label's own digit 0. The
   // number 20 is shown in hexadecimal too, as 0x14.
   for (const char* line : {"1 device\r\n", "Device 0", "DeviceType       20 (0x00000014)",
                            "LinkValue        not supported", "Model            \"ZQ PXIe-4410\"",
                            "UpstreamPath     \"MR\\\"00\\\"\"", "SlotText         error -388807 (kKvxManErrUnidentified)",
                            "  Port 1", "PortValue        error -52005 (not a plug-in code)",
                            "PortLabel        \"Port\\x090\""})
      EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

TEST(KvxManager, JsonCarriesValuesNullsAndErrors)
{
   const tRun run = runManager("--plugin fakeplugin.dll --json");
   ASSERT_EQ(run.exitCode, 0u) << run.err;
   const auto doc = nlohmann::json::parse(run.out);
   ASSERT_EQ(doc["devices"].size(), 1u);
   const auto& device = doc["devices"][0];
   EXPECT_EQ(device["deviceType"], 20);
   EXPECT_TRUE(device["linkValue"].is_null());
   EXPECT_EQ(device["model"], "ZQ PXIe-4410");
   EXPECT_EQ(device["upstreamPath"], "MR\"00\"");
   // An error becomes an object with its code, plus the name when the plug-in defines one, while
   // an attribute that is not supported becomes null. The two outcomes stay distinguishable in the
   // JSON.
   EXPECT_EQ(device["slotText"]["error"], -388807);
   EXPECT_EQ(device["slotText"]["name"], "kKvxManErrUnidentified");
   ASSERT_EQ(device["ports"].size(), 2u);
   EXPECT_EQ(device["ports"][0]["portValue"], 7);
   EXPECT_EQ(device["ports"][0]["portLabel"], "Port\t0");
   EXPECT_EQ(device["ports"][1]["portValue"]["error"], -52005);
   EXPECT_TRUE(device["ports"][1]["portPath"].is_null());
   EXPECT_EQ(device["ports"][1]["portLabel"], "");
}

TEST(KvxManager, AFailedInitializeIsNamedAndExitsWithOne)
{
   SetEnvironmentVariableA("FAKE_PLUGIN_FAIL_INIT", "1");
   const tRun failed = runManager("--plugin fakeplugin.dll");
   SetEnvironmentVariableA("FAKE_PLUGIN_FAIL_INIT", nullptr);
   EXPECT_EQ(failed.exitCode, 1u);
   EXPECT_NE(failed.err.find("kvxPlugin_initialize failed: -388807 (kKvxManErrUnidentified)"), std::string::npos)
      << failed.err;
   EXPECT_TRUE(failed.out.empty()) << failed.out;

}

// The link topology as the tree shows it, on every sample system.
struct tTreeCase
{
   const char* sample;
   const char* tree;
};

const tTreeCase kTrees[] = {
   {"empty", "no KVX link devices\n"},
   {"one-chassis",
    "02:00.0 ZQ PCIe-4410 host link card [KVX0]\n"
    "\\-port \"1\" (value 3, bus 03)\n"
    "  \\-03:00.0 ZQ PXIe-4410 link module [PXI1Slot1]\n"
    "    +-port \"2\" (value 1)\n"
    "    \\-port \"3\" (value 2)\n"},
   // the host card leads to the module on the lowest bus; the other stands alone
   {"two-chassis",
    "0f:00.0 ZQ PCIe-4410 host link card [KVX0]\n"
    "\\-port \"1\" (value 16, bus 10)\n"
    "  \\-10:00.0 ZQ PXIe-4410 link module [PXI2Slot1]\n"
    "    +-port \"2\" (value 1)\n"
    "    \\-port \"3\" (value 2)\n"
    "20:00.0 ZQ PXIe-4410 link module [PXI1Slot1]\n"
    "+-port \"2\" (value 1)\n"
    "\\-port \"3\" (value 2)\n"},
   // finder items stand alone; a module on bus 1 is not behind port values 1 or 2
   {"finder-items",
    "01:00.0 ZQ PCIe-4430 link module [in no chassis]\n"
    "+-port \"A\" (value 1)\n"
    "\\-port \"B\" (value 2)\n"
    "00:03.0 PXI-KVX-3B link module link 16\n"
    "03:00.0 ZQ PXIe-4411 link module [PXI1Slot1] link 42\n"
    "\\-port \"3\" (value 5)\n"},
};

std::string withoutCarriageReturns(std::string text)
{
   // std::remove only moves the kept characters forward and returns the new end; erase then cuts
   // off the rest. All carriage returns go, so expected texts can be written with plain line
   // feeds.
   text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
   return text;
}

TEST(KvxManager, TreeShowsTheLinkTopologyOfEverySample)
{
   plugintest::tPluginSystem system;
   for (const tTreeCase& c : kTrees)
   {
      system.use(c.sample);
      const tRun run = runManager("--tree");
      EXPECT_EQ(run.exitCode, 0u) << c.sample << ": " << run.err;
      EXPECT_EQ(withoutCarriageReturns(run.out), c.tree) << c.sample;
   }
}

// Every sample's JSON parses with a strict parser and counts what it lists.
TEST(KvxManager, JsonOfEverySampleIsValid)
{
   plugintest::tPluginSystem system;
   for (const tTreeCase& c : kTrees)
   {
      system.use(c.sample);
      const tRun run = runManager("--json");
      ASSERT_EQ(run.exitCode, 0u) << c.sample << ": " << run.err;
      nlohmann::json doc;
      ASSERT_NO_THROW(doc = nlohmann::json::parse(run.out)) << c.sample << ": " << run.out;
      EXPECT_EQ(doc["deviceCount"], doc["devices"].size()) << c.sample;
   }
}

TEST(KvxManager, TreeLinesReadAtAGlance)
{
   // an empty model leaves no gap; a slot failure other than "in no chassis"
   // keeps its code
   SetEnvironmentVariableA("FAKE_PLUGIN_EMPTY_MODEL", "1");
   SetEnvironmentVariableA("FAKE_PLUGIN_SLOT_FAULT", "1");
   const tRun run = runManager("--plugin fakeplugin.dll --tree");
   SetEnvironmentVariableA("FAKE_PLUGIN_EMPTY_MODEL", nullptr);
   SetEnvironmentVariableA("FAKE_PLUGIN_SLOT_FAULT", nullptr);
   ASSERT_EQ(run.exitCode, 0u) << run.err;
   EXPECT_EQ(run.out.substr(0, run.out.find('\r')),
             "05:00.0 link module [slot error -388801 (kKvxManErrSoftwareFault)]")
      << run.out;
}

TEST(KvxManager, TreeShowsWhatThePluginAnsweredInstead)
{
   const tRun run = runManager("--plugin fakeplugin.dll --tree");
   ASSERT_EQ(run.exitCode, 0u) << run.err;
   EXPECT_EQ(withoutCarriageReturns(run.out),
             "05:00.0 ZQ PXIe-4410 link module [in no chassis]\n"
             "+-port \"Port\\x090\" (value 7)\n"
             "\\-port \"\" (value error -52005 (not a plug-in code))\n");
}

// The program's version is the header's; the plug-in's version resource says
// the same, both taken from the one place the release's version is written.
TEST(KvxManager, VersionOfTheProgramAndOfThePlugin)
{
   const std::string version = std::to_string(KVXPLUGIN_VERSION_MAJOR) + "." +
                               std::to_string(KVXPLUGIN_VERSION_MINOR) + "." +
                               std::to_string(KVXPLUGIN_VERSION_PATCH);
   const tRun run = runManager("--version");
   ASSERT_EQ(run.exitCode, 0u) << run.err;
   const std::string out = withoutCarriageReturns(run.out);
   // The version must be followed directly by a line feed and the plug-in line, so a patch number
   // with further digits does not match.
   EXPECT_EQ(out.find("kvxmanager " + version + "\nplug-in "), 0u) << out;
   EXPECT_NE(out.find("zqkvxpxi.dll: " + version + "\n"), std::string::npos) << out;

   // a plug-in without a version resource still says which file it is
   const tRun fake = runManager("--plugin fakeplugin.dll --version");
   EXPECT_EQ(fake.exitCode, 0u);
   EXPECT_NE(fake.out.find("fakeplugin.dll: no version resource"), std::string::npos) << fake.out;
}

// A file that is missing or is not the plug-in is said as such, with exit 2,
// whatever was asked of it.
TEST(KvxManager, APluginFileThatIsMissingOrNotAPlugin)
{
   const std::string header = "\"" + zqtest::sourceFolder() + "include\\zqkvxpxi.h\"";
   const struct
   {
      std::string plugin;
      const char* said;
   } cases[] = {
      {"no_such_plugin.dll", "no_such_plugin.dll: no such file"},
      {header, "zqkvxpxi.h: not a plug-in"},
      {"zqkvxf.dll", "zqkvxf.dll: not a KVX link device plug-in (it does not export kvxPlugin_initialize)"},
      {"fakeplugin_noutf8.dll", "not a KVX link device plug-in (it does not export kvxPlugin_getDeviceAttributeUTF8)"},
   };
   for (const auto& c : cases)
      for (const char* asked : {"--version", "--json", ""})
      {
         const tRun run = runManager("--plugin " + c.plugin + " " + asked);
         EXPECT_EQ(run.exitCode, 2u) << c.plugin << " " << asked;
         EXPECT_NE(run.err.find(c.said), std::string::npos) << c.plugin << " " << asked << ": " << run.err;
         EXPECT_TRUE(run.out.empty() || std::string(asked) == "--version") << run.out;
      }
}

// A relative plug-in path is made absolute before loading, against the
// current folder.
TEST(KvxManager, RelativePluginPathIsMadeAbsolute)
{
   const tRun run = runManager("--plugin .\\fakeplugin.dll --json");
   ASSERT_EQ(run.exitCode, 0u) << run.err;
   const std::string plugin = nlohmann::json::parse(run.out)["plugin"];
   EXPECT_EQ(plugin.find(":\\"), 1u) << plugin;
   EXPECT_EQ(plugin.find(".\\"), std::string::npos) << plugin;
   EXPECT_EQ(plugin.substr(plugin.size() - 19), "\\bin\\fakeplugin.dll") << plugin;
}

TEST(KvxManager, HelpAndUsageErrors)
{
   const tRun help = runManager("--help");
   EXPECT_EQ(help.exitCode, 0u);
   EXPECT_EQ(help.out.find("usage: kvxmanager [--plugin PATH] [--json | --tree]"), 0u) << help.out;
   EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

   // what was wrong comes first, then the usage
   const struct
   {
      const char* arguments;
      const char* said;
   } wrong[] = {
      {"--bogus", "kvxmanager: unknown option --bogus\r\n"},
      {"--json --tree", "kvxmanager: --json and --tree cannot be given together\r\n"},
      {"--tree --tree", "kvxmanager: --tree given twice\r\n"},
      {"--plugin", "kvxmanager: --plugin needs a path\r\n"},
      {"--json --plugin", "kvxmanager: --plugin needs a path\r\n"},
      {"tree", "kvxmanager: unexpected argument tree\r\n"},
   };
   for (const auto& w : wrong)
   {
      const tRun run = runManager(w.arguments);
      EXPECT_EQ(run.exitCode, 2u) << w.arguments;
      EXPECT_EQ(run.err.find(std::string(w.said) + "usage: kvxmanager"), 0u) << w.arguments << ": " << run.err;
      EXPECT_TRUE(run.out.empty()) << w.arguments << ": " << run.out;
   }
}

}  // namespace
