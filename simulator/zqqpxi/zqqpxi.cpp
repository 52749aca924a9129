// Simulated PXI system-description query library "zqqpxi.dll": serves the chassis,
// slots, devices and trigger bridges of the system file as item handles,
// containers and iterators. Failures are reported in the caller's status object
// (code and a JSON description). Every handle issued, duplicated and closed and
// every container made and destroyed is logged. Every entry point holds the
// library's entry lock for its whole call: a host's threads may call at once.
#include "simulator/common/tSimCodes.h"
#include "simulator/common/tSimRuntime.h"
#include "zqapal/runtime/tEntryLock.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace nZqSim_1_0;
using nZQAPAL000::tEntryLock;

// The caller's status object: code, description capacity, description handler,
// description buffer (a JSON text, zero fill, 'J' in the last byte).
struct tSimStatus;
// report calls the handler with the number of bytes it needs and reads the buffer and capacity
// fields again afterwards, so the handler may put a larger buffer in place. A false return leaves
// the caller with the code alone.
typedef bool (*tSimDescriptionHandler)(tSimStatus* status, uint32_t size);
struct tSimStatus
{
   // Negative is an error, positive a warning, zero clear. A negative code on entry makes an entry
   // point that takes a status return without doing its work.
   int32_t code;
   uint32_t descriptionCapacity;
   tSimDescriptionHandler descriptionHandler;
   char* description;
};

