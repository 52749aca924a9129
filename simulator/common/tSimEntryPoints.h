// The entry points of the finder ("zqkvxf.dll") and the PCI bridge driver
// ("zqpcibrd.dll") that the stand-ins export, in the order the plug-in
// resolves them (the query library's are in tests/support/QpxiEntryPoints.h).
#pragma once

namespace nZqSim_1_0
{

inline constexpr const char* kFinderEntryPoints[] = {
   "nZQPXIFINDER100_openList",           "nZQPXIFINDER100_closeList",
   "nZQPXIFINDER100_getNthItem",         "nZQPXIFINDER100_getU32Attribute",
   "nZQPXIFINDER100_getStringAttribute", "nZQPXIFINDER100_getControllerIDSELMap",
   "nZQTORVAFINDER100_openDevice",       "nZQTORVAFINDER100_closeDevice",
   "nZQTORVAFINDER100_getDoubleAttribute", "nZQTORVAFINDER100_setU32Attribute",
   "nZQTORVAFINDER100_setStringAttribute", "nZQTORVAFINDER100_setDoubleAttribute",
   "nZQTORVAFINDER100_getConnectionStats",
};

inline constexpr const char* kPciEntryPoints[] = {
   "ZqPciBrd_OpenSession",          "ZqPciBrd_CloseSession",        "ZqPciBrd_FindBridgesByPciIds",
   "ZqPciBrd_FindBridgeByAddress",  "ZqPciBrd_FindBridgeBySlotPath", "ZqPciBrd_FindParentBridgeForBus",
   "ZqPciBrd_GetBridgeParent",      "ZqPciBrd_GetBridgeChildren",   "ZqPciBrd_GetBusChildren",
   "ZqPciBrd_GetRootBuses",         "ZqPciBrd_GetBridgeAddress",    "ZqPciBrd_GetBridgeSlotPath",
   "ZqPciBrd_GetBridgeIds",         "ZqPciBrd_SetAttributeU32",     "ZqPciBrd_GetAttributeU32",
   "ZqPciBrd_OpenBridge",           "ZqPciBrd_CloseBridge",         "ZqPciBrd_EepromUpdate",
};

} // namespace nZqSim_1_0
