// Simulated device finder "zqkvxf.dll": lists the finder items of the system file
// as opaque list and item handles with numbered attributes. Every list opened and
// closed and every item handle issued is logged. Every entry point holds the
// library's entry lock for its whole call: a host's threads may call at once.
#include "simulator/common/tSimCodes.h"
#include "simulator/common/tSimRuntime.h"
#include "zqapal/runtime/tEntryLock.h"

#include <windows.h>

#include <map>
#include <set>

using namespace nZqSim_1_0;
using nZQAPAL000::tEntryLock;

namespace
{

// Answers finder calls from the system that g_runtime holds, and lets a fault listed in that
// system change the outcome. An exported call goes through begin, directly or by way of
// deviceCall, and returns at once if that sets a status; otherwise it checks its arguments and
// handles, does its work and lets finish settle the status. Callers open a list, take items from
// it and read their attributes before closing it, since closing drops the items. Device handles
// form a separate set with no tie to lists or items.
tSimRuntime g_runtime("zqkvxf");

// A list handle stands for one opened list; an item handle for (list, item).
std::set<uint64_t> g_lists;
// Maps an item handle to its list handle and an index into finderItems. getNthItem adds entries
// and closeList removes those of its list.
std::map<uint64_t, std::pair<uint64_t, size_t>> g_items;
std::set<uint64_t> g_devices;
// The three counters start far apart and only count up, so a closed handle does not come back and
// a handle of one kind is not mistaken for another.
uint64_t g_nextList = 0x4C15700000000001ull;
uint64_t g_nextItem = 0x17E3000000000001ull;
uint64_t g_nextDevice = 0xDE71CE0000000001ull;

// What begin hands to an entry point. The system may be used only while status is 0, because it is
// null when there is none.
struct tEntry
{
   tSimSystem* system;
   tSimCall call;
   int32_t status; // non-zero: return at once (1 stands for success)
};

// Fetches the system, then the fault for this name and attribute, so a fault can end the call
// before its arguments or handles are checked. Callers must return early(e) when status is
// non-zero.
tEntry begin(const char* name, const uint32_t* attribute = nullptr)
{
   tEntry e{g_runtime.system(), {nullptr}, 0};
   if (!e.system)
   {
      g_runtime.log("call %s", name);
      e.status = kFinderErrNoSystem;
      return e;
   }
   e.call.fault = g_runtime.fault(name, attribute);
   if (e.call.failsBefore() || e.call.skipsOut())
   {
      e.status = e.call.beforeStatus();
      // Zero would tell the caller to carry on, so a fault that ends the call with success is
      // marked 1, which early turns back into 0.
      if (e.status == 0) e.status = 1;
   }
   return e;
}

int32_t early(const tEntry& e)
{
   return e.status == 1 ? 0 : e.status;
}

// Gives null for an unknown handle and for one whose list is no longer open. The stored index was
// range-checked by getNthItem when the handle was issued.
const tSimFinderItem* itemOf(const tSimSystem& s, uint64_t handle)
{
   auto found = g_items.find(handle);
   if (found == g_items.end() || !g_lists.count(found->second.first)) return nullptr;
   return &s.finderItems[found->second.second];
}

// Shared body of the device calls that need nothing but a known handle. The attribute id serves
// only to select a fault.
int32_t deviceCall(const char* name, uint64_t device, const uint32_t* attribute = nullptr)
{
   tEntry e = begin(name, attribute);
   if (e.status) return early(e);
   if (!g_devices.count(device)) return e.call.finish(kFinderErrInvalidDevice);
   return e.call.finish(0);
}

} // namespace

extern "C" {

int32_t nZQPXIFINDER100_openList(uint32_t* count, uint64_t* list)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("nZQPXIFINDER100_openList");
   if (e.status) return early(e);
   if (!count || !list) return kFinderErrInvalidArgument;
   uint64_t handle = g_nextList++;
   g_lists.insert(handle);
   *list = handle;
   *count = static_cast<uint32_t>(e.system->finderItems.size());
   g_runtime.log("list.open 0x%llx %u", static_cast<unsigned long long>(handle), *count);
   return e.call.finish(0, count);
}

int32_t nZQPXIFINDER100_closeList(uint64_t list)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("nZQPXIFINDER100_closeList");
   if (e.status) return early(e);
   if (!g_lists.erase(list)) return e.call.finish(kFinderErrInvalidList);
   for (auto it = g_items.begin(); it != g_items.end();)
      it = it->second.first == list ? g_items.erase(it) : std::next(it);
   g_runtime.log("list.close 0x%llx", static_cast<unsigned long long>(list));
   return e.call.finish(0);
}

int32_t nZQPXIFINDER100_getNthItem(uint64_t list, uint32_t n, uint64_t* item)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("nZQPXIFINDER100_getNthItem", &n);
   if (e.status) return early(e);
   if (!item) return kFinderErrInvalidArgument;
   if (!g_lists.count(list)) return e.call.finish(kFinderErrInvalidList);
   if (const uint64_t* v = e.call.value())
   {
      *item = *v; // a handle of the fault's choosing, 0 for instance
      return e.call.finish(0);
   }
   if (n >= e.system->finderItems.size()) return e.call.finish(kFinderErrIndexOutOfRange);
   uint64_t handle = g_nextItem++;
   g_items[handle] = {list, n};
   *item = handle;
   g_runtime.log("item.issue 0x%llx %u", static_cast<unsigned long long>(handle), n);
   return e.call.finish(0);
}

