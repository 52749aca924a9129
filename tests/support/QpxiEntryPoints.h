// The 17 entry points of the query library "zqqpxi.dll", in the order of the
// loader's table; the stand-in and its variants export them by these names.
#pragma once

namespace zqtest {

inline constexpr const char* kQpxiEntryPoints[] = {
   "zqqpxi_openPXISession",       "zqqpxi_openChassisByNumber",   "zqqpxi_openSlotByNumber",
   "zqqpxi_openDeviceByAddr",     "zqqpxi_openContainingItem",    "zqqpxi_getU32Attribute",
   "zqqpxi_getStringAttribute",   "zqqpxi_getItemContainer",      "zqqpxi_duplicateItemContainer",
   "zqqpxi_ItemIterator_begin",   "zqqpxi_ItemIterator_nextItem", "zqqpxi_ItemIterator_end",
   "zqqpxi_destroyItemContainer", "zqqpxi_duplicate",             "zqqpxi_close",
   "zqqpxi_waitForSessionInvalidation", "zqqpxi_cancelWaitForInvalidation",
};

}  // namespace zqtest
