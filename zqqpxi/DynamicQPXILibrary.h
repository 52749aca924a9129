// The query library "zqqpxi.dll" loaded at run time: its 17 entry points resolved
// once after loading and called with the arguments unchanged.
#pragma once
#include <windows.h>

#include "zqqpxi/QPXILibrary.h"

namespace zqqpxi {

class DynamicQPXILibrary : public QPXILibrary
{
public:
   static constexpr unsigned kEntryPointCount = 17;
   static constexpr const char* kLibraryName = "zqqpxi.dll";

   // Loads the library and resolves its entry points in table order. Failures
   // (-52005 from the loader) stay in `status` for the creator to raise: a failed
   // load leaves every entry point unresolved, a missing name leaves it and every
   // later one unresolved. Nothing is done when `status` already holds an error.
   explicit DynamicQPXILibrary(tStatus& status);
   // Unloads the library when it was loaded. Every item made through this object
   // must be gone by then.
   ~DynamicQPXILibrary() override;
   DynamicQPXILibrary(const DynamicQPXILibrary&) = delete;
   DynamicQPXILibrary& operator=(const DynamicQPXILibrary&) = delete;

   bool isLoaded() const { return _module != nullptr; }
   // The entry point of table position `index` (0 to 16) is resolved.
   bool isResolved(unsigned index) const;
   // The exported name of table position `index`, or null.
   static const char* entryPointName(unsigned index);

   ItemHandle openPXISession(uint32_t options, tStatus* status) override;
   ItemHandle openChassisByNumber(ItemHandle session, uint32_t number, tStatus* status) override;
   ItemHandle openSlotByNumber(ItemHandle chassis, uint32_t number, tStatus* status) override;
   ItemHandle openDeviceByAddr(ItemHandle session, const DeviceAddress* address, tStatus* status) override;
   ItemHandle openContainingItem(ItemHandle item, uint32_t kind, tStatus* status) override;
   uint32_t getU32Attribute(ItemHandle item, uint32_t id, tStatus* status) override;
   const char* getStringAttribute(ItemHandle item, uint32_t id, tStatus* status) override;
   ContainerHandle getItemContainer(ItemHandle item, uint32_t kind, tStatus* status) override;
   ContainerHandle duplicateItemContainer(ContainerHandle container, tStatus* status) override;
   ItemIterator ItemIterator_begin(ContainerHandle container, tStatus* status) override;
   ItemHandle ItemIterator_nextItem(ContainerHandle container, ItemIterator* iterator, tStatus* status) override;
   ItemIterator ItemIterator_end(ContainerHandle container, tStatus* status) override;
   void destroyItemContainer(ContainerHandle container) override;
   ItemHandle duplicate(ItemHandle item, tStatus* status) override;
   void close(ItemHandle item) override;
   uint32_t waitForSessionInvalidation(ItemHandle session, uint32_t value, tStatus* status) override;
   void cancelWaitForInvalidation(ItemHandle session) override;

private:
   typedef ItemHandle (*tOpenPXISession)(uint32_t, tStatus*);
   typedef ItemHandle (*tOpenByNumber)(ItemHandle, uint32_t, tStatus*);
   typedef ItemHandle (*tOpenDeviceByAddr)(ItemHandle, const DeviceAddress*, tStatus*);
   typedef uint32_t (*tGetU32Attribute)(ItemHandle, uint32_t, tStatus*);
   typedef const char* (*tGetStringAttribute)(ItemHandle, uint32_t, tStatus*);
   typedef ContainerHandle (*tGetItemContainer)(ItemHandle, uint32_t, tStatus*);
   typedef uint64_t (*tOfHandle)(uint64_t, tStatus*);
   typedef ItemHandle (*tNextItem)(ContainerHandle, ItemIterator*, tStatus*);
   typedef void (*tRelease)(uint64_t);
   typedef uint32_t (*tWait)(ItemHandle, uint32_t, tStatus*);

   HMODULE _module;
   tOpenPXISession _openPXISession;
   tOpenByNumber _openChassisByNumber;
   tOpenByNumber _openSlotByNumber;
   tOpenDeviceByAddr _openDeviceByAddr;
   tOpenByNumber _openContainingItem;
   tGetU32Attribute _getU32Attribute;
   tGetStringAttribute _getStringAttribute;
   tGetItemContainer _getItemContainer;
   tOfHandle _duplicateItemContainer;
   tOfHandle _ItemIterator_begin;
   tNextItem _ItemIterator_nextItem;
   tOfHandle _ItemIterator_end;
   tRelease _destroyItemContainer;
   tOfHandle _duplicate;
   tRelease _close;
   tWait _waitForSessionInvalidation;
   tRelease _cancelWaitForInvalidation;
};

}  // namespace zqqpxi
