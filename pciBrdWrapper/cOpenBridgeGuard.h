// Closes a driver bridge opened with OpenBridge when the scope ends, also while
// an exception propagates. Never raises; the close status is ignored.
#pragma once
#include <cstdint>

#include "pciBrdWrapper/cPciBrdWrapper_ex.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

class cOpenBridgeGuard
{
public:
   cOpenBridgeGuard(cPciBrdWrapper_ex& wrapper, uint32_t bridge);
   ~cOpenBridgeGuard();
   cOpenBridgeGuard(const cOpenBridgeGuard&) = delete;
   cOpenBridgeGuard& operator=(const cOpenBridgeGuard&) = delete;

private:
   cPciBrdWrapper_ex& _wrapper;
   uint32_t _bridge;
};

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
