/*
 * Turns a run-time loaded finder library into a filtered list of item handles plus thin,
 * status-recording calls. Opening runs in a fixed order: release what is held, load the library,
 * resolve the entry points, open the list, then keep the items of the wanted kind. Later calls go
 * through one shared helper that skips work on a failed status and reports a null entry point
 * instead of calling it. The list handle and the entry points depend on the loaded library, so the
 * list is closed before the unload and the pointers are cleared after it.
 */
#include "finderwrapper/cFinderWrapper.h"

#include <new>

#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

namespace {

// The forwarders' shape: nothing when the status already holds an error;
// `missingCode` when the entry point's group is off or the entry point is not
// resolved; otherwise the entry point's status. Recorded at the forwarder's line.
template <class Entry, class... Args>
void forward(uint32_t line, tStatusRecord& status, int32_t missingCode, bool available,
             Entry entry, Args... args)
{
   // The arguments stay untouched here, so a caller's output variable keeps its earlier value.
   if (status.isFatal())
      return;
   const int32_t code = available && entry ? entry(args...) : missingCode;
   setCode(&status, code, "zqkvxpxi", __FILE__, line);
}

// A macro because __LINE__ must expand in the calling method; inside the template it would name
// the same line for every forwarder. At least one argument must follow the entry point, or a
// dangling comma is left in the call.
#define ZQ_FORWARD(status, missingCode, available, entry, ...)                                 \
   forward(static_cast<uint32_t>(__LINE__), (status), (missingCode), (available), (entry), \
           __VA_ARGS__)

// F is deduced from the member passed in, so that member's declared type alone fixes the signature
// the symbol is called with.
template <class F>
void resolve(const nZQAPAL000::tLibraryHandle& library, const char* name, F& entry,
             tStatusRecord& status)
{
   entry = library.getSymbolAs<F>(name, status);
}

}  // namespace

cFinderWrapper::cFinderWrapper(uint32_t kind, tStatusRecord& status)
   : cFinderWrapper(kLibraryName, kind, status)
{
}

// A failed open still leaves a constructed object, so the destructor releases whatever was
// acquired up to the failure.
cFinderWrapper::cFinderWrapper(const char* libraryName, uint32_t kind, tStatusRecord& status)
{
   open(libraryName, kind, status);
}

cFinderWrapper::~cFinderWrapper()
{
   closeList();
   _library.close();
}

void cFinderWrapper::open(const char* libraryName, uint32_t kind, tStatusRecord& status)
{
   // Returning before close() means a status that already failed leaves the current list, library
   // and items as they were.
   if (status.isFatal())
      return;
   // A second open must not leak the first list or library reference.
   close();
   // close() keeps the item handles, and openList appends, so old items would mix with the new
   // ones without this.
   _items.clear();

   // No check is needed between the steps: the next two return at once when the status is fatal.
   _library.open(libraryName, status);
   resolveEntryPoints(status);
   openList(kind, status);
}

