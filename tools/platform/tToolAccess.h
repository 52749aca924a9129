// What the tools need of the plug-in's units beyond what the plug-in itself
// runs: kept here so that the plug-in's DLL holds only what it runs. The one
// class a plug-in unit names as a friend, for what needs its private state.
#pragma once
#include <cstdint>
#include <vector>

#include "finderwrapper/cFinderWrapper.h"
#include "zqqpxi/Chassis.h"
#include "zqqpxi/Slot.h"

namespace nZqTools {

class tToolAccess
{
public:
   // The operation whose failure a raised status of the PCI bridge driver
   // wrapper names by its "line" ("GetAttributeU32"), or null for a line that
   // is none of the wrapper's.
   static const char* pciBrdOperationAtLine(int line);

   // The number of items the finder's open list says it holds.
   static uint32_t finderListCount(const nZqKvxManagerPxiPlugin_15_0::cFinderWrapper& finder);
   // Every item of the finder's open list, of every kind, in list order, at
   // most `limit` of them: the listing that open keeps the items of one kind
   // from. -52003 when no list is open; -52000 when memory runs out.
   static void listFinderItems(const nZqKvxManagerPxiPlugin_15_0::cFinderWrapper& finder,
                               std::vector<nZqKvxManagerPxiPlugin_15_0::tFinderListing>& out, uint32_t limit,
                               tStatusRecord& status);

   // The slot of that number in the chassis; the library's "not found" code is
   // raised for a number it does not know.
   static zqqpxi::Slot openSlotByNumber(const zqqpxi::Chassis& chassis, uint32_t number);
};

}  // namespace nZqTools
