// The stand-ins take what a host does: 16 threads calling one stand-in's entry
// points at once, each walking the whole simulated system again and again, get
// what one thread gets, and every handle they open is closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "simulator/common/tSimAccounts.h"
#include "tests/robustness/tPluginHost.h"
#include "tests/robustness/tThreads.h"
#include "tests/simulator/SimTestSupport.h"

namespace {

// What one walk saw, call by call: codes and values, never handles (each call
// issues handles of its own).
class tTranscript
{
public:
   // Each call becomes one line of text, so two walks compare with a plain string comparison and
   // the number of calls is the number of newlines. An empty value is left out together with its
   // space: note("closeList", 0) adds "closeList 0".
   void note(const char* call, int32_t code, const std::string& value = std::string())
   {
      _text += call;
      _text += ' ';
      _text += std::to_string(code);
      if (!value.empty())
         _text += " " + value;
      _text += '\n';
   }
   const std::string& text() const { return _text; }

private:
   std::string _text;
};

// A walk runs on many threads at once over the same library, so it keeps its handles and
// transcript in locals. Its text must come out the same on each run over one system; a handle or
// pointer value in it would make equal walks differ.
typedef std::string (*tWalk)(const simtest::tLibrary& library);

// ---- zqkvxf: the list, each item and its attributes ----------------------

std::string walkFinder(const simtest::tLibrary& lib)
{
   // The signatures are spelled out here because the entry points are looked up by name; the casts
   // below cannot check them, so a typedef must follow its export exactly.
   typedef int32_t (*openList_t)(uint32_t*, uint64_t*);
   typedef int32_t (*closeList_t)(uint64_t);
   typedef int32_t (*getNthItem_t)(uint64_t, uint32_t, uint64_t*);
   typedef int32_t (*getU32_t)(uint64_t, uint32_t, uint32_t*);
   typedef int32_t (*getString_t)(uint64_t, uint32_t, const char**);
   const auto openList = reinterpret_cast<openList_t>(lib.symbol("nZQPXIFINDER100_openList"));
   const auto closeList = reinterpret_cast<closeList_t>(lib.symbol("nZQPXIFINDER100_closeList"));
   const auto getNthItem = reinterpret_cast<getNthItem_t>(lib.symbol("nZQPXIFINDER100_getNthItem"));
   const auto getU32 = reinterpret_cast<getU32_t>(lib.symbol("nZQPXIFINDER100_getU32Attribute"));
   const auto getString = reinterpret_cast<getString_t>(lib.symbol("nZQPXIFINDER100_getStringAttribute"));
   tTranscript t;
   uint32_t count = 0;
   uint64_t list = 0;
   t.note("openList", openList(&count, &list), std::to_string(count));
   for (uint32_t n = 0; n < count; ++n)
   {
      uint64_t item = 0;
      t.note("getNthItem", getNthItem(list, n, &item));
      // An id that an item refuses is part of the answer too: its failure code is noted, without a
      // value.
      for (uint32_t id : {0u, 1u, 2u, 3u, 0x1F010u})
      {
         uint32_t value = 0;
         const int32_t code = getU32(item, id, &value);
         t.note("getU32Attribute", code, code == 0 ? std::to_string(value) : std::string());
      }
      for (uint32_t id : {1u, 0xF000F830u, 0xF000F831u})
      {
         const char* value = nullptr;
         const int32_t code = getString(item, id, &value);
         // The null check matters even on success, as a std::string cannot be built from a null
         // pointer.
         t.note("getStringAttribute", code, code == 0 && value ? value : "");
      }
   }
   // Items have no close call in this walk; closing the list is the only release, so it comes
   // after the last item is read.
   t.note("closeList", closeList(list));
   return t.text();
}

// ---- zqpcibrd: a session, every bridge from the root buses down ----------

std::string walkPciBridges(const simtest::tLibrary& lib)
{
   typedef int32_t (*openSession_t)(uint32_t, uint32_t*);
   typedef int32_t (*closeSession_t)(uint32_t);
   typedef int32_t (*getRootBuses_t)(uint32_t, uint8_t*, uint32_t*);
   typedef int32_t (*getBusChildren_t)(uint32_t, uint8_t, uint32_t*, uint32_t*);
   typedef int32_t (*getBridgeChildren_t)(uint32_t, uint32_t, uint32_t*, uint32_t*);
   typedef int32_t (*getBridgeAddress_t)(uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*);
   typedef int32_t (*getBridgeSlotPath_t)(uint32_t, uint32_t, char*, uint32_t*);
   typedef int32_t (*getAttributeU32_t)(uint32_t, uint32_t, uint32_t, uint32_t*);
   typedef int32_t (*bridge_t)(uint32_t, uint32_t);
   const auto openSession = reinterpret_cast<openSession_t>(lib.symbol("ZqPciBrd_OpenSession"));
   const auto closeSession = reinterpret_cast<closeSession_t>(lib.symbol("ZqPciBrd_CloseSession"));
   const auto getRootBuses = reinterpret_cast<getRootBuses_t>(lib.symbol("ZqPciBrd_GetRootBuses"));
   const auto getBusChildren = reinterpret_cast<getBusChildren_t>(lib.symbol("ZqPciBrd_GetBusChildren"));
   const auto getBridgeChildren =
      reinterpret_cast<getBridgeChildren_t>(lib.symbol("ZqPciBrd_GetBridgeChildren"));
   const auto getBridgeAddress = reinterpret_cast<getBridgeAddress_t>(lib.symbol("ZqPciBrd_GetBridgeAddress"));
   const auto getBridgeSlotPath =
      reinterpret_cast<getBridgeSlotPath_t>(lib.symbol("ZqPciBrd_GetBridgeSlotPath"));
   const auto getAttributeU32 = reinterpret_cast<getAttributeU32_t>(lib.symbol("ZqPciBrd_GetAttributeU32"));
   const auto openBridge = reinterpret_cast<bridge_t>(lib.symbol("ZqPciBrd_OpenBridge"));
   const auto closeBridge = reinterpret_cast<bridge_t>(lib.symbol("ZqPciBrd_CloseBridge"));
   tTranscript t;
   uint32_t session = 0;
   t.note("OpenSession", openSession(0, &session));
   uint8_t buses[16];
   // Goes in as the capacity, 16 one-byte entries, and is then used as the count. The loop below
   // checks it against the array again, so a larger count cannot lead it past the end.
   uint32_t busCount = sizeof buses;
   t.note("GetRootBuses", getRootBuses(session, buses, &busCount), std::to_string(busCount));
   std::vector<uint32_t> bridges;
   for (uint32_t b = 0; b < busCount && b < sizeof buses; ++b)
   {
      uint32_t ids[64];
      uint32_t n = 64;
      t.note("GetBusChildren", getBusChildren(session, buses[b], ids, &n), std::to_string(n));
      // Copies no more than the array holds: with n at 70, 64 ids are appended.
      bridges.insert(bridges.end(), ids, ids + (n < 64 ? n : 64));
   }
   // The walk is breadth first: with A and B found on the root buses and C below A, the order is
   // A, B, C. It goes by index because insert may move the vector's storage, which would
   // invalidate iterators. No visited ids are kept, so it ends only if the bridges form a tree.
   for (size_t i = 0; i < bridges.size(); ++i)  // the list grows by each bridge's children
   {
      const uint32_t bridge = bridges[i];
      uint8_t bus = 0, device = 0, function = 0;
      t.note("GetBridgeAddress", getBridgeAddress(session, bridge, &bus, &device, &function),
             std::to_string(bus) + ":" + std::to_string(device) + "." + std::to_string(function));
      char path[256] = {};
      uint32_t size = sizeof path;
      t.note("GetBridgeSlotPath", getBridgeSlotPath(session, bridge, path, &size), path);
      // Opened and closed within the same pass, with the attribute read in between, so no bridge
      // stays open while the next one is visited.
      t.note("OpenBridge", openBridge(session, bridge));
      uint32_t width = 0;
      t.note("GetAttributeU32", getAttributeU32(session, bridge, 0x20000b00, &width), std::to_string(width));
      t.note("CloseBridge", closeBridge(session, bridge));
      uint32_t children[64];
      uint32_t n = 64;
      t.note("GetBridgeChildren", getBridgeChildren(session, bridge, children, &n), std::to_string(n));
      bridges.insert(bridges.end(), children, children + (n < 64 ? n : 64));
   }
   t.note("CloseSession", closeSession(session));
   return t.text();
}

// ---- zqqpxi: a session, its chassis, their slots and devices -------------

class tQpxi
{
public:
   // Only a reference is kept, so the library must outlive this object.
   explicit tQpxi(const simtest::tLibrary& lib) : _lib(lib) {}

