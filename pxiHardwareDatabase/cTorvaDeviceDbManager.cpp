#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"

#include <new>

#include <boost/make_shared.hpp>

#include "pxiHardwareDatabase/descriptionClasses.h"
#include "pxiHardwareDatabase/descriptionReading.h"
#include "pxidrivertools/StatusChainedAllocators.h"
#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/winlap/Filesystem.h"
#include "pxipaths/cPxiFilePaths.h"
#include "zqapal/quarks/memory/tMemory.h"
#include "zqapal/quarks/synchronization/tFastMutex.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using descriptionReading::resetStatus;
using nZQAPAL000::tFastMutex;
using nZQAPAL000::tFastMutexLock;
using nZQAPAL000::tMemory;
namespace Filesystem = nZqPxiDriverTools_1_0::Filesystem;
namespace StringUtil = nZqPxiDriverTools_1_0::StringUtil;
namespace StatusChainedAllocators = nZqPxiDriverTools_1_0::StatusChainedAllocators;

namespace {

cTorvaDeviceDbManager* instance = nullptr;

constexpr int32_t kHighestTypeBit = kChassisDescNoStarTiming;

// Makes the type's description object under a new shared reference.
struct tSharedMaker
{
   boost::shared_ptr<iPxiDeviceIni>& description;

   template <class tDescription>
   void make()
   {
      description = boost::make_shared<tDescription>();
   }
};

void deleteMutex(tFastMutex* mutex)
{
   mutex->~tFastMutex();
   tMemory::release(mutex);
}

}  // namespace

cTorvaDeviceDbManager::cTorvaDeviceDbManager(tStatusRecord& status, tFolderReading reading_)
   : reading(reading_)
{
   if (status.isFatal())
      return;
   void* memory = tMemory::allocate(sizeof(tFastMutex));
   if (memory == nullptr)
   {
      ZQ_SET_CODE(&status, kZqDtErrDocumentCreate);
      return;
   }
   tFastMutex* mutex = new (memory) tFastMutex;  // zero-filled, not yet initialized
   mutex->initialize();
   try
   {
      lock = boost::shared_ptr<tFastMutex>(mutex, &deleteMutex);
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, kZqDtErrDocumentCreate);  // the mutex went to the deleter
   }
   catch (...)
   {
      ZQ_SET_CODE(&status, kZqDtErrConversion);
   }
}

void cTorvaDeviceDbManager::acquireInstance(tStatusRecord& status)
{
   if (status.isFatal() || instance != nullptr)
      return;
   instance = StatusChainedAllocators::create<cTorvaDeviceDbManager>(status, status);
}

void cTorvaDeviceDbManager::releaseInstance()
{
   if (instance == nullptr)
      return;
   StatusChainedAllocators::destroy(instance);
   instance = nullptr;
}

cTorvaDeviceDbManager* cTorvaDeviceDbManager::getInstance()
{
   return instance;
}

bool cTorvaDeviceDbManager::hasLock(tStatusRecord& status)
{
   if (lock)
      return true;
   ZQ_SET_CODE(&status, kZqDtErrConversion);
   return false;
}

void cTorvaDeviceDbManager::getDeviceList(int32_t typeMask, std::vector<tDeviceListEntry>& list,
                                          tStatusRecord& status)
{
   if (status.isFatal() || !hasLock(status))
      return;
   tFastMutexLock hold(lock.get());
   for (int32_t bit = kHighestTypeBit; bit >= 1; bit >>= 1)
   {
      if ((typeMask & bit) == 0)
         continue;
      const tDescriptionTable* table = loadedTable(bit, status);
      if (table == nullptr)
         return;
      try
      {
         for (const auto& entry : *table)
            list.push_back(tDeviceListEntry{&entry.first.first, &entry.first.second});
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         return;
      }
   }
}

void cTorvaDeviceDbManager::findDescription(int32_t typeMask, const char* vendor, const char* model,
                                            iPxiDeviceIni** description, tStatusRecord& status)
{
   if (status.isFatal() || description == nullptr)
      return;
   if (vendor == nullptr || model == nullptr)
   {
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
      return;
   }
   if (!hasLock(status))
      return;
   tFastMutexLock hold(lock.get());
   for (int32_t bit = kHighestTypeBit; bit >= 1; bit >>= 1)
   {
      if ((typeMask & bit) == 0)
         continue;
      const tDescriptionTable* table = loadedTable(bit, status);
      if (table == nullptr)
         return;
      tKey key;
      try
      {
         key.first = vendor;
         key.second = model;
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         return;
      }
      const auto found = table->find(key);
      if (found != table->end())
      {
         *description = found->second.get();
         return;
      }
   }
   ZQ_SET_CODE(&status, kZqDtErrDatabase2);
}

