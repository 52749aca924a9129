// What device discovery asks of the hardware description database about the
// chassis link modules in the system slot of a PXIe chassis (the PXIe remote
// controllers of the description files).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nZqKvxManagerPxiPlugin_15_0 {

// A remote controller known to the database: "Vendor" and "Model" of section
// "ModuleId" of its description file, compared byte for byte.
struct tRemoteControllerId
{
   std::string vendor;
   std::string model;
};

class iHardwareInfoDb
{
public:
   virtual ~iHardwareInfoDb() {}

   // Appends one entry per remote controller description, ascending by vendor
   // and then by model (bytes compared as unsigned values). The vector is not
   // cleared first. Raises on failure.
   virtual void getRemoteControllers(std::vector<tRemoteControllerId>& controllers) = 0;

   // The port layout of the remote controller with exactly this vendor and
   // model: the upstream traversal map, one downstream traversal map per
   // downstream port in the order the description names them, the port labels
   // and the link width that one label stands for (1, 4, 8 or 16). Both vectors
   // are replaced. A module described without downstream ports, labels or link
   // width gives two empty vectors and width 0 (the upstream map is set all the
   // same). Raises on failure, also when the database does not know the module.
   virtual void getRemoteControllerPorts(const std::string& vendor, const std::string& model,
                                         std::string& upstreamMap,
                                         std::vector<std::string>& downstreamMaps,
                                         std::vector<std::string>& labels,
                                         uint32_t& widthPerLabel) = 0;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