void cFinderWrapper::resolveEntryPoints(tStatusRecord& status)
{
   if (status.isFatal())
      return;

   // The list group: every one is required.
   resolve(_library, "nZQPXIFINDER100_openList", _openList, status);
   resolve(_library, "nZQPXIFINDER100_closeList", _closeList, status);
   resolve(_library, "nZQPXIFINDER100_getNthItem", _getNthItem, status);
   resolve(_library, "nZQPXIFINDER100_getU32Attribute", _getU32Attribute, status);
   resolve(_library, "nZQPXIFINDER100_getStringAttribute", _getStringAttribute, status);

   // Optional entry points: a missing one leaves its pointer null.
   tStatusRecord optional;
   // The separate record keeps a missing symbol out of the caller's status; the null pointer is
   // reported when the operation is called.
   resolve(_library, "nZQPXIFINDER100_getControllerIDSELMap", _getControllerIDSELMap, optional);

   _deviceApiAvailable = true;
   _connectionStatsAvailable = true;
   // The six device entry points share this record, so one missing symbol switches off all six,
   // including those that were found.
   tStatusRecord device;
   resolve(_library, "nZQTORVAFINDER100_openDevice", _openDevice, device);
   resolve(_library, "nZQTORVAFINDER100_closeDevice", _closeDevice, device);
   resolve(_library, "nZQTORVAFINDER100_getDoubleAttribute", _getDoubleAttribute, device);
   resolve(_library, "nZQTORVAFINDER100_setU32Attribute", _setU32Attribute, device);
   resolve(_library, "nZQTORVAFINDER100_setStringAttribute", _setStringAttribute, device);
   resolve(_library, "nZQTORVAFINDER100_setDoubleAttribute", _setDoubleAttribute, device);
   if (device.isFatal())
   {
      _deviceApiAvailable = false;
      // Starts clean so that a missing device entry point does not count against the connection
      // statistics, which can stay available on their own.
      device = tStatusRecord();
   }
   resolve(_library, "nZQTORVAFINDER100_getConnectionStats", _getConnectionStats, device);
   if (device.isFatal())
      _connectionStatsAvailable = false;
}

void cFinderWrapper::openList(uint32_t kind, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   if (!_openList || !_getNthItem || !_getU32Attribute)
   {
      ZQ_SET_CODE(&status, zqapalerr_notLoaded);
      return;
   }

   uint32_t count = 0;
   ZQ_SET_CODE(&status, _openList(&count, &_list));
   // The count is the list's only when the list opened: one written with a
   // failure is no count of anything.
   if (status.isFatal())
      return;
   // Counts the items of every kind: for kinds 1, 0xF000, 1 and a wanted kind of 1, _count is 3
   // while _items holds items 0 and 2.
   _count = count;

   for (uint32_t n = 0; n < count; ++n)
   {
      // A failure while one item is inspected only drops that item.
      const tFinderListing listed = inspect(n);
      // The kind alone is not enough: an item that could not be read keeps kind 0 and would match
      // a request for kind 0.
      if (!listed.hasKind() || listed.kind != kind)
         continue;
      try
      {
         _items.push_back(listed.item);
      }
      catch (const std::bad_alloc&)
      {
         // Items kept so far remain, and the list stays open until closeList runs.
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         return;
      }
      // warnings of a kept item are the caller's to see
      tStatusRecord itemStatus;
      // hasKind() has ruled out negative codes, so only success or warnings are merged.
      ZQ_SET_CODE(&itemStatus, listed.itemStatus);
      ZQ_SET_CODE(&itemStatus, listed.kindStatus);
      mergeRecord(&status, &itemStatus);
   }
}

tFinderListing cFinderWrapper::inspect(uint32_t n) const
{
   tFinderListing listed;
   listed.number = n;
   listed.itemStatus = _getNthItem(_list, n, &listed.item);
   if (listed.itemStatus < 0 || listed.item == 0)
      return listed;
   listed.kindStatus = _getU32Attribute(listed.item, 0, &listed.kind);
   return listed;
}

void cFinderWrapper::closeList()
{
   // The zero handle makes a repeated call harmless: after close(), the destructor does not close
   // the list again.
   if (_list != 0 && _closeList)
      _closeList(_list);
   _list = 0;
   _count = 0;
}

void cFinderWrapper::forgetEntryPoints()
{
   // Null pointers make later forwarded calls record their missing code rather than jump into an
   // unloaded library.
   _openList = nullptr;
   _closeList = nullptr;
   _getNthItem = nullptr;
   _getU32Attribute = nullptr;
   _getStringAttribute = nullptr;
   _getControllerIDSELMap = nullptr;
   _openDevice = nullptr;
   _closeDevice = nullptr;
   _getDoubleAttribute = nullptr;
   _setU32Attribute = nullptr;
   _setStringAttribute = nullptr;
   _setDoubleAttribute = nullptr;
   _getConnectionStats = nullptr;
   _deviceApiAvailable = false;
   _connectionStatsAvailable = false;
}

