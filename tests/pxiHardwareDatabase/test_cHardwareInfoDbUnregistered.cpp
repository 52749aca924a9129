// The facade and the database in a process where the resource manager's
// folder is not registered. A program of its own: the registered folders are
// kept for the process once they have been read.
#include <gtest/gtest.h>

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "tests/pxidrivertools/registry/tRegistryTestKey.h"
#include "tests/pxiHardwareDatabase/tIniText.h"
#include "tests/pxiHardwareDatabase/tTempFolder.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

TEST(HardwareInfoDbUnregistered, listingAndPortsRaiseSoftwareFault)
{
   tRegistryTestKey key(L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion");  // puts it back
   key.remove();
   cHardwareInfoDb db;
   std::vector<tRemoteControllerId> controllers;
   try
   {
      db.getRemoteControllers(controllers);
      ADD_FAILURE() << "no exception";
   }
   catch (const zqerr::Exception& e)
   {
      EXPECT_EQ(e.code(), kKvxManErrSoftwareFault);
   }
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);

   std::string upstream;
   std::vector<std::string> downstream, labels;
   uint32_t width = 0;
   try
   {
      db.getRemoteControllerPorts("Zequora", "ZQ PXIe-4410", upstream, downstream, labels, width);
      ADD_FAILURE() << "no exception";
   }
   catch (const zqerr::Exception& e)
   {
      EXPECT_EQ(e.code(), kKvxManErrSoftwareFault);
   }
   EXPECT_EQ(cTorvaDeviceDbManager::getInstance(), nullptr);
}

TEST(HardwareInfoDbUnregistered, emptyRegisteredFolderIsNotTheCurrentFolder)
{
   tRegistryTestKey key(L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion");
   ASSERT_TRUE(key.setText(L"Path", L""));
   // A current folder that holds what an empty folder name would lead to.
   tTempFolder current(L"cwd");
   current.write(L"PXIe System Modules/a.ini", remoteControllerText("V", "M"));
   wchar_t before[MAX_PATH + 1];
   GetCurrentDirectoryW(MAX_PATH + 1, before);
   ASSERT_TRUE(SetCurrentDirectoryW(current.path().c_str()));

   cHardwareInfoDb db;
   std::vector<tRemoteControllerId> controllers;
   int32_t code = 0;
   try
   {
      db.getRemoteControllers(controllers);
   }
   catch (const zqerr::Exception& e)
   {
      code = e.code();
   }
   SetCurrentDirectoryW(before);
   EXPECT_EQ(code, kKvxManErrSoftwareFault);
   EXPECT_TRUE(controllers.empty());
}

TEST(DeviceDatabaseUnregistered, emptyResourceManagerFolderLeavesTheChassisTypes)
{
   tRegistryTestKey resourceManager(L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion");
   ASSERT_TRUE(resourceManager.setText(L"Path", L""));
   tRegistryTestKey standard(L"SOFTWARE\\PXISA\\CurrentVersion");
   tStatusRecord construction;
   cTorvaDeviceDbManager manager(construction);

   // An empty chassis folder is no folder either (and is not kept).
   ASSERT_TRUE(standard.setText(L"ChassisDescriptionFilePath", L""));
   std::vector<tDeviceListEntry> none;
   tStatusRecord noChassisFolder;
   manager.getDeviceList(kChassisDescNoStarTiming, none, noChassisFolder);
   EXPECT_EQ(noChassisFolder.code, kZqDtErrInvalidArgument);

   tTempFolder chassis(L"chassis");
   chassis.write(L"c.ini", "[Chassis]\nVendor=V\nModel=C\nTriggerBusList=1\n");
   ASSERT_TRUE(standard.setText(L"ChassisDescriptionFilePath", chassis.path().wstring() + L"\\"));
   // The chassis descriptions lie in the chassis folder and do not need the
   // resource manager's.
   std::vector<tDeviceListEntry> entries;
   tStatusRecord status;
   manager.getDeviceList(kChassisDescNoStarTiming, entries, status);
   EXPECT_EQ(status.code, 0);
   ASSERT_EQ(entries.size(), 1u);
   EXPECT_EQ(*entries[0].model, "C");

   // The types below the resource manager's folder are refused.
   tStatusRecord refused;
   manager.getDeviceList(kChassisDescNoStarTiming | kPxieRemoteController, entries, refused);
   EXPECT_EQ(refused.code, kZqDtErrInvalidArgument);
}

}  // namespace
