// What the device cache asks of the PXI system description.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "source/interfaces/tPciAddress.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

// A device in slot 1 of a chassis.
struct tSystemSlotDevice
{
   std::string vendor;
   std::string model;
   uint8_t bus;
   uint8_t device;
   uint8_t function;
};

class iSystemDescriptionAccessor
{
public:
   virtual ~iSystemDescriptionAccessor() {}
   // Fills the numbers of the chassis and the slot that hold the device, or raises.
   virtual void getChassisAndSlot(const tPciAddress& address, uint32_t& chassis, uint32_t& slot) = 0;
   // Appends one record per chassis whose slot 1 holds a device, or raises and
   // leaves the vector unchanged.
   virtual void getSystemSlotDevices(std::vector<tSystemSlotDevice>& out) = 0;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
