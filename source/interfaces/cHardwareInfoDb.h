// The plug-in's door into the hardware description database.
//
// It keeps no state: every call brings the process-wide database manager into
// being, asks it about the PXIe remote controller descriptions and takes it
// down again before returning, so every call reads the description files
// afresh. Any failure of the database is raised as kKvxManErrSoftwareFault
// (-388801); the database's own code is not passed on. Calls must not run on
// two threads at once (the manager's creation is not guarded).
#pragma once
#include "source/interfaces/iHardwareInfoDb.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cHardwareInfoDb : public iHardwareInfoDb
{
public:
   void getRemoteControllers(std::vector<tRemoteControllerId>& controllers) override;
   void getRemoteControllerPorts(const std::string& vendor, const std::string& model,
                                 std::string& upstreamMap, std::vector<std::string>& downstreamMaps,
                                 std::vector<std::string>& labels,
                                 uint32_t& widthPerLabel) override;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
