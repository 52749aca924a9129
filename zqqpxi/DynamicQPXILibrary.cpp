/*
 * Puts a library loaded at run time behind the QPXILibrary interface. The constructor loads the
 * module and fills one function pointer per exported name, and each interface method then forwards
 * through its own pointer. Table position ties the parts together: the name array, the resolve
 * sequence, the switch in isResolved and the index given to ZQQPXI_CALL share one numbering, so a
 * new entry point has to be entered in all of them. Operations with a status argument report a
 * missing pointer there; the three without one do nothing.
 */
#include "zqqpxi/DynamicQPXILibrary.h"

#include "zqdynlib/dynload.h"

namespace zqqpxi {

namespace {

// The position of a name is its index everywhere else. Moving a row without moving its resolve
// call would bind a pointer to another function's export.
const char* const kEntryPointNames[DynamicQPXILibrary::kEntryPointCount] = {
   "zqqpxi_openPXISession",
   "zqqpxi_openChassisByNumber",
   "zqqpxi_openSlotByNumber",
   "zqqpxi_openDeviceByAddr",
   "zqqpxi_openContainingItem",
   "zqqpxi_getU32Attribute",
   "zqqpxi_getStringAttribute",
   "zqqpxi_getItemContainer",
   "zqqpxi_duplicateItemContainer",
   "zqqpxi_ItemIterator_begin",
   "zqqpxi_ItemIterator_nextItem",
   "zqqpxi_ItemIterator_end",
   "zqqpxi_destroyItemContainer",
   "zqqpxi_duplicate",
   "zqqpxi_close",
   "zqqpxi_waitForSessionInvalidation",
   "zqqpxi_cancelWaitForInvalidation",
};

}  // namespace

// The entry point's result, or -52003 in the status and a zero result when it is
// not resolved (the creator did not raise the load failure).
#define ZQQPXI_CALL(member, index, ...)                                                 \
   do                                                                                   \
   {                                                                                    \
      if (!(member))                                                                    \
      {                                                                                 \
         zqdynlib_reportUnresolved(status, kEntryPointNames[index], __FILE__, __LINE__); \
         return {};                                                                     \
      }                                                                                 \
      return (member)(__VA_ARGS__);                                                     \
   } while (false)

// Every pointer starts as null because the body can return early, and both isResolved and the
// forwarding methods take null to mean not resolved.
DynamicQPXILibrary::DynamicQPXILibrary(tStatus& status)
   : _module(nullptr),
     _openPXISession(nullptr),
     _openChassisByNumber(nullptr),
     _openSlotByNumber(nullptr),
     _openDeviceByAddr(nullptr),
     _openContainingItem(nullptr),
     _getU32Attribute(nullptr),
     _getStringAttribute(nullptr),
     _getItemContainer(nullptr),
     _duplicateItemContainer(nullptr),
     _ItemIterator_begin(nullptr),
     _ItemIterator_nextItem(nullptr),
     _ItemIterator_end(nullptr),
     _destroyItemContainer(nullptr),
     _duplicate(nullptr),
     _close(nullptr),
     _waitForSessionInvalidation(nullptr),
     _cancelWaitForInvalidation(nullptr)
{
   if (status.code < 0)
      return;
   _module = zqdynlib_load(kLibraryName, &status);
   // A module that arrives together with a negative code is still held in _module, so the
   // destructor frees it.
   if (status.code < 0 || !_module)
      return;

   // In table order; after the first missing name the resolver does nothing, so
   // the later entry points stay null and the first failure is described.
   const char* const* name = kEntryPointNames;
   // The name pointer advances by one per call, so these lines must follow the table exactly. If
   // the fifth name is missing, positions 0 to 3 are set and 4 to 16 stay null, while isLoaded
   // still returns true.
   zqdynlib_resolve(_module, *name++, _openPXISession, &status);
   zqdynlib_resolve(_module, *name++, _openChassisByNumber, &status);
   zqdynlib_resolve(_module, *name++, _openSlotByNumber, &status);
   zqdynlib_resolve(_module, *name++, _openDeviceByAddr, &status);
   zqdynlib_resolve(_module, *name++, _openContainingItem, &status);
   zqdynlib_resolve(_module, *name++, _getU32Attribute, &status);
   zqdynlib_resolve(_module, *name++, _getStringAttribute, &status);
   zqdynlib_resolve(_module, *name++, _getItemContainer, &status);
   zqdynlib_resolve(_module, *name++, _duplicateItemContainer, &status);
   zqdynlib_resolve(_module, *name++, _ItemIterator_begin, &status);
   zqdynlib_resolve(_module, *name++, _ItemIterator_nextItem, &status);
   zqdynlib_resolve(_module, *name++, _ItemIterator_end, &status);
   zqdynlib_resolve(_module, *name++, _destroyItemContainer, &status);
   zqdynlib_resolve(_module, *name++, _duplicate, &status);
   zqdynlib_resolve(_module, *name++, _close, &status);
   zqdynlib_resolve(_module, *name++, _waitForSessionInvalidation, &status);
   zqdynlib_resolve(_module, *name++, _cancelWaitForInvalidation, &status);
}

DynamicQPXILibrary::~DynamicQPXILibrary()
{
   // The constructor reports failure through its status and returns normally, so this also runs
   // for an object whose names were only partly resolved.
   if (_module)
      FreeLibrary(_module);
}

const char* DynamicQPXILibrary::entryPointName(unsigned index)
{
   // The index is unsigned, so one comparison covers the range: 16 gives the last name, 17 gives
   // null.
   return index < kEntryPointCount ? kEntryPointNames[index] : nullptr;
}

bool DynamicQPXILibrary::isResolved(unsigned index) const
{
   // The members have different function pointer types and cannot be indexed like the name table,
   // so each position is spelled out.
   switch (index)
   {
   case 0: return _openPXISession != nullptr;
   case 1: return _openChassisByNumber != nullptr;
   case 2: return _openSlotByNumber != nullptr;
   case 3: return _openDeviceByAddr != nullptr;
   case 4: return _openContainingItem != nullptr;
   case 5: return _getU32Attribute != nullptr;
   case 6: return _getStringAttribute != nullptr;
   case 7: return _getItemContainer != nullptr;
   case 8: return _duplicateItemContainer != nullptr;
   case 9: return _ItemIterator_begin != nullptr;
   case 10: return _ItemIterator_nextItem != nullptr;
   case 11: return _ItemIterator_end != nullptr;
   case 12: return _destroyItemContainer != nullptr;
   case 13: return _duplicate != nullptr;
   case 14: return _close != nullptr;
   case 15: return _waitForSessionInvalidation != nullptr;
   case 16: return _cancelWaitForInvalidation != nullptr;
   default: return false;
   }
}

ItemHandle DynamicQPXILibrary::openPXISession(uint32_t options, tStatus* status)
{
   // The macro returns on both paths, so nothing may follow it. It also refers to the parameter by
   // the name status, which every method using it must keep.
   ZQQPXI_CALL(_openPXISession, 0, options, status);
}

ItemHandle DynamicQPXILibrary::openChassisByNumber(ItemHandle session, uint32_t number, tStatus* status)
{
   ZQQPXI_CALL(_openChassisByNumber, 1, session, number, status);
}

ItemHandle DynamicQPXILibrary::openSlotByNumber(ItemHandle chassis, uint32_t number, tStatus* status)
{
   ZQQPXI_CALL(_openSlotByNumber, 2, chassis, number, status);
}

ItemHandle DynamicQPXILibrary::openDeviceByAddr(ItemHandle session, const DeviceAddress* address, tStatus* status)
{
   ZQQPXI_CALL(_openDeviceByAddr, 3, session, address, status);
}

ItemHandle DynamicQPXILibrary::openContainingItem(ItemHandle item, uint32_t kind, tStatus* status)
{
   // The kind travels in the same position as a number does in the open-by-number calls, which is
   // why the two share a pointer type.
   ZQQPXI_CALL(_openContainingItem, 4, item, kind, status);
}

uint32_t DynamicQPXILibrary::getU32Attribute(ItemHandle item, uint32_t id, tStatus* status)
{
   // When unresolved the result is 0, which could also be a real attribute value; only the status
   // tells them apart.
   ZQQPXI_CALL(_getU32Attribute, 5, item, id, status);
}

const char* DynamicQPXILibrary::getStringAttribute(ItemHandle item, uint32_t id, tStatus* status)
{
   // The zero result is a null pointer here. Item::getStringAttribute checks the status before it
   // returns the text.
   ZQQPXI_CALL(_getStringAttribute, 6, item, id, status);
}

ContainerHandle DynamicQPXILibrary::getItemContainer(ItemHandle item, uint32_t kind, tStatus* status)
{
   ZQQPXI_CALL(_getItemContainer, 7, item, kind, status);
}

ContainerHandle DynamicQPXILibrary::duplicateItemContainer(ContainerHandle container, tStatus* status)
{
   ZQQPXI_CALL(_duplicateItemContainer, 8, container, status);
}

ItemIterator DynamicQPXILibrary::ItemIterator_begin(ContainerHandle container, tStatus* status)
{
   // Unresolved begin and end would both give 0 and look like an empty container, so
   // ItemContainer::toVector checks the status after each call.
   ZQQPXI_CALL(_ItemIterator_begin, 9, container, status);
}

ItemHandle DynamicQPXILibrary::ItemIterator_nextItem(ContainerHandle container, ItemIterator* iterator,
                                                     tStatus* status)
{
   // When this is unresolved the iterator does not advance; the status check at the end of each
   // round in toVector is what ends the loop.
   ZQQPXI_CALL(_ItemIterator_nextItem, 10, container, iterator, status);
}

ItemIterator DynamicQPXILibrary::ItemIterator_end(ContainerHandle container, tStatus* status)
{
   ZQQPXI_CALL(_ItemIterator_end, 11, container, status);
}

void DynamicQPXILibrary::destroyItemContainer(ContainerHandle container)
{
   // There is no status to report to, so an unresolved entry point makes this a silent no-op.
   if (_destroyItemContainer)
      _destroyItemContainer(container);
}

ItemHandle DynamicQPXILibrary::duplicate(ItemHandle item, tStatus* status)
{
   // Index 13 follows 11 because destroyItemContainer holds position 12 without using the macro.
   ZQQPXI_CALL(_duplicate, 13, item, status);
}

void DynamicQPXILibrary::close(ItemHandle item)
{
   // Called from Item's destructor, also with handle 0, which is passed on unchanged.
   if (_close)
      _close(item);
}

uint32_t DynamicQPXILibrary::waitForSessionInvalidation(ItemHandle session, uint32_t value, tStatus* status)
{
   // Index 15, since close occupies position 14.
   ZQQPXI_CALL(_waitForSessionInvalidation, 15, session, value, status);
}

void DynamicQPXILibrary::cancelWaitForInvalidation(ItemHandle session)
{
   if (_cancelWaitForInvalidation)
      _cancelWaitForInvalidation(session);
}

}  // namespace zqqpxi