const char* cTorvaDeviceDbManager::folderBelowResourceManager(int32_t type, bool& inChassisFolder)
{
   inChassisFolder = false;
   switch (type)
   {
   case kPxi1EmbeddedController:
   case kPxi1RemoteControllerNoUserId:
   case kPxi1RemoteControllerUserId:
   case kPxi1RemoteController:
      return "Hardware Descriptions\\Controllers\\";
   case kPxieChassis:
      return "PXIe Chassis\\";
   case kUpstreamKvxPxi1:
   case kUpstreamKvxPxie:
   case kUpstreamKvxOther:
   case kUpstreamKvx:
      return "UpstreamKVX\\";
   case kPxieEmbeddedController:
   case kPxieRemoteController:
   case kPxieSystemModule:
      return "PXIe System Modules\\";
   case kChassisDescStarTiming:
   case kChassisDescNoStarTiming:
      inChassisFolder = true;
      return nullptr;
   default:
      return nullptr;
   }
}

void cTorvaDeviceDbManager::listDescriptionFiles(const std::string& folder, std::vector<std::string>& paths,
                                                 tStatusRecord& status)
{
   if (status.isFatal())
      return;
   std::string pattern;
   try
   {
      pattern = folder + "*.ini";
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
      return;
   }
   Filesystem::listDirectory(pattern.c_str(), paths, status);
}

