#include "tools/common/tPciAddressText.h"

#include <cstdio>

namespace nZqTools {

namespace {

std::string hexPart(std::optional<uint32_t> value, int digits)
{
   if (!value)
      return "?";
   char text[16];
   std::snprintf(text, sizeof text, "%0*lx", digits, static_cast<unsigned long>(*value));
   return text;
}

}  // namespace

std::string pciAddressText(std::optional<uint32_t> bus, std::optional<uint32_t> device,
                           std::optional<uint32_t> function)
{
   return hexPart(bus, 2) + ":" + hexPart(device, 2) + "." + hexPart(function, 1);
}

std::string pciBusText(std::optional<uint32_t> bus)
{
   return hexPart(bus, 2);
}

}  // namespace nZqTools
