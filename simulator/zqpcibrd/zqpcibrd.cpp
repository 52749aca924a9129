// Simulated PCI bridge driver "zqpcibrd.dll": serves the PCI bridge tree of the
// system file. Sessions, bridge ids, the size-query protocol for lists and texts,
// the not-found code of single lookups and the bridge attributes behave as the
// driver's interface says; every session and every opened bridge is logged.
// Every entry point holds the library's entry lock for its whole call: a host's
// threads may call at once.
#include "simulator/common/tSimCodes.h"
#include "simulator/common/tSimRuntime.h"
#include "zqapal/runtime/tEntryLock.h"
#include "simulator/common/tSimSlotPath.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <set>

using namespace nZqSim_1_0;
using nZQAPAL000::tEntryLock;

namespace
{

// Answers bridge lookups by searching the vector of bridges in the system that g_runtime holds,
// and keeps only sessions, open bridges and written attributes as changing state. An entry point
// starts in begin, which applies faults and checks the session, then resolves a bridge id with
// bridgeById where it takes one. Results leave through deliver for lists or single for one bridge,
// and finish settles the status. Callers open a session first and pass it to every other call; a
// bridge needs opening only for reading the kWidthAttribute value.
tSimRuntime g_runtime("zqpcibrd");
std::set<uint32_t> g_sessions;
// The key is the pair, so two sessions can hold the same bridge open independently, and closing it
// in one leaves the other's entry alone.
std::set<std::pair<uint32_t, uint32_t>> g_openBridges; // (session, bridge)
uint32_t g_nextSession = 0x5E550001;

// The one attribute whose read depends on the bridge being open in the calling session; writing it
// has no such condition.
constexpr uint32_t kWidthAttribute = 0x20000b00;

struct tEntry
{
   tSimSystem* system;
   tSimCall call;
   int32_t status; // non-zero: return this at once
};

// Common start of an entry point: the system must be there, the session known,
// and a fault may apply.
tEntry begin(const char* name, bool needsSession, uint32_t session, const uint32_t* attribute = nullptr)
{
   tEntry e{g_runtime.system(), {nullptr}, 0};
   if (!e.system)
   {
      g_runtime.log("call %s", name);
      e.status = kPciErrNoSystem;
      return e;
   }
   // The fault is looked up before the session is checked, so an injected status is reported even
   // for an unknown session.
   e.call.fault = g_runtime.fault(name, attribute);
   if (e.call.failsBefore() || e.call.skipsOut())
   {
      e.status = e.call.beforeStatus();
      if (e.status == 0) e.status = 1; // marker: return success at once
      return e;
   }
   // OpenSession passes needsSession as false, since it has no session yet; the other entry points
   // pass true.
   if (needsSession && !g_sessions.count(session)) e.status = kPciErrInvalidSession;
   return e;
}

// Turns the marker 1 back into success and passes other statuses through. It is meant only for a
// non-zero status from begin.
int32_t early(const tEntry& e)
{
   return e.status == 1 ? 0 : e.status;
}

// Turns an id into a vector index, which works only while bridges keep their depth-first
// positions. With 0x1001 as first id, 0x1003 gives index 2. The lower bound is tested first
// because the unsigned subtraction would wrap for smaller ids. The pointer is not const, as
// SetAttributeU32 writes through it.
tSimBridge* bridgeById(tSimSystem& s, uint32_t id)
{
   if (id < kFirstBridgeId || id - kFirstBridgeId >= s.bridges.size()) return nullptr;
   return &s.bridges[id - kFirstBridgeId];
}

// The size-query protocol: no buffer or too small a capacity gives -313002 and
// the count needed; otherwise the elements are delivered and the count is theirs.
// An empty list is delivered at once, buffer or not.
template <typename T>
int32_t deliver(const std::vector<T>& values, T* buffer, uint32_t* count)
{
   // Without a count there is neither a capacity to read nor a place to report the size, so this
   // is an error even for an empty list.
   if (!count) return kPciErrInvalidArgument;
   uint32_t need = static_cast<uint32_t>(values.size());
   // With three values and a count of 2, nothing is copied and count becomes 3; with a count of 8,
   // three elements are written and count also becomes 3. A null buffer is refused whatever
   // capacity is claimed, unless the list is empty.
   if (*count < need || (need > 0 && !buffer))
   {
      *count = need;
      return kPciErrBufferTooSmall;
   }
   for (uint32_t i = 0; i < need; ++i) buffer[i] = values[i];
   *count = need;
   return 0;
}

// Converts internal vector indices into the ids callers know, keeping their order.
std::vector<uint32_t> idsOf(const tSimSystem& s, const std::vector<int>& indices)
{
   std::vector<uint32_t> ids;
   for (int i : indices) ids.push_back(s.bridges[i].id);
   return ids;
}

// The status with which the system fails `entry` on this bridge, or 0.
int32_t bridgeFails(const tSimBridge& b, const char* entry)
{
   return failureIn(b.fails, entry);
}

// The status with which the system fails a bus call about `bus`, or 0: the
// root bus or the bridge that leads to it says so.
int32_t busFails(const tSimSystem& s, uint8_t bus, const char* entry)
{
   for (const tSimRootBus& r : s.roots)
      if (r.bus == bus) return failureIn(r.fails, entry);
   for (const tSimBridge& b : s.bridges)
      if (b.secondary == bus) return failureIn(b.fails, entry);
   return 0;
}

// Single-result lookups: the bridge id or -313003.
int32_t single(const tEntry& e, const tSimBridge* found, uint32_t* out)
{
   if (!out) return kPciErrInvalidArgument;
   // An injected value is taken before the not-found test, so a fault can make a failed lookup
   // succeed with an id of its choosing, which need not belong to a bridge.
   if (const uint64_t* v = e.call.value())
   {
      *out = static_cast<uint32_t>(*v);
      return e.call.finish(0);
   }
   if (!found) return e.call.finish(kPciErrNotFound);
   *out = found->id;
   return e.call.finish(0);
}

} // namespace

