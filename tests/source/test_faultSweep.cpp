// The drivers failing at every call they get. Over each sample system, a clean
// initialize is run first and its event log tells which entry points are called
// how often in each load of each stand-in; then each of those calls in turn is
// made to fail, once before the stand-in does its work and once after it (the
// out-values written, a handle issued). Every run must end in one of two ways:
// a failure code of the plug-in and no cache, or the clean run's devices. And
// every run must leave the stand-ins' accounts settled, except for the handle
// that the failing call itself kept: one issued by a call that then reported a
// failure, or one that a failing close left open.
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

// A handle that a log event names: its kind as the accounts name it and its
// values (a bridge is named by its session and its id).
struct tHandle
{
   std::string kind;
   std::vector<std::string> ids;
   bool issued = false;  // issued (or else closed) by the event
};

// One call of an entry point: the library's load it fell in, its number among
// that entry point's calls of that load, and the handle event that followed it.
struct tCallSite
{
   std::string library;
   size_t load = 0;
   std::string entry;
   size_t call = 0;
   tHandle handle;
   std::string previous;  // the entry point called before it in the same load
};

bool handleOf(const std::string& event, const std::vector<std::string>& values, tHandle& handle)
{
   static const std::map<std::string, std::pair<const char*, bool>> kEvents = {
      {"session.open", {"session", true}},   {"session.close", {"session", false}},
      {"bridge.open", {"bridge", true}},     {"bridge.close", {"bridge", false}},
      {"list.open", {"list", true}},         {"list.close", {"list", false}},
      {"device.open", {"device", true}},     {"device.close", {"device", false}},
      {"item.open", {"handle", true}},       {"item.dup", {"handle", true}},
      {"item.close", {"handle", false}},     {"container.make", {"container", true}},
      {"container.destroy", {"container", false}},
   };
   const auto found = kEvents.find(event);
   if (found == kEvents.end() || values.empty())
      return false;
   handle.kind = found->second.first;
   handle.issued = found->second.second;
   handle.ids = {values[0]};
   if (handle.kind == "bridge" && values.size() > 1)
      handle.ids.push_back(values[1]);
   return true;
}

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
   std::map<std::string, long> lastCall;                        // the site a handle event belongs to
   std::map<std::string, std::string> previous;                 // per library, this load
   for (const std::string& line : zqtest::splitLines(log))
   {
      const std::vector<std::string> w = wordsOf(line);
      if (w.size() < 2)
         continue;
      const std::string& library = w[0];
      const std::string& event = w[1];
      const std::vector<std::string> values(w.begin() + 2, w.end());
      const auto last = lastCall.find(library);
      const long site = last == lastCall.end() ? -1 : last->second;
      lastCall.erase(library);
      if (event == "load")
      {
         ++loads[library];
         calls[library].clear();
         previous[library].clear();
      }
      else if (event == "call" && !values.empty())
      {
         sites.push_back(
            tCallSite{library, loads[library], values[0], ++calls[library][values[0]], tHandle(), previous[library]});
         previous[library] = values[0];
         lastCall[library] = static_cast<long>(sites.size() - 1);
      }
      else if (site >= 0)
         handleOf(event, values, sites[static_cast<size_t>(site)].handle);
   }
   return sites;
}

// Whether a problem of the accounts is about this handle.
bool isAbout(const std::string& problem, const tHandle& handle)
{
   std::vector<std::string> words = wordsOf(problem);
   auto has = [&](const std::string& word) {
      for (const std::string& w : words)
         if (w == word)
            return true;
      return false;
   };
   if (handle.kind.empty() || !has(handle.kind))
      return false;
   for (const std::string& id : handle.ids)
      if (!has(id))
         return false;
   return true;
}

// The handle a failing call leaves to the stand-in: the one it issued before it
// reported the failure, or the one it did not close.
tHandle keptBy(const tCallSite& site, bool after)
{
   return site.handle.issued == after ? site.handle : tHandle();
}

// The accounts' problems that are not about the kept handle.
std::vector<std::string> unexcused(const nZqSim_1_0::tSimAccounts& accounts, const tHandle& kept)
{
   std::vector<std::string> left;
   for (const std::string& problem : accounts.problems)
      if (!isAbout(problem, kept))
         left.push_back(problem);
   return left;
}

std::string nameOf(const tCallSite& site, bool after)
{
   return site.entry + " load " + std::to_string(site.load) + " call " + std::to_string(site.call) +
          (after ? " after its work" : " before its work");
}

// A finder item that cannot be fetched, or whose kind cannot be read, is left
// out and the rest goes on: such a call may cost the one device of that item.
bool inspectsAFinderItem(const tCallSite& site)
{
   return site.entry == "nZQPXIFINDER100_getNthItem" ||
          (site.entry == "nZQPXIFINDER100_getU32Attribute" && site.previous == "nZQPXIFINDER100_getNthItem");
}

bool isOneLess(const std::vector<std::string>& devices, const std::vector<std::string>& clean)
{
   if (devices.size() + 1 != clean.size())
      return false;
   for (size_t left = 0; left < clean.size(); ++left)
   {
      std::vector<std::string> less = clean;
      less.erase(less.begin() + static_cast<long>(left));
      if (less == devices)
         return true;
   }
   return false;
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

   static nlohmann::json faultAt(const tCallSite& site, bool after)
   {
      return {{"entry", site.entry},
              {"load", site.load},
              {"call", site.call},
              {"status", kFailure.at(site.library)},
              {"after", after}};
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

   // Runs `run` once for each call that the clean log shows, that call failing
   // before and then after the stand-in's work; after each run the stand-ins'
   // accounts must be settled but for the handle the failing call kept.
   template <class tRun>
   void failEachCallOf(const std::string& cleanLog, size_t& runs, tRun run)
   {
      for (const tCallSite& site : callSites(cleanLog))
         for (bool after : {false, true})
         {
            SCOPED_TRACE(nameOf(site, after));
            arm(faultAt(site, after));
            run(site);
            ++runs;
            EXPECT_EQ(unexcused(system.accounts(), keptBy(site, after)), std::vector<std::string>{});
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

      failEachCallOf(cleanLog, runs, [&](const tCallSite& site) {
         const int32_t code = kvxPlugin_initialize();
         if (code == 0)
         {
            const std::vector<std::string> devices = deviceList();
            if (!(inspectsAFinderItem(site) && isOneLess(devices, cleanDevices)))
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
         failEachCallOf(logText(), runs, [&](const tCallSite&) {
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
