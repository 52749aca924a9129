#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

#include "pciBrdWrapper/PciBrdRaiseLines.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

using nZqPxiDriverTools_1_0::cSlotPath;

namespace {

[[noreturn]] void raiseDriverStatus(int32_t status, int line)
{
   zqerr::raiseWithConstant(status, "l_MacroStatus", "cPciBrdWrapper_ex", line);
}

// Only negative values raise. Zero and positive statuses, the driver's warnings, return normally,
// so callers that need to see a warning do not get it from here.
void check(int32_t status, int line)
{
   if (status < 0)
      raiseDriverStatus(status, line);
}

// A single lookup: "not found" is an answer, kNoBridge.
void checkLookup(int32_t status, uint32_t& out, int line)
{
   // Tested before check so that "not found" never reaches the raise. The assignment replaces
   // whatever the driver may have left in the out parameter.
   if (status == kPciBrdErrNotFound)
   {
      out = kNoBridge;
      return;
   }
   check(status, line);
}

// The size-query protocol of the lists: ask for the count, then fetch into a
// vector of that many zero elements. The caller's vector changes only when the
// fetch succeeds; it keeps the count of the query even when fewer come back.
template <class T, class Call>
void fetchList(std::vector<T>& out, Call call, int fetchLine, int queryLine)
{
   // With three bridges, the null-buffer call answers "buffer too small" with count 3, a vector of
   // 3 elements is made, and the second call fills it. Any other answer to the first call means no
   // fetch: a negative one raises with the query's number.
   uint32_t count = 0;
   int32_t status = call(static_cast<T*>(nullptr), &count);
   if (status == kPciBrdErrBufferTooSmall)
   {
      std::vector<T> fetched(count);
      status = call(fetched.data(), &count);
      check(status, fetchLine);
      // Swapping exchanges the storage without copying elements and cannot fail, so a raise before
      // this point leaves the caller's vector whole. The old contents are freed with the local
      // vector.
      out.swap(fetched);
      return;
   }
   check(status, queryLine);
}

}  // namespace

// The session members take their defaults from the class, so the object starts without a session
// whatever the load result in the status is.
cPciBrdWrapper_ex::cPciBrdWrapper_ex(tStatus& status) : _dynLib(status)
{
}

cPciBrdWrapper_ex::cPciBrdWrapper_ex(const char* libraryName, tStatus& status)
   : _dynLib(libraryName, status)
{
}

cPciBrdWrapper_ex::~cPciBrdWrapper_ex()
{
   // The body of a destructor runs before the members are destroyed, so the library is still
   // loaded when the driver is asked to close the session.
   if (_sessionOpen)
      closeOpenSession();
}

void cPciBrdWrapper_ex::closeOpenSession()
{
   _closeStatus = _dynLib.CloseSession(_sessionId);
   _sessionId = kNoSession;
   _sessionOpen = false;
}

void cPciBrdWrapper_ex::OpenSession(uint32_t options)
{
   // The old session goes first because the id member holds one session: opening over it would
   // overwrite the id needed to close it. If the new open then fails, no session is left, not even
   // the earlier one.
   if (_sessionOpen)
      closeOpenSession();
   const int32_t status = _dynLib.OpenSession(options, &_sessionId);
   if (status < 0)
   {
      // No session: whatever id the driver wrote with its failure is not ours
      // to close.
      _sessionId = kNoSession;
      raiseDriverStatus(status, kLineOpenSession);
   }
   // Reached for zero and positive statuses, so a session opened with a warning counts as open and
   // the destructor closes it.
   _sessionOpen = true;
}

void cPciBrdWrapper_ex::CloseSession()
{
   closeOpenSession();
}

bool cPciBrdWrapper_ex::IsSessionOpen() const
{
   return _sessionOpen;
}

void cPciBrdWrapper_ex::FindBridgesByPciIds(uint16_t vendor, uint16_t device,
                                            uint16_t subsystemVendor, uint16_t subsystemDevice,
                                            std::vector<uint32_t>& bridges)
{
   // The lambda may capture by reference because fetchList runs it before returning. Both calls
   // then use the same session and the same ids, and only buffer and count differ.
   fetchList(
      bridges,
      [&](uint32_t* buffer, uint32_t* count) {
         return _dynLib.FindBridgesByPciIds(_sessionId, vendor, device, subsystemVendor,
                                            subsystemDevice, buffer, count);
      },
      kLineFindBridgesByPciIdsFetch, kLineFindBridgesByPciIdsQuery);
}