namespace
{

// Shared by the whole library: the log, the loaded system and the injected faults all come from
// here.
tSimRuntime g_runtime("zqqpxi");

// The values index kKindNames, so a new kind needs its name at the same position there.
enum tKind
{
   kSession,
   kChassis,
   kSlot,
   kDevice,
   kTriggerBridge
};
const char* const kKindNames[] = {"session", "chassis", "slot", "device", "trigger-bridge"};

// Names an item by its positions in the system's vectors, not by the chassis or slot numbers users
// see. The slot at position 0 of the chassis at position 1 is {kSlot, 1, 0}; a session uses
// neither index.
struct tRef
{
   tKind kind;
   size_t a; // chassis index, device index
   size_t b; // slot index, trigger bridge index
};

// Open handles and the items they stand for. Several handles may stand for one item, and each
// needs its own close.
std::map<uint64_t, tRef> g_items;
// Containers hold item references, not handles, so closing an item handle changes no container.
std::map<uint64_t, std::vector<tRef>> g_containers;
// The counters only move up, so the number of a closed handle is not dealt out again and a stale
// one is reported as unknown.
uint64_t g_nextItem = 0x00A1000000000001ull;
uint64_t g_nextContainer = 0x00C0000000000001ull;
// An iterator is this base plus a position: 0x1702 stands on the third member. It does not record
// which container it belongs to.
constexpr uint64_t kIteratorBase = 0x1700;

std::string escaped(const std::string& text)
{
   std::string out;
   // Reading the bytes as unsigned keeps those above 127 from looking like negative control
   // characters; they pass through unchanged.
   for (unsigned char c : text)
   {
      if (c == '"' || c == '\\')
      {
         out += '\\';
         out += static_cast<char>(c);
      }
      else if (c < 32 || c == 127)
      {
         // Six characters of escape and the terminating zero take seven bytes.
         char u[8];
         std::snprintf(u, sizeof u, "\\u%04x", c);
         out += u;
      }
      else
         out += static_cast<char>(c);
   }
   return out;
}

// Reports a failure into the caller's status, unless it already holds an error.
void report(tSimStatus* status, int32_t code, const std::string& message)
{
   // A null status is allowed everywhere and simply loses the report. The first error wins; later
   // ones change neither code nor description.
   if (!status || code == 0 || status->code < 0) return;
   if (code > 0)
   {
      // A warning does not replace an earlier warning and brings no description, but a later error
      // may still overwrite it.
      if (status->code == 0) status->code = code;
      return;
   }
   // The code is stored before the handler is asked for space, so the caller learns of the error
   // even when no description can be delivered.
   status->code = code;
   g_runtime.log("status %d", code);
   std::string text = "{\"Message\":\"" + escaped(message) + "\",\"component\":\"zqqpxi\"}";
   // One extra byte is for the terminating zero and one for the closing 'J'. With 50 characters of
   // text the need is 52: the zero lands at index 50 and the 'J' at index 51.
   uint32_t need = static_cast<uint32_t>(text.size() + 2);
   if (!status->descriptionHandler || !status->descriptionHandler(status, need)) return;
   // The handler's true return is not enough by itself; the buffer it left behind must exist and
   // be large enough.
   if (!status->description || status->descriptionCapacity < need) return;
   // Clearing the full capacity supplies the text's terminating zero and the zero fill up to the
   // last byte.
   std::memset(status->description, 0, status->descriptionCapacity);
   std::memcpy(status->description, text.c_str(), text.size());
   status->description[status->descriptionCapacity - 1] = 'J';
}

// What begin learned about one call, handed on to issue and finish. The system pointer is null
// when the call stopped before the system was fetched or when there is none.
struct tEntry
{
   tSimSystem* system;
   tSimCall call;
   bool stop; // the entry point returns at once
};

// Common start of the entry points that take a status. It checks for an earlier error, then for a
// system, then for a fault, and the caller must return at once when stop is set. The attribute
// goes to the fault lookup; entry points that take a kind pass the kind there.
tEntry begin(const char* name, tSimStatus* status, const uint32_t* attribute = nullptr)
{
   tEntry e{nullptr, {nullptr}, false};
   // Callers can chain calls on one status and test it once at the end: after the first failure
   // the later calls do nothing and the first error survives.
   if (status && status->code < 0)
   {
      g_runtime.log("call %s", name);
      e.stop = true;
      return e;
   }
   e.system = g_runtime.system();
   if (!e.system)
   {
      g_runtime.log("call %s", name);
      report(status, kQpxiErrNoSystem, g_runtime.systemError());
      e.stop = true;
      return e;
   }
   e.call.fault = g_runtime.fault(name, attribute);
   // Either answer ends the call before any handle is looked up or issued, so the maps and
   // counters stay as they were.
   if (e.call.failsBefore() || e.call.skipsOut())
   {
      report(status, e.call.beforeStatus(), std::string("injected fault in ") + name);
      e.stop = true;
   }
   return e;
}

// The end of an entry point that did its work: an "after" fault reports now.
void finish(const tEntry& e, tSimStatus* status, const char* name)
{
   // The work is not undone. A handle issued just before stays in g_items and is still returned,
   // although the status may now hold an error.
   if (e.call.fault && e.call.fault->status && e.call.fault->after)
      report(status, *e.call.fault->status, std::string("injected fault in ") + name);
}

// A new handle for the item, unless a fault names the handle to hand out.
uint64_t issue(const tEntry& e, const tRef& ref, const char* how, uint64_t from = 0)
{
   // A handle named by a fault is neither entered in g_items nor logged as opened, so using it
   // later fails in lookup unless that number happens to be open.
   if (const uint64_t* v = e.call.value()) return *v;
   uint64_t handle = g_nextItem++;
   g_items[handle] = ref;
   // Only duplicate passes a source handle; the log line then names that source in place of the
   // opening call.
   if (from)
      g_runtime.log("item.dup 0x%llx 0x%llx %s", static_cast<unsigned long long>(handle),
                    static_cast<unsigned long long>(from), kKindNames[ref.kind]);
   else
      g_runtime.log("item.open 0x%llx %s %s", static_cast<unsigned long long>(handle), kKindNames[ref.kind], how);
   return handle;
}

// The pointer leads into the map's own node. Insertions into a std::map leave it valid, so an
// entry point may issue a new handle while still holding it; erasing this handle would end it.
const tRef* lookup(uint64_t handle, tSimStatus* status)
{
   auto found = g_items.find(handle);
   if (found == g_items.end())
   {
      char m[96];
      std::snprintf(m, sizeof m, "no open item has the handle 0x%llx", static_cast<unsigned long long>(handle));
      report(status, kQpxiErrInvalidHandle, m);
      return nullptr;
   }
   return &found->second;
}

// What an item without values of a kind answers from (made at load, not on
// first use).
const tU32Map kNoU32;
const tTextMap kNoTexts;

// The indexes are not checked here: references are built only from positions found in this same
// system. A session gets the empty map, so each attribute asked of it comes out as not supported.
const tU32Map* u32Of(const tSimSystem& s, const tRef& r)
{
   switch (r.kind)
   {
   case kChassis: return &s.chassis[r.a].u32;
   case kSlot: return &s.chassis[r.a].slots[r.b].u32;
   case kDevice: return &s.devices[r.a].u32;
   case kTriggerBridge: return &s.chassis[r.a].triggerBridges[r.b].u32;
   default: return &kNoU32;
   }
}

// The text counterpart of u32Of, with the same reliance on valid indexes.
const tTextMap* textsOf(const tSimSystem& s, const tRef& r)
{
   switch (r.kind)
   {
   case kChassis: return &s.chassis[r.a].texts;
   case kSlot: return &s.chassis[r.a].slots[r.b].texts;
   case kDevice: return &s.devices[r.a].texts;
   case kTriggerBridge: return &s.chassis[r.a].triggerBridges[r.b].texts;
   default: return &kNoTexts;
   }
}

// A failure the system gives this item's attribute, or 0.
int32_t failureOf(const tSimSystem& s, const tRef& r, uint32_t id, bool text)
{
   // Only devices carry error tables. Text and u32 ids are kept apart, so one id can fail as a
   // number and still answer as text.
   if (r.kind != kDevice) return 0;
   const tErrorMap& errors = text ? s.devices[r.a].textErrors : s.devices[r.a].u32Errors;
   auto found = errors.find(id);
   return found == errors.end() ? 0 : found->second;
}

void notSupported(tSimStatus* status, const tRef& r, const char* what, uint32_t id)
{
   char m[128];
   std::snprintf(m, sizeof m, "a %s item has no %s attribute 0x%x", kKindNames[r.kind], what, id);
   report(status, kQpxiErrAttributeNotSupported, m);
}

} // namespace

