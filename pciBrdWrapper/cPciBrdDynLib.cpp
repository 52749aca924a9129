/*
 * Binds the bridge driver's exported functions to member pointers and forwards calls through them.
 * Both constructors go through load(), the one place that sets the pointers; the forwarders only
 * read them, and a null pointer is their sole sign that a function is unavailable. Construction
 * reports through the caller's status object, while later calls report through their return value
 * alone. No session or bridge is remembered here, so callers pass those numbers each time. The two
 * slot path calls do more than forward: they convert between cSlotPath and the driver's text.
 */
#include "pciBrdWrapper/cPciBrdDynLib.h"

#include <boost/shared_array.hpp>

#include <new>

#include "pxidrivertools/containers/tTextBuffer.h"
#include "zqdynlib/dynload.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

using nZqPxiDriverTools_1_0::cSlotPath;
using nZqPxiDriverTools_1_0::tTextBuffer;

namespace {

// Where a missing entry point is reported (the resolver itself reports every
// name it cannot find, so this is a last line of defence).
constexpr const char* kNotLoadedFile = "cPciBrdDynLib";
// A fixed number handed to setCode as the line, so the reported position does not move when this
// file is edited.
constexpr uint32_t kNotLoadedLine = 202;

}  // namespace

cPciBrdDynLib::cPciBrdDynLib(tStatus& status)
{
   load(kLibraryName, status);
}

cPciBrdDynLib::cPciBrdDynLib(const char* libraryName, tStatus& status)
{
   load(libraryName, status);
}

cPciBrdDynLib::~cPciBrdDynLib()
{
   // The handle is still null when load() returned before loading. After FreeLibrary the function
   // pointers lead nowhere, so no forwarder may be running or called later.
   if (_module)
      FreeLibrary(_module);
   _module = nullptr;
}

void cPciBrdDynLib::load(const char* libraryName, tStatus& status)
{
   // Returning here leaves the handle and all pointers at their null initializers, so the object
   // can still be called and destroyed.
   if (status.isFatal())
      return;
   _module = zqdynlib_load(libraryName, &status);
   if (status.isFatal())
      return;

   // Results are not tested one by one: the same status passes through all the calls and is tested
   // once after the last. The compiler cannot check an exported name against its pointer's type,
   // so the string, the member and its typedef must be changed together.
   zqdynlib_resolve(_module, "ZqPciBrd_OpenSession", _openSession, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_CloseSession", _closeSession, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_FindBridgesByPciIds", _findBridgesByPciIds, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_FindBridgeByAddress", _findBridgeByAddress, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_FindBridgeBySlotPath", _findBridgeBySlotPath, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_FindParentBridgeForBus", _findParentBridgeForBus, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_GetBridgeParent", _getBridgeParent, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_GetBridgeChildren", _getBridgeChildren, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_GetBusChildren", _getBusChildren, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_GetRootBuses", _getRootBuses, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_GetBridgeAddress", _getBridgeAddress, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_GetBridgeSlotPath", _getBridgeSlotPath, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_GetBridgeIds", _getBridgeIds, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_SetAttributeU32", _setAttributeU32, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_GetAttributeU32", _getAttributeU32, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_OpenBridge", _openBridge, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_CloseBridge", _closeBridge, &status);
   zqdynlib_resolve(_module, "ZqPciBrd_EepromUpdate", _eepromUpdate, &status);
   // The module stays loaded on this path, so isLoaded() can be true although the status holds an
   // error; the destructor still unloads it.
   if (status.isFatal())
      return;

   // A newly added entry point belongs in this list as well as in the resolving calls above, or
   // its absence would go unnoticed here.
   const bool complete =
      _openSession && _closeSession && _findBridgesByPciIds && _findBridgeByAddress &&
      _findBridgeBySlotPath && _findParentBridgeForBus && _getBridgeParent &&
      _getBridgeChildren && _getBusChildren && _getRootBuses && _getBridgeAddress &&
      _getBridgeSlotPath && _getBridgeIds && _setAttributeU32 && _getAttributeU32 &&
      _openBridge && _closeBridge && _eepromUpdate;
   if (!complete)
   {
      tStatusRecord record;
      setCode(&record, kPciBrdErrNotLoaded, "zqkvxpxi", kNotLoadedFile, kNotLoadedLine);
      mergeRecordIntoStatus(&record, &status);
   }
}

