// Controller descriptions: PXIe remote controllers (the chassis link modules),
// PXIe and PXI embedded controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pxiHardwareDatabase/cPxi1EmbeddedControllerIni.h"
#include "pxiHardwareDatabase/cPxieEmbeddedControllerIni.h"
#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxidrivertools/containers/tTextBuffer.h"
#include "tests/pxiHardwareDatabase/tDescriptionFileTest.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0;
using Strings = std::vector<std::string>;

namespace {

// Checks three controller readers against complete ini texts and against edited copies of them.
// kRemote and kPxi1Embedded are valid bases: a test opens one whole, or changes a few lines
// through editIni or an expectBadFiles table, so a result can be traced to those lines. The edits
// name the old line by its text, so a change to a base text has to be repeated in the edits that
// quote it. Many errors already show in the status of open, while some absent optional data is
// reported only when its getter is called.
const std::string kRemote =
   "; a chassis link module\n"
   "[ModuleId]\n"
   "Vendor=Zequora\n"
   "Model=ZQ PXIe-4410\n"
   "OrderablePartNumber=784410-01\n"
   "[ModuleParams]\n"
   "ModuleStyle=Remote\n"
   "Integrated=No\n"
   "PossibleLinkTypes=KVX-x4,KVX-x1\n"
   "UnsupportedLinkTypes=KVX-x8\n"
   "DownstreamPorts=1,2\n"
   "Labels=1,2,3\n"
   "LinkWidthPerLabel=4\n"
   "[UpstreamPort]\n"
   "TraversalMap=d0f0,-\n"
   "[DownstreamPort1]\n"
   "TraversalMap=d0f0\n"
   "[DownstreamPort2]\n"
   "TraversalMap=d1f0\n";

class ControllerDescriptions : public tDescriptionFileTest
{
protected:
   ControllerDescriptions() : tDescriptionFileTest(L"controllers") {}
};

TEST_F(ControllerDescriptions, remoteControllerGivesItsPortLayout)
{
   cPxieRemoteControllerIni remote;
   open(remote, kRemote, status);
   ASSERT_EQ(status.code, 0);

   std::string vendor, model, upstream;
   // The preset entries must be gone afterwards: these getters replace the content of the list and
   // do not append to it.
   Strings downstream{"replaced"}, labels{"replaced"};
   remote.getVendor(vendor, status);
   remote.getModel(model, status);
   remote.getUpstreamTraversalMap(upstream, status);
   remote.getDownstreamTraversalMaps(downstream, status);
   remote.getLabels(labels, status);
   const uint32_t width = remote.getLinkWidthPerLabel(status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(vendor, "Zequora");
   EXPECT_EQ(model, "ZQ PXIe-4410");
   // The comma is part of the value here. The upstream map comes back as one string, unlike the
   // comma-separated lists below.
   EXPECT_EQ(upstream, "d0f0,-");
   // Each number in DownstreamPorts leads to the section DownstreamPort with that number, so 1,2
   // collects d0f0 and then d1f0.
   EXPECT_EQ(downstream, (Strings{"d0f0", "d1f0"}));
   EXPECT_EQ(labels, (Strings{"1", "2", "3"}));
   EXPECT_EQ(width, 4u);
   EXPECT_EQ(remote.getOrderablePartNumber(), "784410-01");
   EXPECT_FALSE(remote.isIntegrated());
   EXPECT_EQ(remote.getPossibleLinkTypes(), (Strings{"KVX-x4", "KVX-x1"}));
   EXPECT_EQ(remote.getUnsupportedLinkTypes(), (Strings{"KVX-x8"}));
   EXPECT_FALSE(remote.supportsSysMon());
}

TEST_F(ControllerDescriptions, remoteControllerPortsFollowTheOrderOfDownstreamPorts)
{
   cPxieRemoteControllerIni remote;
   // With 2,1 the map of DownstreamPort2 comes first, although its section stands last in the
   // file. The position in the result therefore follows the list, not the port number or the file.
   open(remote, editIni(kRemote, {{"DownstreamPorts=1,2", "DownstreamPorts=2,1"}}), status);
   Strings downstream;
   remote.getDownstreamTraversalMaps(downstream, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(downstream, (Strings{"d1f0", "d0f0"}));
}

TEST_F(ControllerDescriptions, remoteControllerWithoutDownstreamPorts)
{
   cPxieRemoteControllerIni remote;
   // Labels and width are not even looked at without ports.
   open(remote,
        editIni(kRemote, {{"DownstreamPorts=1,2", ""}, {"LinkWidthPerLabel=4", "LinkWidthPerLabel=2"}}),
        status);
   // Width 2 makes open fail when ports are listed, as the table of bad files shows, so success
   // here proves that the value was skipped.
   ASSERT_EQ(status.code, 0);
   std::string upstream;
   remote.getUpstreamTraversalMap(upstream, status);
   EXPECT_EQ(upstream, "d0f0,-");

   struct tGetter
   {
      const char* what;
      // A plain function pointer is enough because the lambdas below capture nothing; the reader
      // and the status come in as arguments.
      void (*get)(cPxieRemoteControllerIni&, tStatusRecord&);
   };
   for (const tGetter& g :
        {tGetter{"downstream", [](cPxieRemoteControllerIni& r, tStatusRecord& s) {
            Strings maps{"kept"};
            r.getDownstreamTraversalMaps(maps, s);
            // On failure the caller's list keeps its old entry and is not cleared.
            EXPECT_EQ(maps, Strings{"kept"});
         }},
         tGetter{"labels", [](cPxieRemoteControllerIni& r, tStatusRecord& s) {
            Strings labels;
            r.getLabels(labels, s);
            EXPECT_TRUE(labels.empty());
         }},
         tGetter{"width", [](cPxieRemoteControllerIni& r, tStatusRecord& s) {
            EXPECT_EQ(r.getLinkWidthPerLabel(s), 0u);
         }}})
   {
      // Each getter starts with a clean record and so has to report the missing ports itself.
      tStatusRecord own;
      g.get(remote, own);
      EXPECT_EQ(own.code, kZqDtErrNotFound) << g.what;
   }
}

TEST_F(ControllerDescriptions, remoteControllerOptionalKeys)
{
   cPxieRemoteControllerIni remote;
   open(remote,
        editIni(kRemote, {{"OrderablePartNumber=784410-01", ""},
                          {"Integrated=No", "Integrated=Yes"},
                          {"UnsupportedLinkTypes=KVX-x8", ""},
                          {"LinkWidthPerLabel=4", ""}}),
        status);
   // A missing width does not stop the open even though ports are listed. It comes out below as 0
   // with a not-found code from the getter, whereas missing labels with listed ports fail the
   // open.
   ASSERT_EQ(status.code, 0);
   EXPECT_TRUE(remote.isIntegrated());
   EXPECT_EQ(remote.getOrderablePartNumber(), "");
   EXPECT_TRUE(remote.getUnsupportedLinkTypes().empty());
   Strings labels;
   remote.getLabels(labels, status);
   EXPECT_EQ(labels.size(), 3u);
   // The expected failure goes into a record of its own and leaves the shared status at 0.
   tStatusRecord width;
   EXPECT_EQ(remote.getLinkWidthPerLabel(width), 0u);
   EXPECT_EQ(width.code, kZqDtErrNotFound);

   cPxieRemoteControllerIni noFlag;
   tStatusRecord own;
   // Without the key the flag is false and no error is set. A key that is present must say Yes or
   // No in exactly that spelling, as the rows with "yes" and "1" in the bad file table show.
   open(noFlag, editIni(kRemote, {{"Integrated=No", ""}}), own);
   EXPECT_EQ(own.code, 0);
   EXPECT_FALSE(noFlag.isIntegrated());
}

TEST_F(ControllerDescriptions, remoteControllerAcceptedLinkWidths)
{
   // These widths pass, while 0 and 2 are refused in the table below; being a power of two is
   // therefore not enough.
   for (uint32_t width : {1u, 4u, 8u, 16u})
   {
      cPxieRemoteControllerIni remote;
      tStatusRecord own;
      open(remote,
           editIni(kRemote, {{"LinkWidthPerLabel=4", "LinkWidthPerLabel=" + std::to_string(width)}}),
           own);
      EXPECT_EQ(own.code, 0) << width;
      EXPECT_EQ(remote.getLinkWidthPerLabel(own), width);
   }
}

TEST_F(ControllerDescriptions, remoteControllerBadFiles)
{
   // Each row holds a label, the edits that spoil the valid text and the code expected for it; an
   // empty replacement removes the line. The codes keep the causes apart: an absent key or section
   // is not found, a wrong style is an invalid argument, a readable but unaccepted value such as
   // width 2 is a bad value, and x4, which is no number, is a failed read. With
   // DownstreamPorts=1,3 the open fails because there is no section DownstreamPort3.
   expectBadFiles<cPxieRemoteControllerIni>(kRemote, {
      {"embedded style", {{"ModuleStyle=Remote", "ModuleStyle=Embedded"}}, kZqDtErrInvalidArgument},
      {"style in lower case", {{"ModuleStyle=Remote", "ModuleStyle=remote"}}, kZqDtErrInvalidArgument},
      {"no style", {{"ModuleStyle=Remote", ""}}, kZqDtErrNotFound},
      {"no vendor", {{"Vendor=Zequora", ""}}, kZqDtErrNotFound},
      {"no model", {{"Model=ZQ PXIe-4410", ""}}, kZqDtErrNotFound},
      {"section name in another case", {{"[ModuleId]", "[moduleid]"}}, kZqDtErrNotFound},
      {"integrated in lower case", {{"Integrated=No", "Integrated=yes"}}, kZqDtErrBadValue},
      {"integrated neither", {{"Integrated=No", "Integrated=1"}}, kZqDtErrBadValue},
      {"no link types", {{"PossibleLinkTypes=KVX-x4,KVX-x1", ""}}, kZqDtErrNotFound},
      {"no upstream map", {{"TraversalMap=d0f0,-", ""}}, kZqDtErrNotFound},
      {"listed port without section", {{"DownstreamPorts=1,2", "DownstreamPorts=1,3"}}, kZqDtErrNotFound},
      {"ports without labels", {{"Labels=1,2,3", ""}}, kZqDtErrNotFound},
      {"width 2", {{"LinkWidthPerLabel=4", "LinkWidthPerLabel=2"}}, kZqDtErrBadValue},
      {"width 0", {{"LinkWidthPerLabel=4", "LinkWidthPerLabel=0"}}, kZqDtErrBadValue},
      {"width not a number", {{"LinkWidthPerLabel=4", "LinkWidthPerLabel=x4"}}, kZqDtErrReadFailed},
   });
}

TEST_F(ControllerDescriptions, embeddedPxieController)
{
   // The monitoring flag stands in [ModuleId] here, while the PXI text further down has it in
   // [Controller].
   const std::string text =
      "[ModuleId]\nVendor=Zequora\nModel=ZQ PXIe-8840\nSupportsSysMon=1\n"
      "[ModuleParams]\nModuleStyle=Embedded\nSupportedNonBackplaneInterfaces=USB,Ethernet\n"
      "[SysMon]\nCpuName=Core\n";
   cPxieEmbeddedControllerIni embedded;
   open(embedded, text, status);
   ASSERT_EQ(status.code, 0);
   std::string vendor, model, cpu;
   Strings interfaces{"replaced"};
   embedded.getVendor(vendor, status);
   embedded.getModel(model, status);
   embedded.getSupportedNonBackplaneInterfaces(interfaces, status);
   embedded.getCpuName(cpu, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(vendor, "Zequora");
   EXPECT_EQ(model, "ZQ PXIe-8840");
   EXPECT_EQ(interfaces, (Strings{"USB", "Ethernet"}));
   EXPECT_EQ(cpu, "Core");
   EXPECT_TRUE(embedded.supportsSysMon());
   // Starts as true so that the check below can tell an untouched value from one set to false: the
   // key is absent, and the getter only reports that.
   bool crc = true;
   embedded.supportsTempCrc(crc, status);
   EXPECT_EQ(status.code, kZqDtErrNotFound);
   EXPECT_TRUE(crc);

   // A remote module's file is refused, and so is the embedded file by the
   // remote controller class.
   cPxieEmbeddedControllerIni notEmbedded;
   // The shared status now holds the not-found code from the CRC query, and an open given a failed
   // status would do nothing. Both refusals therefore need fresh records.
   tStatusRecord own;
   open(notEmbedded, kRemote, own);
   EXPECT_EQ(own.code, kZqDtErrReadFailed);
   cPxieRemoteControllerIni notRemote;
   tStatusRecord other;
   open(notRemote, text, other);
   // The two classes refuse the other kind of file with different codes: the embedded reader with
   // a failed read, the remote reader with an invalid argument.
   EXPECT_EQ(other.code, kZqDtErrInvalidArgument);
}

// IDSELList says which IDSEL keys are looked up. Number 5 is listed without an IDSEL5 line, and
// 4660 is decimal for 0x1234, which does not fit in one byte; the checks below use both.
const std::string kPxi1Embedded =
   "[Controller]\n"
   "Type=Embedded\n"
   "Vendor=Zequora\n"
   "Model=ZQ PXI-8110\n"
   "SMBIOSProduct=PXI-8110\n"
   "IsUnknownController=Yes\n"
   "SupportedNonBackplaneInterfaces=USB\n"
   "SupportsSysMon=0\n"
   "[Embedded]\n"
   "PCISlotPath=MR00:E0,08\n"
   "IDSELList=0,3,5\n"
   "IDSEL0=31\n"
   "IDSEL3=4660\n"
   "[SysMon]\n"
   "SupportsTempCRC=1\n";

TEST_F(ControllerDescriptions, embeddedPxiController)
{
   cPxi1EmbeddedControllerIni embedded;
   open(embedded, kPxi1Embedded, status);
   ASSERT_EQ(status.code, 0);
   std::string model;
   embedded.getModel(model, status);
   EXPECT_EQ(model, "ZQ PXI-8110");
   EXPECT_EQ(embedded.getSmbiosProduct(), "PXI-8110");
   // An absent exact product name is an empty string, and the open still succeeds.
   EXPECT_EQ(embedded.getSmbiosProductExact(), "");
   EXPECT_TRUE(embedded.getInconclusiveProductNames().empty());
   EXPECT_TRUE(embedded.getIsUnknownController());
   nZqPxiDriverTools_1_0::tTextBuffer slotPath;
   // The path is turned back into text from its parsed form, so equality with the line in the file
   // shows that nothing was lost on the way in or out.
   embedded.getPciSlotPath().toText(slotPath, status);
   EXPECT_STREQ(slotPath.c_str(), "MR00:E0,08");
   EXPECT_EQ(embedded.getIdsel(0), 31);
   EXPECT_EQ(embedded.getIdsel(3), 0x34);  // the low byte of 0x1234
   EXPECT_EQ(embedded.getIdsel(5), 0xFF);  // listed without a key
   // Number 1 is not in the list at all and gives the same 0xFF as the listed number 5, so a
   // caller cannot tell the two cases apart.
   EXPECT_EQ(embedded.getIdsel(1), 0xFF);
   EXPECT_FALSE(embedded.supportsSysMon());
   // Starts as false, so the true checked below must come from the file.
   bool crc = false;
   embedded.supportsTempCrc(crc, status);
   EXPECT_TRUE(crc);
   EXPECT_EQ(status.code, 0);
}

TEST_F(ControllerDescriptions, embeddedPxiControllerBadFiles)
{
   // Numbers in IDSELList are checked before use: 32 and -1 are bad values, as is the non-number
   // x. A value such as IDSEL3=many goes wrong in the reading of the number itself and gives a
   // failed read. The slot path must be present and must parse, so ZZ in place of hexadecimal
   // digits is an invalid argument.
   expectBadFiles<cPxi1EmbeddedControllerIni>(kPxi1Embedded, {
      {"bridge type", {{"Type=Embedded", "Type=Bridge"}}, kZqDtErrReadFailed},
      {"no slot path", {{"PCISlotPath=MR00:E0,08", ""}}, kZqDtErrNotFound},
      {"slot path not hexadecimal", {{"PCISlotPath=MR00:E0,08", "PCISlotPath=MR00:ZZ"}},
       kZqDtErrInvalidArgument},
      {"no model", {{"Model=ZQ PXI-8110", ""}}, kZqDtErrNotFound},
      {"IDSEL list item not a number", {{"IDSELList=0,3,5", "IDSELList=0,x"}}, kZqDtErrBadValue},
      {"IDSEL number beyond the map", {{"IDSELList=0,3,5", "IDSELList=0,32"}}, kZqDtErrBadValue},
      {"negative IDSEL number", {{"IDSELList=0,3,5", "IDSELList=-1"}}, kZqDtErrBadValue},
      {"IDSEL value not a number", {{"IDSEL3=4660", "IDSEL3=many"}}, kZqDtErrReadFailed},
   });
}

TEST_F(ControllerDescriptions, embeddedPxiControllerWithoutOptionalKeys)
{
   cPxi1EmbeddedControllerIni embedded;
   open(embedded,
        editIni(kPxi1Embedded, {{"SMBIOSProduct=PXI-8110", ""},
                                {"IsUnknownController=Yes", ""},
                                {"SupportedNonBackplaneInterfaces=USB", ""},
                                {"IDSELList=0,3,5", ""}}),
        status);
   ASSERT_EQ(status.code, 0);
   EXPECT_FALSE(embedded.getIsUnknownController());
   EXPECT_EQ(embedded.getSmbiosProduct(), "");
   // The line IDSEL0=31 is still in the file, but without the list it is not looked up and the
   // entry stays at 0xFF.
   EXPECT_EQ(embedded.getIdsel(0), 0xFF);
   // For this optional key, absence means an empty list, so the preset entry has to disappear.
   Strings interfaces{"replaced"};
   embedded.getSupportedNonBackplaneInterfaces(interfaces, status);
   EXPECT_TRUE(interfaces.empty());
}

}  // namespace
