// The drivers failing at every call they get. Over each sample system, a clean
// initialize is run first and its event log tells which entry points are called
// how often in each load of each stand-in; then each of those calls in turn is
// made to fail, and then each entry point on every call of that load, once
// before the stand-in does its work and once after it (the out-values written,
// a handle issued). Every run must end in one of two ways: a failure code of the
// plug-in and no cache, or the clean run's devices. And the driver calls of
// every run, as the stand-ins' event log shows them, must keep the drivers'
// rules (tDriverContract.h): every handle handed out with success closed once,
// nothing closed that a failing open handed out, no close of nothing, only
// closes after a failure.
//
// The same for every query-library call of each slot-text query.
#include <gtest/gtest.h>
#include <windows.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "source/kvxPluginState.h"
#include "tests/source/tDeviceList.h"
#include "tests/source/tDriverContract.h"
#include "tests/source/tPluginSystem.h"
#include "zqkvxpxi.h"

using namespace nZqKvxManagerPxiPlugin_15_0;
using plugintest::deviceList;
using plugintest::tPluginSystem;

namespace {

// A failing status of each stand-in that means nothing more particular than
// "it did not work".
const std::map<std::string, int32_t> kFailure = {
   {"zqkvxf", -55009}, {"zqpcibrd", -313009}, {"zqqpxi", -380759}};

// One call of an entry point: the library's load it fell in, its number among
// that entry point's calls of that load, and the entry point called before it in
// the same load.
struct tCallSite
{
   std::string library;
   size_t load = 0;
   std::string entry;
   size_t call = 0;
   std::string previous;
};

std::vector<std::string> wordsOf(const std::string& line)
{
   std::istringstream in(line);
   std::vector<std::string> words;
   for (std::string w; in >> w;)
      words.push_back(w);
   return words;
}

std::vector<tCallSite> callSites(const std::string& log)
{
   std::vector<tCallSite> sites;
   std::map<std::string, size_t> loads;
   std::map<std::string, std::map<std::string, size_t>> calls;  // per library, this load
   std::map<std::string, std::string> previous;                 // per library, this load
   for (const std::string& line : zqtest::splitLines(log))
   {
      const std::vector<std::string> w = wordsOf(line);
      if (w.size() < 2)
         continue;
      const std::string& library = w[0];
      const std::string& event = w[1];
      if (event == "load")
      {
         ++loads[library];
         calls[library].clear();
         previous[library].clear();
      }
      else if (event == "call" && w.size() > 2)
      {
         sites.push_back(tCallSite{library, loads[library], w[2], ++calls[library][w[2]], previous[library]});
         previous[library] = w[2];
      }
   }
   return sites;
}

// The faults of a sweep over a clean log: each call that can fail failing on
// its own, then each entry point failing on every call of a load (named by its
// first call); each before and after the stand-in's work.
struct tSweptFault
{
   tCallSite site;
   bool every = false;
   bool after = false;

   std::string name() const
   {
      return site.entry + " load " + std::to_string(site.load) +
             (every ? " every call" : " call " + std::to_string(site.call)) +
             (after ? " after its work" : " before its work");
   }
   plugintest::tInjectedFault injected() const { return {site.entry, site.load, every ? 0 : site.call}; }
};

std::vector<tSweptFault> faultsOf(const std::string& cleanLog)
{
   std::vector<tSweptFault> faults;
   const std::vector<tCallSite> sites = callSites(cleanLog);
   for (bool every : {false, true})
      for (const tCallSite& site : sites)
      {
         if (plugintest::tDriverContract::cannotFail(site.entry) || (every && site.call != 1))
            continue;
         for (bool after : {false, true})
            faults.push_back(tSweptFault{site, every, after});
      }
   return faults;
}

// A finder item that cannot be fetched, or whose kind cannot be read, is left
// out and the rest goes on: such a call may cost the one device of that item
// (failing on every call, the devices of every item).
bool inspectsAFinderItem(const tCallSite& site)
{
   return site.entry == "nZQPXIFINDER100_getNthItem" ||
          (site.entry == "nZQPXIFINDER100_getU32Attribute" && site.previous == "nZQPXIFINDER100_getNthItem");
}

// Whether `devices` are `clean` with some left out (exactly one unless `any`).
bool isLeftOut(const std::vector<std::string>& devices, const std::vector<std::string>& clean, bool any)
{
   if (devices.size() >= clean.size() || (!any && devices.size() + 1 != clean.size()))
      return false;
   size_t next = 0;
   for (const std::string& device : clean)
      if (next < devices.size() && devices[next] == device)
         ++next;
   return next == devices.size();
}

// How many runs took how long, for the test's output.
void report(size_t runs, const char* what, std::chrono::steady_clock::time_point started)
{
   const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
   std::printf("%zu %s in %lld ms\n", runs, what, static_cast<long long>(ms));
}

bool isPluginFailure(int32_t code)
{
   return code >= -388999 && code <= -388800;
}

const char* const kSamples[] = {"empty", "one-chassis", "two-chassis", "finder-items"};

class FaultSweep : public ::testing::Test
{
protected:
   void TearDown() override { kvxPlugin_finalize(); }

   // Makes the sample the system, as it is, with no fault.
   void useClean(const char* sample)
   {
      system.use(sample);
      clean = system.system();
      arm(nullptr);
   }