int32_t cPciBrdDynLib::OpenSession(uint32_t options, uint32_t* session)
{
   return _openSession ? _openSession(options, session) : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::CloseSession(uint32_t session)
{
   // Zero instead of an error lets cleanup code run without first asking whether the library was
   // loaded.
   return _closeSession ? _closeSession(session) : 0;
}

int32_t cPciBrdDynLib::FindBridgesByPciIds(uint32_t session, uint16_t vendor, uint16_t device,
                                           uint16_t subsystemVendor, uint16_t subsystemDevice,
                                           uint32_t* buffer, uint32_t* count)
{
   return _findBridgesByPciIds ? _findBridgesByPciIds(session, vendor, device, subsystemVendor,
                                                      subsystemDevice, buffer, count)
                               : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::FindBridgeByAddress(uint32_t session, uint8_t bus, uint8_t device,
                                           uint8_t function, uint32_t* bridge)
{
   return _findBridgeByAddress ? _findBridgeByAddress(session, bus, device, function, bridge)
                               : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::FindBridgeBySlotPath(uint32_t session, const cSlotPath& path,
                                            uint32_t* bridge)
{
   // Tested before the conversion, so a missing entry point is reported even when the path is also
   // unusable.
   if (!_findBridgeBySlotPath)
      return kPciBrdErrNotLoaded;
   // Conversion gets its own record because this method can only return a code. A result that is
   // not fatal is dropped and the driver's status is returned instead.
   tStatusRecord conversion;
   tTextBuffer text;
   path.toText(text, conversion);
   if (conversion.isFatal())
      return conversion.code;
   // The text is a local object, so the pointer is valid only during this call.
   return _findBridgeBySlotPath(session, text.c_str(), bridge);
}

int32_t cPciBrdDynLib::FindParentBridgeForBus(uint32_t session, uint8_t bus, uint32_t* bridge)
{
   return _findParentBridgeForBus ? _findParentBridgeForBus(session, bus, bridge)
                                  : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::GetBridgeParent(uint32_t session, uint32_t bridge, uint32_t* parent)
{
   return _getBridgeParent ? _getBridgeParent(session, bridge, parent) : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::GetBridgeChildren(uint32_t session, uint32_t bridge, uint32_t* buffer,
                                         uint32_t* count)
{
   return _getBridgeChildren ? _getBridgeChildren(session, bridge, buffer, count)
                             : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::GetBusChildren(uint32_t session, uint8_t bus, uint32_t* buffer,
                                      uint32_t* count)
{
   return _getBusChildren ? _getBusChildren(session, bus, buffer, count) : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::GetRootBuses(uint32_t session, uint8_t* buffer, uint32_t* count)
{
   return _getRootBuses ? _getRootBuses(session, buffer, count) : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::GetBridgeAddress(uint32_t session, uint32_t bridge, uint8_t* bus,
                                        uint8_t* device, uint8_t* function)
{
   return _getBridgeAddress ? _getBridgeAddress(session, bridge, bus, device, function)
                            : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::GetBridgeSlotPath(uint32_t session, uint32_t bridge, cSlotPath& path)
{
   if (!_getBridgeSlotPath)
      return kPciBrdErrNotLoaded;
   uint32_t size = 0;
   int32_t status = _getBridgeSlotPath(session, bridge, nullptr, &size);
   // The null buffer makes this first call a size query, for which "buffer too small" is the
   // expected answer. Any other code, success or failure, ends the method here.
   if (status != kPciBrdErrBufferTooSmall)
      return status;

   // One byte more than the driver asked for, kept zero: the text is terminated
   // even when the driver fills the whole buffer without one.
   const size_t capacity = static_cast<size_t>(size) + 1;
   // The parentheses zero the array, and nothrow turns a failed allocation into the null tested
   // next. For a reported size of 9 the capacity is 10, and index 9 is the spare byte.
   boost::shared_array<char> buffer(new (std::nothrow) char[capacity]());
   if (!buffer)
      return zqapalerr_memoryFull;
   // The driver is told the size from the query, not the capacity, so the spare byte lies outside
   // the room it is offered. Only negative codes stop here; a positive one goes on to parsing.
   status = _getBridgeSlotPath(session, bridge, buffer.get(), &size);
   if (status < 0)
      return status;
   // Indexed by capacity because the second call receives a pointer to size and may have changed
   // it.
   buffer[capacity - 1] = '\0';

   tStatusRecord parse;
   path.fromText(buffer.get(), parse);
   // The parser's code replaces the driver's, so a positive status from the second call does not
   // reach the caller.
   return parse.code;
}

int32_t cPciBrdDynLib::GetBridgeIds(uint32_t session, uint32_t bridge, uint16_t* vendor,
                                    uint16_t* device, uint16_t* subsystemVendor,
                                    uint16_t* subsystemDevice)
{
   // The four output pointers share one type, so swapping two of them would still compile; keep
   // the typedef's order.
   return _getBridgeIds
             ? _getBridgeIds(session, bridge, vendor, device, subsystemVendor, subsystemDevice)
             : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::SetAttributeU32(uint32_t session, uint32_t bridge, uint32_t attribute,
                                       uint32_t value)
{
   return _setAttributeU32 ? _setAttributeU32(session, bridge, attribute, value)
                           : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::GetAttributeU32(uint32_t session, uint32_t bridge, uint32_t attribute,
                                       uint32_t* value)
{
   return _getAttributeU32 ? _getAttributeU32(session, bridge, attribute, value)
                           : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::OpenBridge(uint32_t session, uint32_t bridge)
{
   return _openBridge ? _openBridge(session, bridge) : kPciBrdErrNotLoaded;
}

int32_t cPciBrdDynLib::CloseBridge(uint32_t session, uint32_t bridge)
{
   // As with CloseSession, an unresolved entry point counts as success, since no bridge can have
   // been closed or left open through it.
   return _closeBridge ? _closeBridge(session, bridge) : 0;
}

int32_t cPciBrdDynLib::EepromUpdate(uint32_t session, uint32_t bridge, uint16_t a, uint16_t b,
                                    uint32_t c, uint32_t d, uint32_t e, void* data)
{
   // Neighbouring arguments share types here too, so their order must match the typedef. The data
   // pointer is handed on as it is, without a check for null.
   return _eepromUpdate ? _eepromUpdate(session, bridge, a, b, c, d, e, data)
                        : kPciBrdErrNotLoaded;
}

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