extern "C" {

int32_t ZqPciBrd_OpenSession(uint32_t options, uint32_t* session)
{
   const tEntryLock::tHold hold;
   (void)options;
   tEntry e = begin("ZqPciBrd_OpenSession", false, 0);
   if (e.status) return early(e);
   if (!session) return kPciErrInvalidArgument;
   uint32_t id = g_nextSession++;
   g_sessions.insert(id);
   *session = id;
   g_runtime.log("session.open 0x%x", id);
   return e.call.finish(0);
}

int32_t ZqPciBrd_CloseSession(uint32_t session)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_CloseSession", true, session);
   if (e.status) return early(e);
   g_sessions.erase(session);
   for (auto it = g_openBridges.begin(); it != g_openBridges.end();)
   {
      if (it->first == session)
      {
         g_runtime.log("bridge.left-open 0x%x 0x%x", session, it->second);
         it = g_openBridges.erase(it);
      }
      else
         ++it;
   }
   g_runtime.log("session.close 0x%x", session);
   return e.call.finish(0);
}

int32_t ZqPciBrd_FindBridgesByPciIds(uint32_t session, uint16_t vendor, uint16_t device,
                                     uint16_t subsystemVendor, uint16_t subsystemDevice,
                                     uint32_t* buffer, uint32_t* count)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_FindBridgesByPciIds", true, session);
   if (e.status) return early(e);
   const uint16_t wanted[4] = {vendor, device, subsystemVendor, subsystemDevice};
   std::vector<uint32_t> ids;
   for (const tSimBridge& b : e.system->bridges)
   {
      bool match = true;
      for (int i = 0; i < 4; ++i) match = match && (wanted[i] == 0xFFFF || wanted[i] == b.ids[i]);
      if (match) ids.push_back(b.id);
   }
   return e.call.finish(deliver(ids, buffer, count), count);
}

int32_t ZqPciBrd_FindBridgeByAddress(uint32_t session, uint8_t bus, uint8_t device, uint8_t function,
                                     uint32_t* bridge)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_FindBridgeByAddress", true, session);
   if (e.status) return early(e);
   const tSimBridge* found = nullptr;
   for (const tSimBridge& b : e.system->bridges)
      if (b.bus == bus && b.device == device && b.function == function) found = &b;
   return single(e, found, bridge);
}

int32_t ZqPciBrd_FindBridgeBySlotPath(uint32_t session, const char* slotPath, uint32_t* bridge)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_FindBridgeBySlotPath", true, session);
   if (e.status) return early(e);
   if (!slotPath) return kPciErrInvalidArgument;
   uint8_t root = 0;
   std::vector<uint8_t> nodes;
   if (!parseSlotPath(slotPath, root, nodes)) return e.call.finish(kPciErrInvalidArgument);
   const tSimBridge* found = nullptr;
   for (const tSimBridge& b : e.system->bridges)
      if (b.root == root && b.nodes == nodes) found = &b;
   g_runtime.log("slot-path \"%s\" %s", slotPath, found ? "found" : "not-found");
   return single(e, found, bridge);
}

