/*
 * The constructor opens nothing, so the bridge must already be open, and the wrapper must outlive
 * the guard.
 */
#include "pciBrdWrapper/cOpenBridgeGuard.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

cOpenBridgeGuard::cOpenBridgeGuard(cPciBrdWrapper_ex& wrapper, uint32_t bridge)
   : _wrapper(wrapper), _bridge(bridge)
{
}

cOpenBridgeGuard::~cOpenBridgeGuard()
{
   _wrapper.CloseBridge(_bridge);
}

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
