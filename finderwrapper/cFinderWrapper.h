// The device finder library "zqkvxf.dll", loaded at run time: its list of items
// of one kind, the items' attributes and the finder's device operations.
//
// The list entry points (openList to getStringAttribute) are required: a missing
// one fails the wrapper with -52005. The device entry points only switch their
// group off when one is missing (-52002 when such an operation is called).
// Failures are recorded into the caller's status record with component
// "zqkvxpxi"; a wrapper never raises.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "finderwrapper/iFinderWrapper.h"
#include "zqapal/quarks/library/tLibraryHandle.h"

namespace nZqTools {
class tToolAccess;
}

namespace nZqKvxManagerPxiPlugin_15_0 {

// One item of the open list as the finder hands it out, whatever its kind.
struct tFinderListing
{
   uint32_t number = 0;     // its number in the list, from 0
   tFinderItem item = 0;    // 0 when the finder handed out none
   int32_t itemStatus = 0;  // what getNthItem reported
   int32_t kindStatus = 0;  // what the read of its kind (u32 attribute 0) reported
   uint32_t kind = 0;       // its kind, when the item was handed out and its kind read
   bool hasKind() const { return item != 0 && itemStatus >= 0 && kindStatus >= 0; }
};

class cFinderWrapper : public iFinderWrapper
{
public:
   static constexpr const char* kLibraryName = "zqkvxf.dll";

   // Loads "zqkvxf.dll", resolves the entry points and opens the list of the
   // items of `kind`, as open does. A failure stays in `status` for the creator
   // to raise.
   cFinderWrapper(uint32_t kind, tStatusRecord& status);
   // The same with a library name or path of the caller's choosing.
   cFinderWrapper(const char* libraryName, uint32_t kind, tStatusRecord& status);
   // Closes the list and unloads the library.
   ~cFinderWrapper() override;
   cFinderWrapper(const cFinderWrapper&) = delete;
   cFinderWrapper& operator=(const cFinderWrapper&) = delete;

   // A wrapper that already holds a list and a library releases both first and
   // forgets its items.
   void open(const char* libraryName, uint32_t kind, tStatusRecord& status) override;
   // Also forgets the entry points: the library they belong to is gone.
   void close() override;
   void getItems(std::vector<tFinderItem>& out, tStatusRecord& status) const override;
   void reopen(uint32_t kind, tStatusRecord& status) override;

   void getU32Attribute(tFinderItem item, uint32_t attribute, uint32_t* value,
                        tStatusRecord& status) const override;
   void getStringAttribute(tFinderItem item, uint32_t attribute, const char** text,
                           tStatusRecord& status) const override;

   void getControllerIDSELMap(void* a, void* b, tStatusRecord& status) const override;
   void openDevice(void* deviceOut, tStatusRecord& status) override;
   void closeDevice(tFinderDevice device) override;
   void getDoubleAttribute(tFinderDevice device, uint32_t attribute, double* value,
                           tStatusRecord& status) const override;
   void setU32Attribute(tFinderDevice device, uint32_t attribute, uint32_t value,
                        tStatusRecord& status) override;
   void setStringAttribute(tFinderDevice device, uint32_t attribute, const std::string& text,
                           tStatusRecord& status) override;
   void setDoubleAttribute(tFinderDevice device, uint32_t attribute, double value,
                           tStatusRecord& status) override;
   void getConnectionStats(tFinderDevice device, void* a, void* b,
                           tStatusRecord& status) const override;

   bool isDeviceApiAvailable() const { return _deviceApiAvailable; }
   bool isConnectionStatsAvailable() const { return _connectionStatsAvailable; }
   bool isLibraryLoaded() const { return _library.isLoaded(); }
   tFinderList getList() const { return _list; }
   size_t getItemCount() const { return _items.size(); }

   // The entry points, with the arguments the wrapper passes.
   typedef int32_t (*tOpenList)(uint32_t* count, tFinderList* list);
   typedef int32_t (*tCloseList)(tFinderList list);
   typedef int32_t (*tGetNthItem)(tFinderList list, uint32_t n, tFinderItem* item);
   typedef int32_t (*tGetU32Attribute)(tFinderItem item, uint32_t attribute, uint32_t* value);
   typedef int32_t (*tGetStringAttribute)(tFinderItem item, uint32_t attribute, const char** text);
   typedef int32_t (*tGetControllerIDSELMap)(void* a, void* b);
   typedef int32_t (*tOpenDevice)(void* deviceOut);
   typedef int32_t (*tCloseDevice)(tFinderDevice device);
   typedef int32_t (*tGetDoubleAttribute)(tFinderDevice device, uint32_t attribute, double* value);
   typedef int32_t (*tSetU32Attribute)(tFinderDevice device, uint32_t attribute, uint32_t value);
   typedef int32_t (*tSetStringAttribute)(tFinderDevice device, uint32_t attribute, const char* text);
   typedef int32_t (*tSetDoubleAttribute)(tFinderDevice device, uint32_t attribute, double value);
   typedef int32_t (*tGetConnectionStats)(tFinderDevice device, void* a, void* b);

private:
   // The tools' view of the open list (tools/platform).
   friend class ::nZqTools::tToolAccess;

   void resolveEntryPoints(tStatusRecord& status);
   void openList(uint32_t kind, tStatusRecord& status);
   // Item `n` of the open list and its kind; the failures stay in the listing.
   tFinderListing inspect(uint32_t n) const;
   void closeList();
   void forgetEntryPoints();

   bool _deviceApiAvailable = false;
   bool _connectionStatsAvailable = false;
   tFinderList _list = 0;
   uint32_t _count = 0;
   std::vector<tFinderItem> _items;
   nZQAPAL000::tLibraryHandle _library;  // whether loaded, and the module

   tOpenList _openList = nullptr;
   tCloseList _closeList = nullptr;
   tGetNthItem _getNthItem = nullptr;
   tGetU32Attribute _getU32Attribute = nullptr;
   tGetStringAttribute _getStringAttribute = nullptr;
   tGetControllerIDSELMap _getControllerIDSELMap = nullptr;
   tOpenDevice _openDevice = nullptr;
   tCloseDevice _closeDevice = nullptr;
   tGetDoubleAttribute _getDoubleAttribute = nullptr;
   tSetU32Attribute _setU32Attribute = nullptr;
   tSetStringAttribute _setStringAttribute = nullptr;
   tSetDoubleAttribute _setDoubleAttribute = nullptr;
   tGetConnectionStats _getConnectionStats = nullptr;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