int32_t ZqPciBrd_FindParentBridgeForBus(uint32_t session, uint8_t bus, uint32_t* bridge)
{
   const tEntryLock::tHold hold;
   const uint32_t selector = bus;
   tEntry e = begin("ZqPciBrd_FindParentBridgeForBus", true, session, &selector);
   if (e.status) return early(e);
   if (int32_t failure = busFails(*e.system, bus, "ZqPciBrd_FindParentBridgeForBus")) return e.call.finish(failure);
   const tSimBridge* found = nullptr;
   for (const tSimBridge& b : e.system->bridges)
      if (b.secondary == bus) found = &b;
   return single(e, found, bridge);
}

int32_t ZqPciBrd_GetBridgeParent(uint32_t session, uint32_t bridge, uint32_t* parent)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_GetBridgeParent", true, session);
   if (e.status) return early(e);
   const tSimBridge* b = bridgeById(*e.system, bridge);
   if (!b) return e.call.finish(kPciErrInvalidBridge);
   if (int32_t failure = bridgeFails(*b, "ZqPciBrd_GetBridgeParent")) return e.call.finish(failure);
   return single(e, b->parent < 0 ? nullptr : &e.system->bridges[b->parent], parent);
}

int32_t ZqPciBrd_GetBridgeChildren(uint32_t session, uint32_t bridge, uint32_t* buffer, uint32_t* count)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_GetBridgeChildren", true, session);
   if (e.status) return early(e);
   const tSimBridge* b = bridgeById(*e.system, bridge);
   if (!b) return e.call.finish(kPciErrInvalidBridge);
   if (int32_t failure = bridgeFails(*b, "ZqPciBrd_GetBridgeChildren")) return e.call.finish(failure);
   return e.call.finish(deliver(idsOf(*e.system, b->children), buffer, count), count);
}

int32_t ZqPciBrd_GetBusChildren(uint32_t session, uint8_t bus, uint32_t* buffer, uint32_t* count)
{
   const tEntryLock::tHold hold;
   const uint32_t selector = bus;
   tEntry e = begin("ZqPciBrd_GetBusChildren", true, session, &selector);
   if (e.status) return early(e);
   if (int32_t failure = busFails(*e.system, bus, "ZqPciBrd_GetBusChildren")) return e.call.finish(failure);
   std::vector<uint32_t> ids;
   for (const tSimBridge& b : e.system->bridges)
      if (b.bus == bus) ids.push_back(b.id);
   return e.call.finish(deliver(ids, buffer, count), count);
}

int32_t ZqPciBrd_GetRootBuses(uint32_t session, uint8_t* buffer, uint32_t* count)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_GetRootBuses", true, session);
   if (e.status) return early(e);
   std::vector<uint8_t> buses;
   for (const tSimRootBus& r : e.system->roots) buses.push_back(r.bus);
   return e.call.finish(deliver(buses, buffer, count), count);
}

int32_t ZqPciBrd_GetBridgeAddress(uint32_t session, uint32_t bridge, uint8_t* bus, uint8_t* device,
                                  uint8_t* function)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_GetBridgeAddress", true, session);
   if (e.status) return early(e);
   const tSimBridge* b = bridgeById(*e.system, bridge);
   if (!b) return e.call.finish(kPciErrInvalidBridge);
   if (int32_t failure = bridgeFails(*b, "ZqPciBrd_GetBridgeAddress")) return e.call.finish(failure);
   if (!bus) return kPciErrInvalidArgument;
   *bus = b->bus;
   if (device) *device = b->device;
   if (function) *function = b->function;
   return e.call.finish(0);
}

int32_t ZqPciBrd_GetBridgeSlotPath(uint32_t session, uint32_t bridge, char* buffer, uint32_t* size)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_GetBridgeSlotPath", true, session);
   if (e.status) return early(e);
   const tSimBridge* b = bridgeById(*e.system, bridge);
   if (!b) return e.call.finish(kPciErrInvalidBridge);
   if (int32_t failure = bridgeFails(*b, "ZqPciBrd_GetBridgeSlotPath")) return e.call.finish(failure);
   if (!size) return kPciErrInvalidArgument;
   std::string text = e.call.text() ? *e.call.text() : formatSlotPath(b->root, b->nodes);
   uint32_t need = static_cast<uint32_t>(text.size() + 1);
   int32_t status = 0;
   if (!buffer || *size < need)
   {
      *size = need;
      status = kPciErrBufferTooSmall;
   }
   else
   {
      std::memcpy(buffer, text.c_str(), need);
      *size = need;
   }
   return e.call.finish(status, size);
}

