// A PCI address as every program shows it, so that one device reads alike in
// the host program, the checker and the compare: bus and device as two
// lower-case hexadecimal digits, the function as one ("0f:00.0"). A part that
// is not known shows as "?" ("0f:?.0").
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace nZqTools {

std::string pciAddressText(std::optional<uint32_t> bus, std::optional<uint32_t> device,
                           std::optional<uint32_t> function);
// A bus number alone, as the address shows it ("0f").
std::string pciBusText(std::optional<uint32_t> bus);

}  // namespace nZqTools
