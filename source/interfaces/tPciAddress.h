// The PCI address of one function.
#pragma once
#include <cstdint>

namespace nZqKvxManagerPxiPlugin_15_0 {

struct tPciAddress
{
   uint8_t bus;
   uint8_t device;
   uint8_t function;
};

inline bool operator==(const tPciAddress& a, const tPciAddress& b)
{
   return a.bus == b.bus && a.device == b.device && a.function == b.function;
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