   // The sample's system file with one fault, a fresh log and fresh load counts.
   void arm(const nlohmann::json& fault)
   {
      nlohmann::json s = clean;
      s["faults"] = nlohmann::json::array();
      if (!fault.is_null())
         s["faults"].push_back(fault);
      system.setSystem(s);
      restartLog();
   }
   void restartLog()
   {
      DeleteFileA(system.path("events.log").c_str());
      for (const char* library : {"ZQ_SIM_LOADS_zqkvxf", "ZQ_SIM_LOADS_zqpcibrd", "ZQ_SIM_LOADS_zqqpxi"})
         SetEnvironmentVariableA(library, nullptr);
   }
   std::string logText() const { return zqtest::readFile(system.path("events.log")); }

   static nlohmann::json faultAt(const tSweptFault& fault)
   {
      nlohmann::json f = {{"entry", fault.site.entry},
                          {"load", fault.site.load},
                          {"status", kFailure.at(fault.site.library)},
                          {"after", fault.after}};
      if (!fault.every)
         f["call"] = fault.site.call;
      return f;
   }

   // Over each sample: makes it the system, runs a clean initialize and hands
   // the rest to `perSample` with the run count; prints how many runs took how
   // long. Stops at the first fatal failure.
   template <class tPerSample>
   void sweepSamples(const char* what, tPerSample perSample)
   {
      const auto started = std::chrono::steady_clock::now();
      size_t runs = 0;
      for (const char* sample : kSamples)
      {
         SCOPED_TRACE(sample);
         useClean(sample);
         ASSERT_EQ(kvxPlugin_initialize(), 0);
         perSample(runs);
         if (HasFatalFailure())
            return;
      }
      report(runs, what, started);
   }

   // Runs `run` once for each fault of the clean log; after each run the driver
   // calls that the log shows must keep the drivers' rules under that fault.
   template <class tRun>
   void failEachCallOf(const std::string& cleanLog, size_t& runs, tRun run)
   {
      for (const tSweptFault& fault : faultsOf(cleanLog))
      {
         SCOPED_TRACE(fault.name());
         arm(faultAt(fault));
         run(fault);
         ++runs;
         EXPECT_EQ(plugintest::tDriverContract::breaches(logText(), fault.injected()), std::vector<std::string>{});
      }
   }

   tPluginSystem system;
   nlohmann::json clean;
};

// The TLS index the next TlsAlloc would give: the lowest free one.
DWORD nextTlsIndex()
{
   const DWORD index = TlsAlloc();
   TlsFree(index);
   return index;
}

// A stand-in gives back at its unload whatever its load took: were one TLS index
// kept per load, a process would run out of them after about a thousand loads,
// and this program makes several hundred.
TEST_F(FaultSweep, RepeatedLoadsOfTheStandInsUseUpNoTlsIndex)
{
   useClean("one-chassis");
   // a first run for what the process itself sets up once
   ASSERT_EQ(kvxPlugin_initialize(), 0);
   deviceList();
   kvxPlugin_finalize();
   const DWORD before = nextTlsIndex();
   for (int i = 0; i < 20; ++i)
   {
      ASSERT_EQ(kvxPlugin_initialize(), 0);
      deviceList();
      kvxPlugin_finalize();
   }
   EXPECT_EQ(nextTlsIndex(), before);
}

TEST_F(FaultSweep, EveryDriverCallOfInitializeFailingInTurn)
{
   sweepSamples("initialize runs with a failing driver call", [&](size_t& runs) {
      const std::string cleanLog = logText();
      const std::vector<std::string> cleanDevices = deviceList();
      kvxPlugin_finalize();

      failEachCallOf(cleanLog, runs, [&](const tSweptFault& fault) {
         const int32_t code = kvxPlugin_initialize();
         if (code == 0)
         {
            const std::vector<std::string> devices = deviceList();
            if (!(inspectsAFinderItem(fault.site) && isLeftOut(devices, cleanDevices, fault.every)))
            {
               EXPECT_EQ(devices, cleanDevices);
            }
         }
         else
         {
            EXPECT_TRUE(isPluginFailure(code)) << code;
            EXPECT_EQ(deviceCache(), nullptr);
         }
         kvxPlugin_finalize();
      });
   });
}

TEST_F(FaultSweep, EveryQueryLibraryCallOfASlotTextFailingInTurn)
{
   sweepSamples("slot-text queries with a failing query-library call", [&](size_t& runs) {
      uint32_t count = 0;
      ASSERT_EQ(kvxPlugin_getDeviceCount(&count), 0);
      for (uint32_t device = 0; device < count; ++device)
      {
         SCOPED_TRACE("device " + std::to_string(device));
         char buffer[KVXPLUGIN_STRING_BUFFER_SIZE];
         arm(nullptr);
         const int32_t cleanCode = kvxPlugin_getDeviceAttributeUTF8(device, kKvxManAttrSlotText, buffer);
         const std::string cleanText = cleanCode == 0 ? buffer : "";
         failEachCallOf(logText(), runs, [&](const tSweptFault&) {
            std::memset(buffer, 'x', sizeof buffer);
            const int32_t code = kvxPlugin_getDeviceAttributeUTF8(device, kKvxManAttrSlotText, buffer);
            if (code == 0)
               EXPECT_EQ(std::string(buffer), cleanText);
            else
            {
               EXPECT_TRUE(isPluginFailure(code)) << code;
               EXPECT_EQ(buffer[0], 'x');
            }
         });
      }
      kvxPlugin_finalize();
   });
}

}  // namespace
