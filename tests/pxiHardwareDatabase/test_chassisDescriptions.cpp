// The common opening of description files and the two chassis descriptions.
#include <gtest/gtest.h>

#include <string>

#include "pxiHardwareDatabase/cChassisDescIni.h"
#include "pxiHardwareDatabase/cPxieChassisDriverDescIni.h"
#include "tests/pxiHardwareDatabase/tDescriptionFileTest.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

// Feeds short ini texts to the two chassis description readers and checks the status code and the
// values they give back. cChassisDescIni accepts section and key names in any letter case and
// opens without a vendor, while cPxieChassisDriverDescIni matches names exactly and refuses a file
// that lacks vendor or model. The tests look at the status after opening, before they trust a
// getter. An open that receives an already failed status does nothing, so loops and repeated opens
// take a fresh record for each file.
class ChassisDescriptions : public tDescriptionFileTest
{
protected:
   ChassisDescriptions() : tDescriptionFileTest(L"chassis") {}
};

TEST_F(ChassisDescriptions, standardFileIsReadWithoutRegardToCase)
{
   cChassisDescIni chassis;
   open(chassis,
        "[chassis]\nvendor=Zequora\nMODEL=ZQ PXIe-1088\n"
        "starsystemtimingsetlist=1\nTriggerBusList=1\n",
        status);
   ASSERT_EQ(status.code, 0);
   std::string vendor, model;
   chassis.getVendor(vendor, status);
   chassis.getModel(model, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(vendor, "Zequora");
   EXPECT_EQ(model, "ZQ PXIe-1088");
   EXPECT_TRUE(chassis.getHasStarSystemTiming());
   EXPECT_FALSE(chassis.supportsSysMon());
}

TEST_F(ChassisDescriptions, standardFileIsOpenedReadOnly)
{
   cChassisDescIni chassis;
   open(chassis, "[Chassis]\nVendor=V\nModel=M\n", status);
   ASSERT_EQ(status.code, 0);
   EXPECT_FALSE(chassis.getHasStarSystemTiming());
   // The open succeeded, so the read-only code checked next can come from this write alone.
   chassis.setString("Chassis", "Vendor", "W", status);
   EXPECT_EQ(status.code, kZqDtErrReadOnly);
}

TEST_F(ChassisDescriptions, standardFileWithoutVendorOpensAndFailsWhenAsked)
{
   cChassisDescIni chassis;
   open(chassis, "[Chassis]\nModel=M\n", status);
   ASSERT_EQ(status.code, 0);
   // The preset text shows that a failing getter leaves the caller's string as it was.
   std::string vendor = "before";
   chassis.getVendor(vendor, status);
   EXPECT_EQ(status.code, kZqDtErrNotFound);
   EXPECT_EQ(vendor, "before");
}

TEST_F(ChassisDescriptions, driverDescriptionMatchesNamesExactly)
{
   cPxieChassisDriverDescIni chassis;
   // The same lower-case spellings open without error in the standard class above.
   open(chassis, "[chassis]\nvendor=Zequora\nModel=ZQ PXIe-1088\n", status);
   EXPECT_EQ(status.code, kZqDtErrNotFound);
}

TEST_F(ChassisDescriptions, driverDescriptionNeedsVendorAndModel)
{
   for (const char* text : {"[Chassis]\nVendor=V\n", "[Chassis]\nModel=M\n"})
   {
      // A record shared by both texts would still hold the first failure, and the second check
      // would pass without its file being read.
      tStatusRecord own;
      cPxieChassisDriverDescIni chassis;
      open(chassis, text, own);
      EXPECT_EQ(own.code, kZqDtErrNotFound) << text;
   }
}

TEST_F(ChassisDescriptions, driverDescriptionSystemMonitoring)
{
   struct tCase
   {
      const char* line;
      bool expected;
   };
   // 7 counts as true just like 1, so the value is not compared with 1; "yes" gives false and
   // still lets the file open.
   for (const tCase& c : {tCase{"", false}, tCase{"SupportsSysMon=0\n", false},
                          tCase{"SupportsSysMon=1\n", true}, tCase{"SupportsSysMon=7\n", true},
                          tCase{"SupportsSysMon=yes\n", false}})
   {
      tStatusRecord own;
      cPxieChassisDriverDescIni chassis;
      open(chassis, std::string("[Chassis]\nVendor=V\nModel=M\n") + c.line, own);
      ASSERT_EQ(own.code, 0) << c.line;
      EXPECT_EQ(chassis.supportsSysMon(), c.expected) << c.line;
      // Asking never touches a status of the caller.
      std::string vendor;
      chassis.getVendor(vendor, own);
      EXPECT_EQ(own.code, 0);
      EXPECT_EQ(vendor, "V");
   }
}

TEST_F(ChassisDescriptions, unreadableFileLeavesTheOpenCodeAndIsNotParsed)
{
   cPxieChassisDriverDescIni chassis;
   chassis.open(folder.utf8("missing.ini").c_str(), 0, status);
   EXPECT_EQ(status.code, kZqDtErrFileOpen);

   tStatusRecord empty;
   chassis.open("", 0, empty);
   EXPECT_EQ(empty.code, kZqDtErrEmptyPath);

   // A failed status makes open do nothing.
   tStatusRecord failed;
   // The file is valid, so the unchanged -1 and the null document prove that it was not read.
   failed.code = -1;
   cChassisDescIni standard;
   standard.open(folder.write("c.ini", "[Chassis]\nVendor=V\nModel=M\n").c_str(), 0, failed);
   EXPECT_EQ(failed.code, -1);
   EXPECT_EQ(standard.getDocument(), nullptr);
}

TEST_F(ChassisDescriptions, wideOpenRunsTheSameOpening)
{
   const std::string path = folder.write(L"Ch\u00e2ssis.ini", "[chassis]\nvendor=V\nmodel=M\n");
   // UTF-8 never needs fewer bytes than UTF-16 needs units, so the byte count is large enough for
   // the wide text.
   std::wstring wide(path.size(), L'\0');
   // Length -1 makes the call convert and count the terminator, which the subtraction drops again.
   // For the file name alone, 12 bytes become 11 characters: the call returns 12 and the string is
   // cut to 11.
   wide.resize(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0],
                                   static_cast<int>(wide.size() + 1)) - 1);
   cChassisDescIni chassis;
   chassis.openW(wide.c_str(), 0, status);
   ASSERT_EQ(status.code, 0);
   std::string model;
   chassis.getModel(model, status);
   EXPECT_EQ(model, "M");
}

}  // namespace
