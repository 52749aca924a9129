// The registry values that announce the hardware description folders (below
// HKEY_LOCAL_MACHINE, 32-bit view), defined once for the plug-in and the tools.
#pragma once

namespace nZqKvxManagerPxiPlugin_15_0 {

// The resource manager's installation folder, root of the description folders.
constexpr const char* kResourceManagerKey = "SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion";
constexpr const char* kResourceManagerValue = "Path";
// The chassis description folder of the PXI standard.
constexpr const char* kChassisDescriptionKey = "SOFTWARE\\PXISA\\CurrentVersion";
constexpr const char* kChassisDescriptionValue = "ChassisDescriptionFilePath";

}  // namespace nZqKvxManagerPxiPlugin_15_0
