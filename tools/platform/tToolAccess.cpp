/*
 * Gives the tools what they need beyond the wrappers' own interface: the name of a bridge driver
 * operation, the unfiltered finder list and a slot opened by its number. The finder methods work
 * on the list the wrapper has open and do not open one themselves.
 */
#include "tools/platform/tToolAccess.h"

#include <new>

#include "pciBrdWrapper/PciBrdRaiseLines.h"
#include "zqerr/codes.h"

namespace nZqTools {

using namespace nZqKvxManagerPxiPlugin_15_0;
using namespace nZqKvxManagerPxiPlugin_15_0::nZqPciBrdWrapper_15_0;

// Operations with a separate query and fetch call have two lines that share one name. Two equal
// line constants would be duplicate cases and fail to compile.
const char* tToolAccess::pciBrdOperationAtLine(int line)
{
   switch (line)
   {
   case kLineOpenSession: return "OpenSession";
   case kLineFindBridgesByPciIdsFetch:
   case kLineFindBridgesByPciIdsQuery: return "FindBridgesByPciIds";
   case kLineFindBridgeByAddress: return "FindBridgeByAddress";
   case kLineFindBridgeBySlotPath: return "FindBridgeBySlotPath";
   case kLineFindParentBridgeForBus: return "FindParentBridgeForBus";
   case kLineGetBridgeParent: return "GetBridgeParent";
   case kLineGetBridgeChildrenFetch:
   case kLineGetBridgeChildrenQuery: return "GetBridgeChildren";
   case kLineGetBusChildrenFetch:
   case kLineGetBusChildrenQuery: return "GetBusChildren";
   case kLineGetRootBusesFetch:
   case kLineGetRootBusesQuery: return "GetRootBuses";
   case kLineGetBridgeAddress: return "GetBridgeAddress";
   case kLineGetBridgeSlotPath: return "GetBridgeSlotPath";
   case kLineGetBridgeIds: return "GetBridgeIds";
   case kLineSetAttributeU32: return "SetAttributeU32";
   case kLineGetAttributeU32: return "GetAttributeU32";
   case kLineOpenBridge: return "OpenBridge";
   case kLineEepromUpdate: return "EepromUpdate";
   default: return nullptr;
   }
}

uint32_t tToolAccess::finderListCount(const cFinderWrapper& finder)
{
   return finder._count;
}

void tToolAccess::listFinderItems(const cFinderWrapper& finder, std::vector<tFinderListing>& out, uint32_t limit,
                                  tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // Checked before `out` is cleared, so the caller's vector is untouched when no list is open.
   if (finder._list == 0 || !finder._getNthItem || !finder._getU32Attribute)
   {
      ZQ_SET_CODE(&status, zqapalerr_notLoaded);
      return;
   }
   out.clear();
   try
   {
      // Stops at the smaller of the two: 10 items with a limit of 4 give items 0 to 3.
      for (uint32_t n = 0; n < finder._count && n < limit; ++n)
         out.push_back(finder.inspect(n));
   }
   catch (const std::bad_alloc&)
   {
      // `out` keeps the items listed so far.
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

zqqpxi::Slot tToolAccess::openSlotByNumber(const zqqpxi::Chassis& chassis, uint32_t number)
{
   zqqpxi::Status status;
   zqqpxi::Slot slot(chassis.library(), chassis.library().openSlotByNumber(chassis.handle(), number, status));
   // The failure is held in `status` until here, so no slot is returned for an unknown number.
   status.check();
   return slot;
}

}  // namespace nZqTools