int32_t nZQPXIFINDER100_getU32Attribute(uint64_t item, uint32_t attribute, uint32_t* value)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("nZQPXIFINDER100_getU32Attribute", &attribute);
   if (e.status) return early(e);
   if (!value) return kFinderErrInvalidArgument;
   const tSimFinderItem* it = itemOf(*e.system, item);
   if (!it) return e.call.finish(kFinderErrInvalidItem);
   if (const uint64_t* v = e.call.value())
   {
      *value = static_cast<uint32_t>(*v);
      return e.call.finish(0);
   }
   auto failing = it->errors.find(attribute);
   if (failing != it->errors.end()) return e.call.finish(failing->second);
   auto found = it->u32.find(attribute);
   if (found == it->u32.end()) return e.call.finish(kFinderErrAttributeNotSupported);
   *value = found->second;
   return e.call.finish(0);
}

int32_t nZQPXIFINDER100_getStringAttribute(uint64_t item, uint32_t attribute, const char** text)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("nZQPXIFINDER100_getStringAttribute", &attribute);
   if (e.status) return early(e);
   if (!text) return kFinderErrInvalidArgument;
   const tSimFinderItem* it = itemOf(*e.system, item);
   if (!it) return e.call.finish(kFinderErrInvalidItem);
   if (e.call.text())
   {
      *text = e.call.text()->c_str();
      return e.call.finish(0);
   }
   auto failing = it->errors.find(attribute);
   if (failing != it->errors.end()) return e.call.finish(failing->second);
   auto found = it->texts.find(attribute);
   if (found == it->texts.end()) return e.call.finish(kFinderErrAttributeNotSupported);
   // The text stays valid while the library is loaded (the system is not changed).
   *text = e.call.nullText() || !found->second ? nullptr : found->second->c_str();
   return e.call.finish(0);
}

int32_t nZQPXIFINDER100_getControllerIDSELMap(void* a, void* b)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("nZQPXIFINDER100_getControllerIDSELMap");
   if (e.status) return early(e);
   (void)a;
   (void)b;
   return e.call.finish(0);
}

int32_t nZQTORVAFINDER100_openDevice(void* out)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("nZQTORVAFINDER100_openDevice");
   if (e.status) return early(e);
   if (!out) return kFinderErrInvalidArgument;
   uint64_t handle = g_nextDevice++;
   g_devices.insert(handle);
   *static_cast<uint64_t*>(out) = handle;
   g_runtime.log("device.open 0x%llx", static_cast<unsigned long long>(handle));
   return e.call.finish(0);
}

int32_t nZQTORVAFINDER100_closeDevice(uint64_t device)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("nZQTORVAFINDER100_closeDevice");
   if (e.status) return early(e);
   if (!g_devices.erase(device)) return e.call.finish(kFinderErrInvalidDevice);
   g_runtime.log("device.close 0x%llx", static_cast<unsigned long long>(device));
   return e.call.finish(0);
}

int32_t nZQTORVAFINDER100_getDoubleAttribute(uint64_t device, uint32_t attribute, double* value)
{
   const tEntryLock::tHold hold;
   int32_t status = deviceCall("nZQTORVAFINDER100_getDoubleAttribute", device, &attribute);
   if (status == 0 && value) *value = 0.0;
   return status;
}

int32_t nZQTORVAFINDER100_setU32Attribute(uint64_t device, uint32_t attribute, uint32_t)
{
   const tEntryLock::tHold hold;
   return deviceCall("nZQTORVAFINDER100_setU32Attribute", device, &attribute);
}

int32_t nZQTORVAFINDER100_setStringAttribute(uint64_t device, uint32_t attribute, const char*)
{
   const tEntryLock::tHold hold;
   return deviceCall("nZQTORVAFINDER100_setStringAttribute", device, &attribute);
}

int32_t nZQTORVAFINDER100_setDoubleAttribute(uint64_t device, uint32_t attribute, double)
{
   const tEntryLock::tHold hold;
   return deviceCall("nZQTORVAFINDER100_setDoubleAttribute", device, &attribute);
}

int32_t nZQTORVAFINDER100_getConnectionStats(uint64_t device, void*, void*)
{
   const tEntryLock::tHold hold;
   return deviceCall("nZQTORVAFINDER100_getConnectionStats", device);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
   if (reason == DLL_PROCESS_ATTACH)
   {
      DisableThreadLibraryCalls(module);
      // Under the entry lock, which no call can hold yet: what the reading of
      // the system file throws when memory runs out is caught inside.
      const tEntryLock::tHold hold;
      if (!g_runtime.attach(module)) return FALSE; // the system says the library is missing
   }
   else if (reason == DLL_PROCESS_DETACH)
   {
      // Allocates nothing, and takes no lock: at process exit a thread that
      // no longer runs may hold it.
      for (uint64_t l : g_lists) g_runtime.log("list.left-open 0x%llx", static_cast<unsigned long long>(l));
      g_runtime.detach();
   }
   return TRUE;
}

} // extern "C"
