// The device database: folders of hardware description files turned into
// tables that are searched by (vendor, model).
//
// Each kind of hardware has a type code (a single bit; masks OR them), a folder
// and a description class. On request the manager lists the folder of a type,
// opens every "*.ini" file in it as an object of the type's class and files it
// under the vendor and model that the object reports; the first file listed
// wins a key that two files name. A folder is listed again only when its
// last-write time has changed (adding, removing or renaming a file), so a file
// edited in place is not read again by the same manager, and entries of
// deleted files stay until the manager is destroyed. Files that cannot be read,
// do not parse or fail their type's check are left out without failing the
// request; failures of a folder or of the registry fail it. A request that
// fails while a folder is read changes nothing, so the next one reads the
// folder again.
//
// A description whose class reads everything it answers while it parses (link
// modules and remote controllers: vendor, model, port layout, component tree)
// is filed without its parsed document: it keeps its fields and its path, and
// the INI getters it inherits report that no file is open. The others keep
// their document, as they read keys when asked (keepsDocument).
//
// A manager made to read each folder once (kReadFoldersOnce) is a snapshot:
// after a type's first listing every request is answered from that table,
// whatever happens to the folder, until the manager is destroyed.
//
// One manager exists per process (acquireInstance, releaseInstance; their
// callers serialise them); snapshot managers are owned by whoever makes them. getDeviceList and findDescription hold the
// manager's lock for their whole run. Pointers and texts handed out are valid
// while the manager lives.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pxiHardwareDatabase/iPxiDeviceIni.h"
#include "zqerr/tStatusRecord.h"

namespace nZQAPAL000 {
class tFastMutex;
}

namespace nZqKvxManagerPxiPlugin_15_0 {

// Type codes of the device database.
enum tPxiDeviceType : int32_t
{
   kPxi1EmbeddedController = 2,
   kPxi1RemoteControllerNoUserId = 4,
   kPxi1RemoteControllerUserId = 8,
   kPxi1RemoteController = 12,
   kPxieChassis = 16,
   kUpstreamKvxPxi1 = 32,
   kUpstreamKvxPxie = 64,
   kUpstreamKvxOther = 128,
   kUpstreamKvx = 224,
   kPxieEmbeddedController = 256,
   kPxieRemoteController = 512,
   kPxieSystemModule = 768,
   kChassisDescStarTiming = 1024,
   kChassisDescNoStarTiming = 2048,
};

// One entry of a device list: the texts held by the manager.
struct tDeviceListEntry
{
   const std::string* vendor;
   const std::string* model;
};

class cTorvaDeviceDbManager
{
public:
   typedef std::pair<std::string, std::string> tKey;  // (vendor, model)
   typedef std::map<tKey, boost::shared_ptr<iPxiDeviceIni>> tDescriptionTable;

   // What a manager does with a type's folder after its first listing.
   enum tFolderReading
   {
      kRereadChangedFolders,  // lists it again when its last-write time has changed
      kReadFoldersOnce,       // never looks at it again
   };

   // Records -313314 when memory for the lock runs out.
   explicit cTorvaDeviceDbManager(tStatusRecord& status,
                                  tFolderReading reading = kRereadChangedFolders);
   ~cTorvaDeviceDbManager() = default;
   cTorvaDeviceDbManager(const cTorvaDeviceDbManager&) = delete;
   cTorvaDeviceDbManager& operator=(const cTorvaDeviceDbManager&) = delete;

   // Creates the process-wide manager when there is none.
   static void acquireInstance(tStatusRecord& status);
   // Destroys it, when there is one.
   static void releaseInstance();
   // The process-wide manager, or null.
   static cTorvaDeviceDbManager* getInstance();

   // Appends, for every type bit of the mask from 2048 down to 1 and every
   // entry of its table in key order, the entry's vendor and model.
   void getDeviceList(int32_t typeMask, std::vector<tDeviceListEntry>& list,
                      tStatusRecord& status);
   // The description stored under exactly (vendor, model) in the first type of
   // the mask (from 2048 down) whose table holds it; -313331 when none does. A
   // null `description` makes the call do nothing.
   void findDescription(int32_t typeMask, const char* vendor, const char* model,
                        iPxiDeviceIni** description, tStatusRecord& status);

   // The check a file of the type must pass after it parsed (none for most
   // types): -313330 when it fails. It runs after an earlier error too, which
   // then stays.
   static void checkType(int32_t type, iPxiDeviceIni& description, tStatusRecord& status);

   // Whether a description of the type keeps its parsed document once filed:
   // false for the classes that read all they answer while they parse.
   static bool keepsDocument(int32_t type);

   // The folder the database lists for a type, below the resource manager's
   // folder ("PXIe System Modules\\"); null for the chassis description
   // types, whose folder is the chassis description folder itself
   // (`inChassisFolder` set), and for a type it has no table for.
   static const char* folderBelowResourceManager(int32_t type, bool& inChassisFolder);
   // The description files the database reads in `folder` (with its final
   // backslash), in the order it reads them: every name the system's listing
   // of "*.ini" there gives.
   static void listDescriptionFiles(const std::string& folder, std::vector<std::string>& paths,
                                    tStatusRecord& status);

private:
   void folderForType(int32_t type, std::string& folder, tStatusRecord& status);
   // Whether the folder's last-write time (into `time`, `timeRead` true)
   // differs from the one stored for the type, or none is stored. False with
   // the warning 313300 when the time cannot be read. The time is stored by
   // loadType once the folder has been read.
   bool folderChanged(int32_t type, const std::string& folder, uint64_t& time, bool& timeRead,
                      tStatusRecord& status);
   void loadType(int32_t type, tStatusRecord& status);
   // The table of one type bit, loaded or brought up to date first; null when
   // that failed.
   const tDescriptionTable* loadedTable(int32_t type, tStatusRecord& status);
   void createDescription(int32_t type, const std::string& path,
                          boost::shared_ptr<iPxiDeviceIni>& description, tStatusRecord& status);
   // Records -313328 when the manager has no lock (its construction failed).
   bool hasLock(tStatusRecord& status);

   // Destroyed in reverse order: the folder times, the lock (the last
   // reference deletes the mutex), then the tables with their descriptions.
   std::map<int32_t, tDescriptionTable> descriptions;
   boost::shared_ptr<nZQAPAL000::tFastMutex> lock;
   std::map<int32_t, uint64_t> folderTimes;
   tFolderReading reading;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