   typedef uint64_t (*open_t)(uint32_t, simtest::tTestStatus*);
   typedef uint64_t (*byItem_t)(uint64_t, uint32_t, simtest::tTestStatus*);
   typedef uint64_t (*byAddress_t)(uint64_t, const uint32_t*, simtest::tTestStatus*);
   typedef uint32_t (*u32_t)(uint64_t, uint32_t, simtest::tTestStatus*);
   typedef const char* (*text_t)(uint64_t, uint32_t, simtest::tTestStatus*);
   typedef uint64_t (*container_t)(uint64_t, simtest::tTestStatus*);
   typedef uint64_t (*next_t)(uint64_t, uint64_t*, simtest::tTestStatus*);
   typedef void (*close_t)(uint64_t);

   // F has to be the typedef that matches the named export, since nothing checks the cast. The
   // symbol is looked up anew at each use.
   template <typename F>
   F get(const char* name) const
   {
      return reinterpret_cast<F>(_lib.symbol(name));
   }

   // The items of an item's container of one kind, each noted; the container
   // is destroyed again.
   std::vector<uint64_t> items(uint64_t item, uint32_t kind)
   {
      simtest::tTestStatus status;
      const uint64_t container = get<byItem_t>("zqqpxi_getItemContainer")(item, kind, &status);
      uint64_t at = get<container_t>("zqqpxi_ItemIterator_begin")(container, &status);
      const uint64_t end = get<container_t>("zqqpxi_ItemIterator_end")(container, &status);
      std::vector<uint64_t> found;
      // nextItem gets the address of the position and has to move it on for the loop to reach the
      // end. A non-zero status from begin, end or an earlier nextItem stops the loop as well.
      while (status.code == 0 && at < end)
         found.push_back(get<next_t>("zqqpxi_ItemIterator_nextItem")(container, &at, &status));
      t.note("container", status.code, std::to_string(found.size()));
      // Only the container is released here. The item handles pass to the caller, which must close
      // each one.
      get<close_t>("zqqpxi_destroyItemContainer")(container);
      return found;
   }
   uint32_t u32(uint64_t item, uint32_t id)
   {
      // A status of its own for each query keeps one failed attribute from colouring the code
      // noted for the next.
      simtest::tTestStatus status;
      const uint32_t value = get<u32_t>("zqqpxi_getU32Attribute")(item, id, &status);
      t.note("getU32Attribute", status.code, std::to_string(value));
      return value;
   }
   void text(uint64_t item, uint32_t id)
   {
      simtest::tTestStatus status;
      const char* value = get<text_t>("zqqpxi_getStringAttribute")(item, id, &status);
      t.note("getStringAttribute", status.code, value ? value : "");
   }
   // Leaves no line in the transcript, as the export returns nothing to note.
   void close(uint64_t item) { get<close_t>("zqqpxi_close")(item); }