extern "C" {

uint64_t zqqpxi_openPXISession(uint32_t options, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   (void)options;
   tEntry e = begin("zqqpxi_openPXISession", status);
   if (e.stop) return 0;
   uint64_t h = issue(e, {kSession, 0, 0}, "openPXISession");
   finish(e, status, "zqqpxi_openPXISession");
   return h;
}

uint64_t zqqpxi_openChassisByNumber(uint64_t session, uint32_t number, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_openChassisByNumber", status);
   if (e.stop) return 0;
   const tRef* s = lookup(session, status);
   if (!s) return 0;
   if (s->kind != kSession)
   {
      report(status, kQpxiErrInvalidKind, "chassis are opened from a session");
      return 0;
   }
   for (size_t c = 0; c < e.system->chassis.size(); ++c)
      if (e.system->chassis[c].number == number)
      {
         uint64_t h = issue(e, {kChassis, c, 0}, "openChassisByNumber");
         finish(e, status, "zqqpxi_openChassisByNumber");
         return h;
      }
   report(status, kQpxiErrNotFound, "the system has no chassis " + std::to_string(number));
   return 0;
}

uint64_t zqqpxi_openSlotByNumber(uint64_t chassis, uint32_t number, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_openSlotByNumber", status);
   if (e.stop) return 0;
   const tRef* c = lookup(chassis, status);
   if (!c) return 0;
   if (c->kind != kChassis)
   {
      report(status, kQpxiErrInvalidKind, "slots are opened from a chassis");
      return 0;
   }
   const tSimChassis& ch = e.system->chassis[c->a];
   for (size_t s = 0; s < ch.slots.size(); ++s)
      if (ch.slots[s].number == number)
      {
         uint64_t h = issue(e, {kSlot, c->a, s}, "openSlotByNumber");
         finish(e, status, "zqqpxi_openSlotByNumber");
         return h;
      }
   report(status, kQpxiErrNotFound,
          "chassis " + std::to_string(ch.number) + " has no slot " + std::to_string(number));
   return 0;
}

uint64_t zqqpxi_openDeviceByAddr(uint64_t session, const uint32_t* address, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_openDeviceByAddr", status);
   if (e.stop) return 0;
   const tRef* s = lookup(session, status);
   if (!s) return 0;
   if (!address)
   {
      report(status, kQpxiErrInvalidArgument, "no device address record");
      return 0;
   }
   if (s->kind != kSession)
   {
      report(status, kQpxiErrInvalidKind, "devices are opened by address from a session");
      return 0;
   }
   for (size_t d = 0; d < e.system->devices.size(); ++d)
   {
      const tU32Map& a = e.system->devices[d].u32;
      auto bus = a.find(0x3000), dev = a.find(0x3001), fn = a.find(0x3002);
      if (bus != a.end() && dev != a.end() && fn != a.end() && bus->second == address[1] &&
          dev->second == address[2] && fn->second == address[3])
      {
         uint64_t h = issue(e, {kDevice, d, 0}, "openDeviceByAddr");
         finish(e, status, "zqqpxi_openDeviceByAddr");
         return h;
      }
   }
   char m[128];
   std::snprintf(m, sizeof m, "no device of the system description is at PCI bus %u device %u function %u",
                 address[1], address[2], address[3]);
   report(status, kQpxiErrNotFound, m);
   return 0;
}

uint64_t zqqpxi_openContainingItem(uint64_t item, uint32_t kind, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_openContainingItem", status, &kind);
   if (e.stop) return 0;
   const tRef* r = lookup(item, status);
   if (!r) return 0;
   tRef up{kSession, 0, 0};
   bool ok = false;
   if (kind == 1 && (r->kind == kSlot || r->kind == kTriggerBridge))
   {
      up = {kChassis, r->a, 0};
      ok = true;
   }
   else if (kind == 1 && r->kind == kDevice)
   {
      up = {kChassis, e.system->devices[r->a].chassis, 0};
      ok = true;
   }
   else if (kind == 2 && r->kind == kDevice)
   {
      up = {kSlot, e.system->devices[r->a].chassis, e.system->devices[r->a].slot};
      ok = true;
   }
   if (!ok)
   {
      char m[96];
      std::snprintf(m, sizeof m, "a %s item has no containing item of kind %u", kKindNames[r->kind], kind);
      report(status, kQpxiErrInvalidKind, m);
      return 0;
   }
   uint64_t h = issue(e, up, "openContainingItem");
   finish(e, status, "zqqpxi_openContainingItem");
   return h;
}

uint32_t zqqpxi_getU32Attribute(uint64_t item, uint32_t id, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_getU32Attribute", status, &id);
   if (e.stop) return 0;
   const tRef* r = lookup(item, status);
   if (!r) return 0;
   if (int32_t failure = failureOf(*e.system, *r, id, false))
   {
      report(status, failure, "the system file fails this attribute");
      return 0;
   }
   const tU32Map* values = u32Of(*e.system, *r);
   auto found = values->find(id);
   if (const uint64_t* v = e.call.value())
   {
      finish(e, status, "zqqpxi_getU32Attribute");
      return static_cast<uint32_t>(*v);
   }
   if (found == values->end())
   {
      notSupported(status, *r, "u32", id);
      return 0;
   }
   finish(e, status, "zqqpxi_getU32Attribute");
   return found->second;
}

const char* zqqpxi_getStringAttribute(uint64_t item, uint32_t id, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_getStringAttribute", status, &id);
   if (e.stop) return nullptr;
   const tRef* r = lookup(item, status);
   if (!r) return nullptr;
   if (int32_t failure = failureOf(*e.system, *r, id, true))
   {
      report(status, failure, "the system file fails this attribute");
      return nullptr;
   }
   const tTextMap* texts = textsOf(*e.system, *r);
   auto found = texts->find(id);
   if (e.call.text())
   {
      finish(e, status, "zqqpxi_getStringAttribute");
      return e.call.text()->c_str();
   }
   if (found == texts->end())
   {
      notSupported(status, *r, "string", id);
      return nullptr;
   }
   finish(e, status, "zqqpxi_getStringAttribute");
   // The text belongs to the library and stays valid while it is loaded.
   return e.call.nullText() || !found->second ? nullptr : found->second->c_str();
}

uint64_t zqqpxi_getItemContainer(uint64_t item, uint32_t kind, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_getItemContainer", status, &kind);
   if (e.stop) return 0;
   const tRef* r = lookup(item, status);
   if (!r) return 0;
   // Lists that the system says cannot be had.
   int32_t failure = 0;
   if (kind == 0x1000 && r->kind == kChassis) failure = failureIn(e.system->chassis[r->a].fails, "slots");
   if (kind == 0x1001 && r->kind == kChassis) failure = failureIn(e.system->chassis[r->a].fails, "triggerBridges");
   if (kind == 0x2000 && r->kind == kSlot)
   {
      const tSimChassis& ch = e.system->chassis[r->a];
      auto found = ch.failingSlots.find(ch.slots[r->b].number);
      if (found != ch.failingSlots.end()) failure = found->second;
   }
   if (failure)
   {
      report(status, failure, "the system file fails this list");
      return 0;
   }
   std::vector<tRef> members;
   bool ok = true;
   if (kind == 0 && r->kind == kSession)
      for (size_t c = 0; c < e.system->chassis.size(); ++c) members.push_back({kChassis, c, 0});
   else if (kind == 0x1000 && r->kind == kChassis)
      for (size_t s = 0; s < e.system->chassis[r->a].slots.size(); ++s) members.push_back({kSlot, r->a, s});
   else if (kind == 0x1001 && r->kind == kChassis)
      for (size_t t = 0; t < e.system->chassis[r->a].triggerBridges.size(); ++t)
         members.push_back({kTriggerBridge, r->a, t});
   else if (kind == 0x2000 && r->kind == kSlot)
      for (size_t d : e.system->chassis[r->a].slots[r->b].devices) members.push_back({kDevice, d, 0});
   else
      ok = false;
   if (!ok)
   {
      char m[96];
      std::snprintf(m, sizeof m, "a %s item has no container of kind 0x%x", kKindNames[r->kind], kind);
      report(status, kQpxiErrInvalidKind, m);
      return 0;
   }
   uint64_t h = g_nextContainer++;
   g_containers[h] = members;
   g_runtime.log("container.make 0x%llx %u", static_cast<unsigned long long>(h), static_cast<unsigned>(members.size()));
   finish(e, status, "zqqpxi_getItemContainer");
   return h;
}

namespace
{
// Like lookup, returns a pointer into the map that ends when the container is destroyed.
const std::vector<tRef>* containerOf(uint64_t container, tSimStatus* status)
{
   auto found = g_containers.find(container);
   if (found == g_containers.end())
   {
      char m[96];
      std::snprintf(m, sizeof m, "no container has the handle 0x%llx", static_cast<unsigned long long>(container));
      report(status, kQpxiErrInvalidContainer, m);
      return nullptr;
   }
   return &found->second;
}
} // namespace

uint64_t zqqpxi_duplicateItemContainer(uint64_t container, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_duplicateItemContainer", status);
   if (e.stop) return 0;
   const std::vector<tRef>* c = containerOf(container, status);
   if (!c) return 0;
   uint64_t h = g_nextContainer++;
   std::vector<tRef> copy = *c;
   g_containers[h] = copy;
   g_runtime.log("container.make 0x%llx %u", static_cast<unsigned long long>(h), static_cast<unsigned>(copy.size()));
   finish(e, status, "zqqpxi_duplicateItemContainer");
   return h;
}

uint64_t zqqpxi_ItemIterator_begin(uint64_t container, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_ItemIterator_begin", status);
   if (e.stop) return 0;
   if (!containerOf(container, status)) return 0;
   finish(e, status, "zqqpxi_ItemIterator_begin");
   return kIteratorBase;
}

uint64_t zqqpxi_ItemIterator_nextItem(uint64_t container, uint64_t* iterator, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_ItemIterator_nextItem", status);
   if (e.stop) return 0;
   const std::vector<tRef>* c = containerOf(container, status);
   if (!c) return 0;
   if (!iterator)
   {
      report(status, kQpxiErrInvalidArgument, "no iterator");
      return 0;
   }
   if (*iterator < kIteratorBase || *iterator - kIteratorBase >= c->size())
   {
      report(status, kQpxiErrIteratorAtEnd, "the iterator stands past the container's last item");
      return 0;
   }
   tRef ref = (*c)[*iterator - kIteratorBase];
   ++*iterator;
   uint64_t h = issue(e, ref, "nextItem");
   finish(e, status, "zqqpxi_ItemIterator_nextItem");
   return h;
}

uint64_t zqqpxi_ItemIterator_end(uint64_t container, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_ItemIterator_end", status);
   if (e.stop) return 0;
   const std::vector<tRef>* c = containerOf(container, status);
   if (!c) return 0;
   uint32_t count = static_cast<uint32_t>(c->size());
   if (e.call.fault && e.call.fault->count) count = *e.call.fault->count;
   finish(e, status, "zqqpxi_ItemIterator_end");
   return kIteratorBase + count;
}

void zqqpxi_destroyItemContainer(uint64_t container)
{
   const tEntryLock::tHold hold;
   g_runtime.log("call zqqpxi_destroyItemContainer");
   if (g_containers.erase(container))
      g_runtime.log("container.destroy 0x%llx", static_cast<unsigned long long>(container));
   else
      g_runtime.log("container.destroy-unknown 0x%llx", static_cast<unsigned long long>(container));
}

uint64_t zqqpxi_duplicate(uint64_t item, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("zqqpxi_duplicate", status);
   if (e.stop) return 0;
   const tRef* r = lookup(item, status);
   if (!r) return 0;
   uint64_t h = issue(e, *r, "duplicate", item);
   finish(e, status, "zqqpxi_duplicate");
   return h;
}

void zqqpxi_close(uint64_t item)
{
   const tEntryLock::tHold hold;
   g_runtime.log("call zqqpxi_close");
   if (item == 0) return; // closing "no item" is allowed and does nothing
   if (g_items.erase(item))
      g_runtime.log("item.close 0x%llx", static_cast<unsigned long long>(item));
   else
      g_runtime.log("item.close-unknown 0x%llx", static_cast<unsigned long long>(item));
}

uint32_t zqqpxi_waitForSessionInvalidation(uint64_t session, uint32_t timeout, tSimStatus* status)
{
   const tEntryLock::tHold hold;
   (void)timeout;
   tEntry e = begin("zqqpxi_waitForSessionInvalidation", status);
   if (e.stop) return 0;
   const tRef* r = lookup(session, status);
   if (!r) return 0;
   finish(e, status, "zqqpxi_waitForSessionInvalidation");
   // The simulated description never changes: the wait times out at once (a
   // wait that blocked would have to leave the entry lock, or no cancel could
   // reach it).
   return 0;
}

void zqqpxi_cancelWaitForInvalidation(uint64_t session)
{
   const tEntryLock::tHold hold;
   g_runtime.log("call zqqpxi_cancelWaitForInvalidation 0x%llx", static_cast<unsigned long long>(session));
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
      for (auto& i : g_items)
         g_runtime.log("item.left-open 0x%llx %s", static_cast<unsigned long long>(i.first), kKindNames[i.second.kind]);
      for (auto& c : g_containers)
         g_runtime.log("container.left-open 0x%llx", static_cast<unsigned long long>(c.first));
      g_runtime.detach();
   }
   return TRUE;
}

} // extern "C"
