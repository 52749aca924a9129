// The host program, run as a user runs it, against the real plug-in and against
// plug-ins with canned answers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>
#include <string>

#include "tests/source/tPluginSystem.h"
#include "tests/support/tRunProgram.h"

namespace {

using zqtest::tRun;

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
}

TEST(KvxManager, PrintsEveryAttributeAndEveryPort)
{
   const tRun run = runManager("--plugin fakeplugin.dll");
   ASSERT_EQ(run.exitCode, 0u) << run.err;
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
   EXPECT_EQ(device["slotText"]["error"], -388807);
   EXPECT_EQ(device["slotText"]["name"], "kKvxManErrUnidentified");
   ASSERT_EQ(device["ports"].size(), 2u);
   EXPECT_EQ(device["ports"][0]["portValue"], 7);
   EXPECT_EQ(device["ports"][0]["portLabel"], "Port\t0");
   EXPECT_EQ(device["ports"][1]["portValue"]["error"], -52005);
   EXPECT_TRUE(device["ports"][1]["portPath"].is_null());
   EXPECT_EQ(device["ports"][1]["portLabel"], "");
}

TEST(KvxManager, FailuresAreNamedAndExitNonZero)
{
   const tRun missing = runManager("--plugin fakeplugin_noutf8.dll");
   EXPECT_NE(missing.exitCode, 0u);
   EXPECT_NE(missing.err.find("kvxPlugin_getDeviceAttributeUTF8"), std::string::npos) << missing.err;

   const tRun absent = runManager("--plugin no_such_plugin.dll");
   EXPECT_NE(absent.exitCode, 0u);
   EXPECT_NE(absent.err.find("no_such_plugin.dll"), std::string::npos) << absent.err;

   SetEnvironmentVariableA("FAKE_PLUGIN_FAIL_INIT", "1");
   const tRun failed = runManager("--plugin fakeplugin.dll");
   SetEnvironmentVariableA("FAKE_PLUGIN_FAIL_INIT", nullptr);
   EXPECT_NE(failed.exitCode, 0u);
   EXPECT_NE(failed.err.find("-388807 (kKvxManErrUnidentified)"), std::string::npos) << failed.err;
   EXPECT_TRUE(failed.out.empty()) << failed.out;

   const tRun wrong = runManager("--bogus");
   EXPECT_EQ(wrong.exitCode, 2u);
}

}  // namespace