   // Public because walkQpxi adds the calls it makes itself; items, u32 and text write to the same
   // transcript, in call order.
   tTranscript t;

private:
   const simtest::tLibrary& _lib;
};

std::string walkQpxi(const simtest::tLibrary& lib)
{
   tQpxi q(lib);
   simtest::tTestStatus status;
   const uint64_t session = q.get<tQpxi::open_t>("zqqpxi_openPXISession")(0, &status);
   q.t.note("openPXISession", status.code);
   // items has already destroyed its container when the loop body starts; the loop runs over the
   // returned vector of handles.
   for (uint64_t chassis : q.items(session, 0))
   {
      q.u32(chassis, 0x1000);
      q.text(chassis, 0x1001);
      for (uint64_t slot : q.items(chassis, 0x1000))
      {
         q.u32(slot, 0x2008);
         for (uint64_t device : q.items(slot, 0x2000))
         {
            q.text(device, 0x1001);
            // Initializers in braces are evaluated left to right, so the three attribute lines
            // keep a fixed order in the transcript. Values 4, 9 and 0 give the address {0, 4, 9,
            // 0}.
            const uint32_t address[4] = {0, q.u32(device, 0x3000), q.u32(device, 0x3001), q.u32(device, 0x3002)};
            simtest::tTestStatus byAddress;
            // Opens the device a second time, by address, and goes up from that second handle.
            // Both new handles are separate from device and slot and need their own close.
            const uint64_t same = q.get<tQpxi::byAddress_t>("zqqpxi_openDeviceByAddr")(session, address, &byAddress);
            q.t.note("openDeviceByAddr", byAddress.code);
            simtest::tTestStatus up;
            const uint64_t itsSlot = q.get<tQpxi::byItem_t>("zqqpxi_openContainingItem")(same, 2, &up);
            q.t.note("openContainingItem", up.code);
            q.u32(itsSlot, 0x2008);
            q.close(itsSlot);
            q.close(same);
            q.close(device);
         }
         q.close(slot);
      }
      q.close(chassis);
   }
   q.close(session);
   return q.t.text();
}

// One parameter of the suite. The walk must belong to the file, because it looks up that library's
// exports by name.
struct tStandIn
{
   const char* file;
   const char* sample;
   tWalk walk;
};

// GoogleTest finds this through the type's namespace; without it, failure messages would show the
// struct as raw bytes.
void PrintTo(const tStandIn& standIn, std::ostream* out)
{
   *out << standIn.file;
}

class StandInThreads : public ::testing::TestWithParam<tStandIn>
{
protected:
   void SetUp() override
   {
      // The process id keeps test programs running at the same time out of each other's folder.
      root = zqtest::tempFolder() + "zqstandinthreads-" + std::to_string(GetCurrentProcessId());
      zqtest::useSample(GetParam().sample, root);
   }
   void TearDown() override
   {
      // A null value deletes the variable, so later tests in this process do not inherit it.
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);
      zqtest::removeTree(root);
   }

