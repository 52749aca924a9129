// Test helper: the two registered description folders of the device database,
// pointed at folders of this test program.
//
// The folders are read from the registry once per process and kept (so is the
// database's base path), so one program uses one root for all its tests; each
// test empties it and writes the registry values again at its start, since
// another program may have changed them in between. The values that were there
// before are put back when the test ends.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/pxidrivertools/registry/tRegistryTestKey.h"
#include "tests/pxiHardwareDatabase/tTempFolder.h"

class tDatabaseFolders
{
public:
   tDatabaseFolders()
      : _resourceManager(L"SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion"),
        _chassis(L"SOFTWARE\\PXISA\\CurrentVersion")
   {
      std::error_code ignored;
      std::filesystem::remove_all(root().path() / L"rm", ignored);
      std::filesystem::remove_all(root().path() / L"chassis", ignored);
      std::filesystem::create_directories(root().path() / L"rm");
      std::filesystem::create_directories(root().path() / L"chassis");
      EXPECT_TRUE(_resourceManager.setText(L"Path", (root().path() / L"rm").wstring() + L"\\"));
      EXPECT_TRUE(_chassis.setText(L"ChassisDescriptionFilePath",
                                   (root().path() / L"chassis").wstring() + L"\\"));
   }

   // Writes a file below the resource manager's folder, e.g.
   // rm("PXIe System Modules/a.ini", text).
   std::string rm(const std::filesystem::path& name, const std::string& text) const
   {
      return root().write(std::filesystem::path(L"rm") / name, text);
   }
   std::string chassis(const std::filesystem::path& name, const std::string& text) const
   {
      return root().write(std::filesystem::path(L"chassis") / name, text);
   }
   std::filesystem::path rmPath(const std::filesystem::path& name = {}) const
   {
      return root().path() / L"rm" / name;
   }
   std::filesystem::path chassisPath(const std::filesystem::path& name = {}) const
   {
      return root().path() / L"chassis" / name;
   }

   static tTempFolder& root()
   {
      static tTempFolder folder(L"hwdb");
      return folder;
   }

private:
   tRegistryTestKey _resourceManager;
   tRegistryTestKey _chassis;
};