void cFinderWrapper::close()
{
   closeList();
   _library.close();
   forgetEntryPoints();
}

void cFinderWrapper::getItems(std::vector<tFinderItem>& out, tStatusRecord& status) const
{
   if (status.isFatal())
      return;
   try
   {
      out = _items;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

void cFinderWrapper::reopen(uint32_t kind, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // Null after close(), so a closed wrapper needs open(), which loads the library again.
   if (!_closeList)
   {
      ZQ_SET_CODE(&status, zqapalerr_notLoaded);
      return;
   }
   // Must come before openList, which overwrites _list and would lose the old handle. If the new
   // list fails to open, the wrapper is left with no items but its library still loaded.
   closeList();
   _items.clear();
   openList(kind, status);
}

void cFinderWrapper::getU32Attribute(tFinderItem item, uint32_t attribute, uint32_t* value,
                                     tStatusRecord& status) const
{
   // The list group has no switch, hence the constant true; only a null pointer yields the missing
   // code.
   ZQ_FORWARD(status, zqapalerr_notLoaded, true, _getU32Attribute, item, attribute, value);
}

void cFinderWrapper::getStringAttribute(tFinderItem item, uint32_t attribute, const char** text,
                                        tStatusRecord& status) const
{
   ZQ_FORWARD(status, zqapalerr_notLoaded, true, _getStringAttribute, item, attribute, text);
}

void cFinderWrapper::getControllerIDSELMap(void* a, void* b, tStatusRecord& status) const
{
   ZQ_FORWARD(status, zqapalerr_groupDisabled, true, _getControllerIDSELMap, a, b);
}

void cFinderWrapper::openDevice(void* deviceOut, tStatusRecord& status)
{
   ZQ_FORWARD(status, zqapalerr_groupDisabled, _deviceApiAvailable, _openDevice, deviceOut);
}

void cFinderWrapper::closeDevice(tFinderDevice device)
{
   // There is no status to report into, so with the group off the call does nothing, and the
   // finder's own result is dropped.
   if (_deviceApiAvailable && _closeDevice)
      _closeDevice(device);
}

void cFinderWrapper::getDoubleAttribute(tFinderDevice device, uint32_t attribute, double* value,
                                        tStatusRecord& status) const
{
   ZQ_FORWARD(status, zqapalerr_groupDisabled, _deviceApiAvailable, _getDoubleAttribute,
              device, attribute, value);
}

void cFinderWrapper::setU32Attribute(tFinderDevice device, uint32_t attribute, uint32_t value,
                                     tStatusRecord& status)
{
   ZQ_FORWARD(status, zqapalerr_groupDisabled, _deviceApiAvailable, _setU32Attribute,
              device, attribute, value);
}

void cFinderWrapper::setStringAttribute(tFinderDevice device, uint32_t attribute,
                                        const std::string& text, tStatusRecord& status)
{
   // The finder gets a null-terminated pointer, so text after an embedded zero byte is not seen.
   ZQ_FORWARD(status, zqapalerr_groupDisabled, _deviceApiAvailable, _setStringAttribute,
              device, attribute, text.c_str());
}

void cFinderWrapper::setDoubleAttribute(tFinderDevice device, uint32_t attribute, double value,
                                        tStatusRecord& status)
{
   ZQ_FORWARD(status, zqapalerr_groupDisabled, _deviceApiAvailable, _setDoubleAttribute,
              device, attribute, value);
}

void cFinderWrapper::getConnectionStats(tFinderDevice device, void* a, void* b,
                                        tStatusRecord& status) const
{
   // Tests its own flag, not the device group's, matching how the entry points were resolved.
   ZQ_FORWARD(status, zqapalerr_groupDisabled, _connectionStatsAvailable, _getConnectionStats,
              device, a, b);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
