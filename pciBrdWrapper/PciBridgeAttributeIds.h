// The PCI bridge driver's attribute ids that the plug-in reads, defined once for
// discovery and the tools.
#pragma once
#include <cstdint>

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

constexpr uint32_t kBridgeLinkValue = 0x20000000u;  // the link value a link module reports
constexpr uint32_t kBridgePortValue = 0x20000300u;  // a downstream port's value
constexpr uint32_t kBridgeLinkWidth = 0x20000b00u;  // lanes; read while the bridge is open

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
