// The plug-in's door into the hardware description database.
//
// Made for every call (the default), it keeps no state: every call brings the
// process-wide database manager into being, asks it about the PXIe remote
// controller descriptions and takes it down again before returning, so every
// call reads the description files afresh.
//
// Made as one snapshot, it reads the description files at the first call into
// a database manager of its own and answers every later call from what it
// read then, whatever happens to the files meanwhile; the snapshot goes with
// the object. kvxPlugin_initialize makes one such object per run, so that
// discovery's questions cost one reading of the files, and the next run reads
// them afresh. The answers and codes are those of the default.
//
// Any failure of the database is raised as kKvxManErrSoftwareFault
// (-388801); the database's own code is not passed on. Calls must not run on
// two threads at once (the manager's creation is not guarded).
#pragma once
#include "source/interfaces/iHardwareInfoDb.h"
#include "zqerr/tStatusRecord.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cPxieRemoteControllerIni;
class cTorvaDeviceDbManager;

class cHardwareInfoDb : public iHardwareInfoDb
{
public:
   enum tReading
   {
      kEveryCall,   // every call reads the files afresh
      kOneSnapshot, // the first call reads them for all calls of this object
   };

   explicit cHardwareInfoDb(tReading reading = kEveryCall);
   ~cHardwareInfoDb() override;
   cHardwareInfoDb(const cHardwareInfoDb&) = delete;
   cHardwareInfoDb& operator=(const cHardwareInfoDb&) = delete;

   void getRemoteControllers(std::vector<tRemoteControllerId>& controllers) override;
   void getRemoteControllerPorts(const std::string& vendor, const std::string& model,
                                 std::string& upstreamMap, std::vector<std::string>& downstreamMaps,
                                 std::vector<std::string>& labels,
                                 uint32_t& widthPerLabel) override;

   // The port layout that discovery is given for one description: the
   // upstream map always; the downstream maps, labels and width only when the
   // description has all three (else both vectors empty and width 0, which is
   // no failure). Records other failures into the status.
   static void portLayoutOf(cPxieRemoteControllerIni& controller, std::string& upstreamMap,
                            std::vector<std::string>& downstreamMaps, std::vector<std::string>& labels,
                            uint32_t& widthPerLabel, tStatusRecord& status);

private:
   class tManagerScope;

   const tReading reading;
   // The snapshot's own manager (kOneSnapshot), made at the first call; owned.
   cTorvaDeviceDbManager* snapshot = nullptr;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
