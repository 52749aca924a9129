// The lines a raised status of the PCI bridge driver wrapper names: one per
// operation (two for the lists: the size query and the fetch). They are part
// of what the raised status says, so the tools can name the operation.
#pragma once

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

enum tRaiseLine : int
{
   kLineOpenSession = 72,
   kLineFindBridgesByPciIdsFetch = 128,
   kLineFindBridgesByPciIdsQuery = 134,
   kLineFindBridgeByAddress = 156,
   kLineFindBridgeBySlotPath = 178,
   kLineFindParentBridgeForBus = 200,
   kLineGetBridgeParent = 222,
   kLineGetBridgeChildrenFetch = 258,
   kLineGetBridgeChildrenQuery = 264,
   kLineGetBusChildrenFetch = 296,
   kLineGetBusChildrenQuery = 302,
   kLineGetRootBusesFetch = 331,
   kLineGetRootBusesQuery = 337,
   kLineGetBridgeAddress = 356,
   kLineGetBridgeSlotPath = 370,
   kLineGetBridgeIds = 390,
   kLineSetAttributeU32 = 406,
   kLineGetAttributeU32 = 422,
   kLineOpenBridge = 434,
   kLineEepromUpdate = 468,
};

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
