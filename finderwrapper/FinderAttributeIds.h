// The finder's item kinds and the attribute ids the plug-in reads of its items,
// defined once for discovery and the tools. u32 attributes unless said.
#pragma once
#include <cstdint>

namespace nZqKvxManagerPxiPlugin_15_0 {

// Item kinds (u32 attribute 0).
constexpr uint32_t kFinderKindPorts = 0xF000;  // link devices that describe their ports
constexpr uint32_t kFinderKindLink = 1;        // link devices with a link value

constexpr uint32_t kFinderKind = 0;
constexpr uint32_t kFinderModel = 1;  // text
constexpr uint32_t kFinderBus = 0xF000F010u;
constexpr uint32_t kFinderDevice = 0xF000F020u;
constexpr uint32_t kFinderFunction = 0xF000F030u;
constexpr uint32_t kFinderPortCount = 0xF000F040u;
constexpr uint32_t kFinderPortValue = 0xF000F050u;  // + port index
constexpr uint32_t kFinderPortLabel = 0xF000F830u;  // + port index, text
constexpr uint32_t kFinderLinkValue = 0x1F010u;

}  // namespace nZqKvxManagerPxiPlugin_15_0
