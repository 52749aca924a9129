// The device finder as the plug-in sees it: the item handles of one kind, their
// attributes, and the finder's device operations.
//
// Every operation that takes a status record does nothing when the record
// already holds an error, and records its own failure into it (the first error
// wins). Nothing here raises; the caller raises a failed status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zqerr/tStatusRecord.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

// Opaque handles of the finder library; 0 means none.
typedef uint64_t tFinderList;
typedef uint64_t tFinderItem;
typedef uint64_t tFinderDevice;

class iFinderWrapper
{
public:
   virtual ~iFinderWrapper() = default;

   // Loads the named library, resolves its entry points and opens the list,
   // keeping the items whose kind (u32 attribute 0) is `kind`.
   virtual void open(const char* libraryName, uint32_t kind, tStatusRecord& status) = 0;
   // Closes the list and unloads the library; the kept item handles stay (they
   // refer to a closed list).
   virtual void close() = 0;
   // Replaces `out` with a copy of the kept item handles, in list order.
   virtual void getItems(std::vector<tFinderItem>& out, tStatusRecord& status) const = 0;
   // Closes the list, forgets the items and opens the list again for `kind`.
   virtual void reopen(uint32_t kind, tStatusRecord& status) = 0;

   virtual void getU32Attribute(tFinderItem item, uint32_t attribute, uint32_t* value,
                                tStatusRecord& status) const = 0;
   // The text belongs to the finder (valid while the library is loaded) and may
   // come back null.
   virtual void getStringAttribute(tFinderItem item, uint32_t attribute, const char** text,
                                   tStatusRecord& status) const = 0;

   virtual void getControllerIDSELMap(void* a, void* b, tStatusRecord& status) const = 0;
   // `deviceOut` is passed through; the finder writes the device handle there.
   virtual void openDevice(void* deviceOut, tStatusRecord& status) = 0;
   virtual void closeDevice(tFinderDevice device) = 0;
   virtual void getDoubleAttribute(tFinderDevice device, uint32_t attribute, double* value,
                                   tStatusRecord& status) const = 0;
   virtual void setU32Attribute(tFinderDevice device, uint32_t attribute, uint32_t value,
                                tStatusRecord& status) = 0;
   virtual void setStringAttribute(tFinderDevice device, uint32_t attribute,
                                   const std::string& text, tStatusRecord& status) = 0;
   virtual void setDoubleAttribute(tFinderDevice device, uint32_t attribute, double value,
                                   tStatusRecord& status) = 0;
   virtual void getConnectionStats(tFinderDevice device, void* a, void* b,
                                   tStatusRecord& status) const = 0;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