int32_t ZqPciBrd_GetBridgeIds(uint32_t session, uint32_t bridge, uint16_t* vendor, uint16_t* device,
                              uint16_t* subsystemVendor, uint16_t* subsystemDevice)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_GetBridgeIds", true, session);
   if (e.status) return early(e);
   const tSimBridge* b = bridgeById(*e.system, bridge);
   if (!b) return e.call.finish(kPciErrInvalidBridge);
   if (int32_t failure = bridgeFails(*b, "ZqPciBrd_GetBridgeIds")) return e.call.finish(failure);
   uint16_t* out[4] = {vendor, device, subsystemVendor, subsystemDevice};
   for (int i = 0; i < 4; ++i)
      if (out[i]) *out[i] = b->ids[i];
   return e.call.finish(0);
}

int32_t ZqPciBrd_SetAttributeU32(uint32_t session, uint32_t bridge, uint32_t attribute, uint32_t value)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_SetAttributeU32", true, session, &attribute);
   if (e.status) return early(e);
   tSimBridge* b = bridgeById(*e.system, bridge);
   if (!b) return e.call.finish(kPciErrInvalidBridge);
   b->attributes[attribute] = value;
   g_runtime.log("attribute.set 0x%x 0x%x 0x%x", bridge, attribute, value);
   return e.call.finish(0);
}

int32_t ZqPciBrd_GetAttributeU32(uint32_t session, uint32_t bridge, uint32_t attribute, uint32_t* value)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_GetAttributeU32", true, session, &attribute);
   if (e.status) return early(e);
   const tSimBridge* b = bridgeById(*e.system, bridge);
   if (!b) return e.call.finish(kPciErrInvalidBridge);
   if (!value) return kPciErrInvalidArgument;
   if (const uint64_t* v = e.call.value())
   {
      *value = static_cast<uint32_t>(*v);
      return e.call.finish(0);
   }
   auto failing = b->errors.find(attribute);
   if (failing != b->errors.end()) return e.call.finish(failing->second);
   // The link width is measured on the live link: only while the bridge is open.
   if (attribute == kWidthAttribute && !g_openBridges.count({session, bridge}))
      return e.call.finish(kPciErrBridgeNotOpen);
   auto found = b->attributes.find(attribute);
   if (found == b->attributes.end()) return e.call.finish(kPciErrAttributeNotSupported);
   *value = found->second;
   return e.call.finish(0);
}

int32_t ZqPciBrd_OpenBridge(uint32_t session, uint32_t bridge)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_OpenBridge", true, session);
   if (e.status) return early(e);
   const tSimBridge* b = bridgeById(*e.system, bridge);
   if (!b) return e.call.finish(kPciErrInvalidBridge);
   if (int32_t failure = bridgeFails(*b, "ZqPciBrd_OpenBridge")) return e.call.finish(failure);
   if (!g_openBridges.insert({session, bridge}).second) return e.call.finish(kPciErrBridgeAlreadyOpen);
   g_runtime.log("bridge.open 0x%x 0x%x", session, bridge);
   return e.call.finish(0);
}

int32_t ZqPciBrd_CloseBridge(uint32_t session, uint32_t bridge)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_CloseBridge", true, session);
   if (e.status) return early(e);
   if (const tSimBridge* b = bridgeById(*e.system, bridge))
      if (int32_t failure = bridgeFails(*b, "ZqPciBrd_CloseBridge"))
      {
         // the bridge stays open, as a driver that fails to close it leaves it
         return e.call.finish(failure);
      }
   if (!g_openBridges.erase({session, bridge})) return e.call.finish(kPciErrBridgeNotOpen);
   g_runtime.log("bridge.close 0x%x 0x%x", session, bridge);
   return e.call.finish(0);
}

int32_t ZqPciBrd_EepromUpdate(uint32_t session, uint32_t bridge, uint16_t a, uint16_t b, uint32_t c,
                              uint32_t d, uint32_t f, void* data)
{
   const tEntryLock::tHold hold;
   tEntry e = begin("ZqPciBrd_EepromUpdate", true, session);
   if (e.status) return early(e);
   if (!bridgeById(*e.system, bridge)) return e.call.finish(kPciErrInvalidBridge);
   g_runtime.log("eeprom.update 0x%x %u %u %u %u %u %s", bridge, a, b, c, d, f, data ? "data" : "null");
   return e.call.finish(0);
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
      for (uint32_t s : g_sessions) g_runtime.log("session.left-open 0x%x", s);
      g_runtime.detach();
   }
   return TRUE;
}

} // extern "C"