   // Walks the system on kHostThreads threads for `seconds`, each walk's
   // transcript compared with one thread's. Returns the number of walks.
   long long walkOnThreads(double seconds)
   {
      simtest::tLibrary lib(zqtest::programFolder() + GetParam().file);
      EXPECT_TRUE(lib.loaded());
      // ASSERT_TRUE cannot be used in a function that returns a value, hence the check and the
      // explicit return.
      if (!lib.loaded())
         return 0;
      const std::string alone = GetParam().walk(lib);
      // Guards against comparing next to nothing: a finder walk over an empty list has just two
      // lines, openList and closeList, and would match on every thread.
      EXPECT_GT(std::count(alone.begin(), alone.end(), '\n'), 10) << alone;
      std::atomic<long long> made{0};
      const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
      // The lambda refers to locals of this function, so onThreads must not return before its
      // threads have ended. The deadline is checked only between walks; a walk under way finishes
      // and closes its handles.
      EXPECT_TRUE(zqtest::onThreads(zqtest::kHostThreads, [&](int) {
         for (; GetTickCount64() < end; ++made)
         {
            const std::string got = GetParam().walk(lib);
            if (got != alone)
               wrong.add("one thread's walk:\n" + alone + "a walk among others:\n" + got);
         }
      }));
      std::printf("%s: %d threads, %.1f s: %lld walks\n", GetParam().file, zqtest::kHostThreads, seconds,
                  made.load());
      // More walks than threads means that at least one thread walked twice.
      EXPECT_GT(made.load(), zqtest::kHostThreads);
      return made.load();
   }

   std::string root;
   // Filled from the threads and checked by the tests after walkOnThreads has returned.
   zqtest::tWrongAnswers wrong;
};

// Without the event log: appending to it is most of a call's time, and the
// calls overlap far more without it.
TEST_P(StandInThreads, overlappingCallsGetTheAnswersOfOneThread)
{
   SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);
   walkOnThreads(zqtest::threadSeconds() / 2);
   EXPECT_EQ(wrong.count(), 0) << wrong.first();
}

// With the event log: every call appends to the file, and the entry lock hands
// the calls on in the order they came, so the threads' walks end together;
// long enough for more walks than threads.
TEST_P(StandInThreads, overlappingCallsCloseWhatTheyOpen)
{
   walkOnThreads(zqtest::threadSeconds() / 2);
   EXPECT_EQ(wrong.count(), 0) << wrong.first();
   // Read only now, when the library object local to walkOnThreads has been destroyed.
   const nZqSim_1_0::tSimAccounts accounts = nZqSim_1_0::settleSimAccounts(zqtest::readFile(root + "\\events.log"));
   EXPECT_TRUE(accounts.balanced()) << accounts.describe();
   // Without a recorded load, balanced accounts would say nothing about the walks.
   EXPECT_GT(accounts.loads.size(), 0u);
}

// Three parameters and two tests make six runs, each with its own SetUp and TearDown.
INSTANTIATE_TEST_SUITE_P(EachStandIn, StandInThreads,
                         ::testing::Values(tStandIn{"zqkvxf.dll", "finder-items", walkFinder},
                                           tStandIn{"zqpcibrd.dll", "two-chassis", walkPciBridges},
                                           tStandIn{"zqqpxi.dll", "two-chassis", walkQpxi}));

}  // namespace