void cTorvaDeviceDbManager::folderForType(int32_t type, std::string& folder, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   try
   {
      // Read from the registry once per process once found.
      const std::string& base = cPxiFilePaths::getResourceManagerPath(status);
      if (status.isFatal())
         return;
      bool inChassisFolder = false;
      const char* below = folderBelowResourceManager(type, inChassisFolder);
      if (inChassisFolder)
      {
         // The chassis folder itself; the resource manager's folder is not used.
         folder = cPxiFilePaths::getChassisDescriptionPath(status);
         if (status.isNotFatal() && folder.empty())
            ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
         return;
      }
      if (below == nullptr)
      {
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
         return;
      }
      if (base.empty())
      {
         // A folder registered as an empty text is no folder: the names below
         // would be taken relative to whatever the current folder is.
         ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
         return;
      }
      folder = base + below;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

bool cTorvaDeviceDbManager::folderChanged(int32_t type, const std::string& folder,
                                          uint64_t& time, bool& timeRead, tStatusRecord& status)
{
   timeRead = false;
   if (status.isFatal())
      return false;
   time = 0;
   Filesystem::getLastWriteTime(folder.c_str(), &time, status);
   if (status.isFatal())
   {
      // No time to compare with: the table is kept as it is, and a type that
      // has none yet is listed (where the listing will tell what is wrong).
      resetStatus(status);
      ZQ_SET_CODE(&status, kZqDtWarnNoMatch);
      return false;
   }
   timeRead = true;
   const auto known = folderTimes.find(type);
   return known == folderTimes.end() || known->second != time;
}

void cTorvaDeviceDbManager::loadType(int32_t type, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   if (reading == kReadFoldersOnce && descriptions.find(type) != descriptions.end())
      return;  // a snapshot: the first reading stands
   std::string folder;
   folderForType(type, folder, status);
   if (status.isFatal())
      return;
   uint64_t time = 0;
   bool timeRead = false;
   const bool reload = folderChanged(type, folder, time, timeRead, status);
   if (status.isFatal())
      return;

   const auto existing = descriptions.find(type);
   if (existing != descriptions.end() && !reload)
      return;  // the table is current

   // The files are read into a table of their own, which joins the type's
   // table only when the whole folder was read: a failed reload changes
   // nothing, and since its folder time is not stored either, the next request
   // reads the folder again rather than taking a partial table as current.
   tDescriptionTable fresh;

   std::vector<std::string> paths;
   listDescriptionFiles(folder, paths, status);
   if (status.isFatal())
      return;

   for (const std::string& path : paths)
   {
      if (status.isFatal())
         break;
      boost::shared_ptr<iPxiDeviceIni> description;
      createDescription(type, path, description, status);
      if (status.isFatal())
      {
         // A file that cannot be read, does not parse or is of another kind
         // is left out; running out of memory while reading it says nothing
         // about the file and fails the request.
         if (isMemoryShortage(status.code))
            return;
         resetStatus(status);
         continue;
      }
      tKey key;
      description->getVendor(key.first, status);
      description->getModel(key.second, status);
      if (status.isFatal())
         return;  // the files read so far are dropped with the error
      if (!keepsDocument(type))
         description->close();  // its answers were read by its parse; the path stays
      try
      {
         fresh.emplace(std::move(key), description);  // the first file listed keeps the key
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
      }
   }
   if (status.isFatal())
      return;

   try
   {
      if (existing != descriptions.end())
         existing->second.merge(fresh);  // keys already in the table keep their entries
      else
         descriptions.emplace(type, std::move(fresh));
      if (timeRead)
         folderTimes[type] = time;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

const cTorvaDeviceDbManager::tDescriptionTable* cTorvaDeviceDbManager::loadedTable(
   int32_t type, tStatusRecord& status)
{
   loadType(type, status);
   if (status.isFatal())
      return nullptr;
   const auto table = descriptions.find(type);
   if (table == descriptions.end())
   {
      ZQ_SET_CODE(&status, kZqDtErrDatabase);
      return nullptr;
   }
   return &table->second;
}

void cTorvaDeviceDbManager::createDescription(int32_t type, const std::string& path,
                                              boost::shared_ptr<iPxiDeviceIni>& description,
                                              tStatusRecord& status)
{
   if (status.isFatal())
      return;
   try
   {
      tSharedMaker maker{description};
      if (!descriptionClasses::makeForType(type, maker))
      {
         ZQ_SET_CODE(&status, kZqDtErrDatabase);  // kPxieSystemModule names a group, no class
         return;
      }
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, kZqDtErrDocumentCreate);
      return;
   }
   catch (...)
   {
      ZQ_SET_CODE(&status, kZqDtErrConversion);
      return;
   }

   std::wstring widePath;
   try
   {
      StringUtil::toWide(path, widePath, StringUtil::kCodePageUtf8, status);
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
   description->openW(widePath.c_str(), 0, status);

   // The type's own check; it runs after an earlier error too, which then stays.
   checkType(type, *description, status);
}

bool cTorvaDeviceDbManager::keepsDocument(int32_t type)
{
   switch (type)
   {
   case kPxi1RemoteControllerNoUserId:
   case kPxi1RemoteControllerUserId:
   case kPxi1RemoteController:
   case kUpstreamKvxPxi1:
   case kUpstreamKvxPxie:
   case kUpstreamKvxOther:
   case kUpstreamKvx:
   case kPxieRemoteController:
      return false;
   default:
      // Embedded controllers and PXIe chassis read their system monitoring
      // keys when asked; a standard chassis description reads its vendor and
      // model when asked.
      return true;
   }
}

void cTorvaDeviceDbManager::checkType(int32_t type, iPxiDeviceIni& ini, tStatusRecord& status)
{
   std::string value;
   switch (type)
   {
   case kChassisDescStarTiming:
      if (!ini.hasKey("Chassis", "StarSystemTimingSetList", status))
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      if (!ini.hasKey("Chassis", "TriggerBusList", status))
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      break;
   case kChassisDescNoStarTiming:
      if (ini.hasKey("Chassis", "StarSystemTimingSetList", status))
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      if (!ini.hasKey("Chassis", "TriggerBusList", status))
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      break;
   case kPxi1RemoteControllerNoUserId:
      ini.getString("Controller", "RequireUserID", value, status);
      if (value != "No")
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      break;
   case kPxi1RemoteControllerUserId:
      ini.getString("Controller", "RequireUserID", value, status);
      if (value != "Yes")
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      break;
   case kUpstreamKvxPxi1:
      ini.getString("UpstreamKVX", "InterfaceToHost", value, status);
      if (value != "PXI1")
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      break;
   case kUpstreamKvxPxie:
      ini.getString("UpstreamKVX", "InterfaceToHost", value, status);
      if (value != "PXIe")
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      break;
   case kUpstreamKvxOther:
      ini.getString("UpstreamKVX", "InterfaceToHost", value, status);
      if (value == "PXIe" || value == "PXI1")
         ZQ_SET_CODE(&status, kZqDtErrDatabase);
      break;
   default:
      break;
   }
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