void cPciBrdWrapper_ex::FindBridgeByAddress(uint8_t bus, uint8_t device, uint8_t function,
                                            uint32_t& bridge)
{
   // The driver writes into the same variable that checkLookup receives. The call finishes before
   // checkLookup's body starts, so kNoBridge is the last value written when nothing is found.
   checkLookup(_dynLib.FindBridgeByAddress(_sessionId, bus, device, function, &bridge), bridge,
               kLineFindBridgeByAddress);
}

void cPciBrdWrapper_ex::FindBridgeBySlotPath(const cSlotPath& path, uint32_t& bridge)
{
   checkLookup(_dynLib.FindBridgeBySlotPath(_sessionId, path, &bridge), bridge,
               kLineFindBridgeBySlotPath);
}

void cPciBrdWrapper_ex::FindParentBridgeForBus(uint8_t bus, uint32_t& bridge)
{
   checkLookup(_dynLib.FindParentBridgeForBus(_sessionId, bus, &bridge), bridge,
               kLineFindParentBridgeForBus);
}

void cPciBrdWrapper_ex::GetBridgeParent(uint32_t bridge, uint32_t& parent)
{
   checkLookup(_dynLib.GetBridgeParent(_sessionId, bridge, &parent), parent,
               kLineGetBridgeParent);
}

void cPciBrdWrapper_ex::GetBridgeChildren(uint32_t bridge, std::vector<uint32_t>& children)
{
   fetchList(
      children,
      [&](uint32_t* buffer, uint32_t* count) {
         return _dynLib.GetBridgeChildren(_sessionId, bridge, buffer, count);
      },
      kLineGetBridgeChildrenFetch, kLineGetBridgeChildrenQuery);
}

void cPciBrdWrapper_ex::GetBusChildren(uint8_t bus, std::vector<uint32_t>& children)
{
   fetchList(
      children,
      [&](uint32_t* buffer, uint32_t* count) {
         return _dynLib.GetBusChildren(_sessionId, bus, buffer, count);
      },
      kLineGetBusChildrenFetch, kLineGetBusChildrenQuery);
}

void cPciBrdWrapper_ex::GetRootBuses(std::vector<uint8_t>& buses)
{
   // The element type follows from the vector: here it is uint8_t because the list holds bus
   // numbers, while the bridge lists hold 32-bit ids.
   fetchList(
      buses,
      [&](uint8_t* buffer, uint32_t* count) {
         return _dynLib.GetRootBuses(_sessionId, buffer, count);
      },
      kLineGetRootBusesFetch, kLineGetRootBusesQuery);
}

void cPciBrdWrapper_ex::GetBridgeAddress(uint32_t bridge, uint8_t* bus, uint8_t* device,
                                         uint8_t* function)
{
   check(_dynLib.GetBridgeAddress(_sessionId, bridge, bus, device, function),
         kLineGetBridgeAddress);
}

void cPciBrdWrapper_ex::GetBridgeSlotPath(uint32_t bridge, cSlotPath& path)
{
   check(_dynLib.GetBridgeSlotPath(_sessionId, bridge, path), kLineGetBridgeSlotPath);
}

void cPciBrdWrapper_ex::GetBridgeIds(uint32_t bridge, uint16_t* vendor, uint16_t* device,
                                     uint16_t* subsystemVendor, uint16_t* subsystemDevice)
{
   check(_dynLib.GetBridgeIds(_sessionId, bridge, vendor, device, subsystemVendor,
                              subsystemDevice),
         kLineGetBridgeIds);
}

void cPciBrdWrapper_ex::SetAttributeU32(uint32_t bridge, uint32_t attribute, uint32_t value)
{
   check(_dynLib.SetAttributeU32(_sessionId, bridge, attribute, value), kLineSetAttributeU32);
}

void cPciBrdWrapper_ex::GetAttributeU32(uint32_t bridge, uint32_t attribute, uint32_t* value)
{
   check(_dynLib.GetAttributeU32(_sessionId, bridge, attribute, value), kLineGetAttributeU32);
}

void cPciBrdWrapper_ex::OpenBridge(uint32_t bridge)
{
   check(_dynLib.OpenBridge(_sessionId, bridge), kLineOpenBridge);
}

int32_t cPciBrdWrapper_ex::CloseBridge(uint32_t bridge)
{
   // Returning the status instead of raising lets cleanup code call this while another exception
   // is on its way, and leaves it to the caller to notice a failed close.
   return _dynLib.CloseBridge(_sessionId, bridge);
}

void cPciBrdWrapper_ex::EepromUpdate(uint32_t bridge, uint16_t a, uint16_t b, uint32_t c,
                                     uint32_t d, uint32_t e, void* data)
{
   check(_dynLib.EepromUpdate(_sessionId, bridge, a, b, c, d, e, data), kLineEepromUpdate);
}

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
