// Every description file of the sample systems is read by its class, so the
// samples stay in step with what the database accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pxiHardwareDatabase/cChassisDescIni.h"
#include "pxiHardwareDatabase/cPxieChassisDriverDescIni.h"
#include "pxiHardwareDatabase/cPxieEmbeddedControllerIni.h"
#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "tests/pxiHardwareDatabase/tSampleSystems.h"
#include "tests/pxiHardwareDatabase/tTempFolder.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0;
namespace fs = std::filesystem;

namespace {

// Goes by way of the wide path, since path.string() may convert to the system code page and lose
// characters outside it.
std::string utf8(const fs::path& path)
{
   return tTempFolder::toUtf8(path.wstring());
}

TEST(SampleDescriptions, everyFileIsReadByItsClass)
{
   const fs::path root = sampleSystems();
   ASSERT_TRUE(fs::is_directory(root)) << utf8(root);
   // Counts over all systems and all three folders, so a root whose layout matches nothing fails
   // at the end instead of passing with no check made.
   int files = 0;
   for (const fs::directory_entry& system : fs::directory_iterator(root))
   {
      if (!system.is_directory())
         continue;
      // A system without the folder is skipped without a failure. Only files directly in the
      // folder count, and the extension must be ".ini" in lower case, as paths compare by their
      // characters.
      const auto each = [&](const fs::path& folder, auto check) {
         if (!fs::is_directory(folder))
            return;
         for (const fs::directory_entry& file : fs::directory_iterator(folder))
            if (file.path().extension() == L".ini")
            {
               ++files;
               check(utf8(file.path()));
            }
      };
      each(system.path() / L"rm" / L"PXIe System Modules", [](const std::string& path) {
         cPxieRemoteControllerIni remote;
         tStatusRecord status;
         remote.open(path.c_str(), 0, status);
         // The folder holds two kinds of module. This one code sends the file to the other class;
         // another error falls through to the expectation below and fails there.
         if (status.code == kZqDtErrInvalidArgument)  // not a remote module
         {
            cPxieEmbeddedControllerIni embedded;
            // A record of its own, because the first one already holds the error of the remote
            // class.
            tStatusRecord other;
            embedded.open(path.c_str(), 0, other);
            EXPECT_EQ(other.code, 0) << path;
            return;
         }
         EXPECT_EQ(status.code, 0) << path;
         // Discovery needs a label for the upstream link and one per port.
         std::vector<std::string> maps, labels;
         remote.getDownstreamTraversalMaps(maps, status);
         remote.getLabels(labels, status);
         // The calls share one record, so the check after them covers them all. With four
         // traversal maps, for instance, at least five labels are needed.
         EXPECT_NE(remote.getLinkWidthPerLabel(status), 0u) << path;
         EXPECT_EQ(status.code, 0) << path;
         EXPECT_GE(labels.size(), maps.size() + 1) << path;
      });
      each(system.path() / L"rm" / L"PXIe Chassis", [](const std::string& path) {
         cPxieChassisDriverDescIni chassis;
         tStatusRecord status;
         chassis.open(path.c_str(), 0, status);
         EXPECT_EQ(status.code, 0) << path;
      });
      each(system.path() / L"chassis", [](const std::string& path) {
         cChassisDescIni chassis;
         tStatusRecord status;
         chassis.open(path.c_str(), 0, status);
         // Vendor and model are read for their status alone; their text is not compared.
         std::string vendor, model;
         chassis.getVendor(vendor, status);
         chassis.getModel(model, status);
         EXPECT_TRUE(chassis.hasKey("Chassis", "TriggerBusList", status)) << path;
         EXPECT_EQ(status.code, 0) << path;
      });
   }
   EXPECT_GT(files, 0);
}

}  // namespace
