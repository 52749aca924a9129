// Link module descriptions built from PCI bridges: PXI remote controllers,
// upstream KVX modules and the trees of their component nodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/cPxi1RemoteControllerIni.h"
#include "pxiHardwareDatabase/cPxiUpstreamKvxIni.h"
#include "tests/pxiHardwareDatabase/tDescriptionFileTest.h"
#include "zqerr/codes.h"

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

// A bridge module: function 0 is an internal bridge with devices 0 and 3
// behind it; device 3 has functions 0 and 1. Function 2 of the module is a
// plain device.
const std::string kPxi1Remote =
   "[Controller]\n"
   "Type=ComplexBridge\n"
   "Vendor=Zequora\n"
   "Model=ZQ PXI-KVX-8\n"
   "RequireUserID=Yes\n"
   "PossibleLinkTypes=KVX-x1\n"
   "[ComplexBridge]\n"
   "FunctionList=0,2\n"
   "[Bridge]\n"
   "FunctionList=7\n"
   "[Function0]\n"
   "Type=InternalBridge\n"
   "ManufCode=0x1093\n"
   "ModelCode=0xC4C4\n"
   "DeviceList=0,3\n"
   "[Function0Device0]\n"
   "FunctionList=0\n"
   "[Function0Device0Function0]\n"
   "Type=ExternalBridge\n"
   "ManufCode=10b5\n"
   "ModelCode=8111\n"
   "DeviceList=9\n"
   "[Function0Device3]\n"
   "FunctionList=0,1\n"
   "[Function0Device3Function0]\n"
   "Type=Device\n"
   "ManufCode=0x1093\n"
   "ModelCode=0x7001\n"
   "SubsystemManufCode=0x1093\n"
   "SubsystemModelCode=0x7002\n"
   "[Function0Device3Function1]\n"
   "Type=Device\n"
   "ManufCode=0x1093\n"
   "ModelCode=0x7003\n"
   "[Function2]\n"
   "Type=Device\n"
   "ManufCode=0xFFFF\n"
   "ModelCode=0\n";

// Two details here carry the tests below. Function0 has a subsystem vendor but a model code of 0,
// while Function1 has both codes non-zero. TopologyDepth is present although the interface is
// PXIe, so a reader that took it without looking at the interface would show 3.
const std::string kUpstream =
   "[UpstreamKVX]\n"
   "Vendor=Zequora\n"
   "Model=ZQ PCIe-4430\n"
   "DownstreamImplicit=Yes\n"
   "InterfaceToHost=PXIe\n"
   "TopologyDepth=3\n"
   "OrderablePartNumber=784430-01\n"
   "PossibleLinkTypes=KVX-x4,KVX-x8\n"
   "DownstreamPortId=D1\n"
   "[Bridge]\n"
   "FunctionList=0,1\n"
   "[Function0]\n"
   "Type=ExternalBridge\n"
   "ManufCode=0x10b5\n"
   "ModelCode=0x8733\n"
   "SubsystemManufCode=0x1093\n"
   "SubsystemModelCode=0\n"
   "[Function1]\n"
   "Type=Device\n"
   "ManufCode=0x1093\n"
   "ModelCode=0x7400\n"
   "SubsystemManufCode=0x1093\n"
   "SubsystemModelCode=0x74AA\n";

class LinkModuleDescriptions : public tDescriptionFileTest
{
protected:
   LinkModuleDescriptions() : tDescriptionFileTest(L"kvx") {}
};

// Counts the reads of the component nodes' "Type" and fails the read past a
// budget, so that a parse that reads a node more than once per section ends
// at once instead of running through an exponential number of nodes.
class tCountingRemote : public cPxi1RemoteControllerIni
{
public:
   // The budget is the number of reads that may succeed: with 12, the thirteenth counted read
   // fails.
   explicit tCountingRemote(unsigned readBudget) : budget(readBudget) {}

   void getString(const char* section, const char* key, std::string& value,
                  tStatusRecord& status) override
   {
      // The increment stands last so that it runs only for a Type key in a section whose name
      // starts with "Function". The Type of [Controller] is read through the same method and must
      // not use up the budget.
      if (std::strcmp(key, "Type") == 0 && std::strncmp(section, "Function", 8) == 0 &&
          ++nodeReads > budget)
      {
         // The failed status is what ends the parse; the value is left as it was.
         status.code = -1;
         return;
      }
      cPxi1RemoteControllerIni::getString(section, key, value, status);
   }

   unsigned nodeReads = 0;

private:
   unsigned budget;
};

TEST_F(LinkModuleDescriptions, pxiRemoteControllerReadsItsTreeFromTheSectionOfItsType)
{
   cPxi1RemoteControllerIni remote;
   open(remote, kPxi1Remote, status);
   ASSERT_EQ(status.code, 0);
   std::string vendor, model;
   remote.getVendor(vendor, status);
   remote.getModel(model, status);
   EXPECT_EQ(vendor, "Zequora");
   EXPECT_EQ(model, "ZQ PXI-KVX-8");
   // ComplexBridge is reported as code 2, and the same type name selects the section that supplies
   // the function list.
   EXPECT_EQ(remote.getTypeCode(), 2u);
   EXPECT_TRUE(remote.getRequireUserId());
   EXPECT_FALSE(remote.isIntegrated());  // absent: false, no error
   EXPECT_EQ(remote.getPossibleLinkTypes(), std::vector<std::string>{"KVX-x1"});

   // "FunctionList" of ComplexBridge (0,2), not of Bridge (7).
   const auto& top = remote.getComponents();
   ASSERT_EQ(top.size(), 2u);
   const cKvxComponentNode& bridge = *top[0];
   EXPECT_EQ(bridge.getKind(), cKvxComponentNode::kInternalBridge);
   // A top-level component comes from a function list alone, with no device number in its section
   // name, and its device is 0.
   EXPECT_EQ(bridge.getDevice(), 0);
   EXPECT_EQ(bridge.getFunction(), 0);
   EXPECT_EQ(bridge.getManufCode(), 0x1093);
   EXPECT_EQ(bridge.getModelCode(), 0xC4C4);
   // Function0 has no SubsystemManufCode line; that is allowed and only leaves this flag false.
   EXPECT_FALSE(bridge.getHasSubsystemIds());

   // Children are counted over all listed devices: device 0 brings one function and device 3
   // brings two, which makes 3. Their section names are built by joining the parts, as in
   // Function0Device3Function1.
   ASSERT_EQ(bridge.getChildCount(), 3u);
   const cKvxComponentNode& external = bridge.getChild(0);
   EXPECT_EQ(external.getKind(), cKvxComponentNode::kExternalBridge);
   EXPECT_EQ(external.getManufCode(), 0x10b5);  // hexadecimal without "0x"
   EXPECT_EQ(external.getChildCount(), 0u);  // "DeviceList" only counts for internal bridges
   const cKvxComponentNode& first = bridge.getChild(1);
   EXPECT_EQ(first.getDevice(), 3);
   EXPECT_EQ(first.getFunction(), 0);
   EXPECT_TRUE(first.getHasSubsystemIds());
   EXPECT_EQ(first.getSubsystemModelCode(), 0x7002);
   const cKvxComponentNode& second = bridge.getChild(2);
   EXPECT_EQ(second.getDevice(), 3);
   EXPECT_EQ(second.getFunction(), 1);
   EXPECT_EQ(second.getModelCode(), 0x7003);

   const cKvxComponentNode& device = *top[1];
   EXPECT_EQ(device.getKind(), cKvxComponentNode::kDevice);
   EXPECT_EQ(device.getFunction(), 2);
   // 0xFFFF is the largest code that fits in 16 bits; the table of bad files refuses 0x10000.
   EXPECT_EQ(device.getManufCode(), 0xFFFF);
}

TEST_F(LinkModuleDescriptions, pxiRemoteControllerBridgeType)
{
   cPxi1RemoteControllerIni remote;
   // The type Bridge moves the lookup to the list in [Bridge], which holds 7. The base text has no
   // section for that function, so the last argument supplies one.
   open(remote,
        editIni(kPxi1Remote, {{"Type=ComplexBridge", "Type=Bridge"},
                              {"RequireUserID=Yes", "RequireUserID=No"}},
                "[Function7]\nType=Device\nManufCode=1\nModelCode=2\n"),
        status);
   ASSERT_EQ(status.code, 0);
   // Sections Function0 and Function2 are still in the text but no longer listed, so they yield no
   // component.
   ASSERT_EQ(remote.getComponents().size(), 1u);
   EXPECT_EQ(remote.getComponents()[0]->getFunction(), 7);
   EXPECT_FALSE(remote.getRequireUserId());
}

TEST_F(LinkModuleDescriptions, pxiRemoteControllerBadFiles)
{
   // A code above 16 bits is a failed read, while text that is not hexadecimal is a bad value. The
   // subsystem codes go together: both may be absent, but a vendor code without its model code is
   // not found. DeviceList=0,4 fails because there is no section Function0Device4 to hold a
   // function list. The row for the Integrated flag reuses the RequireUserID line, since the base
   // text has no Integrated line to edit.
   expectBadFiles<cPxi1RemoteControllerIni>(kPxi1Remote, {
      {"embedded type", {{"Type=ComplexBridge", "Type=Embedded"}}, kZqDtErrReadFailed},
      {"no type", {{"Type=ComplexBridge", ""}}, kZqDtErrNotFound},
      {"no vendor", {{"Vendor=Zequora", ""}}, kZqDtErrNotFound},
      {"user id in lower case", {{"RequireUserID=Yes", "RequireUserID=yes"}}, kZqDtErrBadValue},
      {"integrated in lower case", {{"RequireUserID=Yes", "Integrated=no"}}, kZqDtErrBadValue},
      {"no link types", {{"PossibleLinkTypes=KVX-x1", ""}}, kZqDtErrNotFound},
      {"no function list", {{"FunctionList=0,2", ""}}, kZqDtErrNotFound},
      {"function list not numbers", {{"FunctionList=0,2", "FunctionList=0,two"}}, kZqDtErrBadValue},
      {"listed function without section", {{"FunctionList=0,2", "FunctionList=0,4"}}, kZqDtErrNotFound},
      {"component code above 16 bits", {{"ManufCode=0xFFFF", "ManufCode=0x10000"}}, kZqDtErrReadFailed},
      {"component code not hexadecimal", {{"ModelCode=0", "ModelCode=zz"}}, kZqDtErrBadValue},
      {"component of unknown type", {{"Type=Device", "Type=Switch"}}, kZqDtErrReadFailed},
      {"internal bridge without devices", {{"DeviceList=0,3", ""}}, kZqDtErrNotFound},
      {"device without function list", {{"DeviceList=0,3", "DeviceList=0,4"}}, kZqDtErrNotFound},
      {"subsystem code above 16 bits", {{"SubsystemModelCode=0x7002", "SubsystemModelCode=0x17002"}},
       kZqDtErrReadFailed},
      {"subsystem model code missing", {{"SubsystemModelCode=0x7002", ""}}, kZqDtErrNotFound},
   });
}

TEST_F(LinkModuleDescriptions, failedNodeIsDroppedAndEarlierOnesStay)
{
   cPxi1RemoteControllerIni remote;
   // The edit must hit the whole line of function 2. Lines such as ModelCode=0x7001 begin with the
   // same characters but belong to function 0, which has to stay valid. The new value 0x1FFFF
   // needs 17 bits.
   open(remote, editIni(kPxi1Remote, {{"ModelCode=0", "ModelCode=0x1FFFF"}}), status);
   EXPECT_EQ(status.code, kZqDtErrReadFailed);
   // The components read before the error remain available although open reports a failure, so a
   // caller must look at the status and not at the number of components.
   ASSERT_EQ(remote.getComponents().size(), 1u);  // function 0 stays, function 2 is dropped
   EXPECT_EQ(remote.getComponents()[0]->getChildCount(), 3u);
}

TEST_F(LinkModuleDescriptions, repeatedNumbersReadEachSectionOnce)
{
   // Spelled out, 4 components of 16 children per level: 4 * 16^11 leaves.
   constexpr unsigned kLevels = 12;
   // One read per level is the whole budget; a second read of any section fails the parse.
   tCountingRemote remote(kLevels);
   open(remote, chainText(kLevels, "0,0,0,0"), status);
   ASSERT_EQ(status.code, 0);
   // With the budget as upper limit, an equal count also shows that no level was left out.
   EXPECT_EQ(remote.nodeReads, kLevels);

   const auto& top = remote.getComponents();
   ASSERT_EQ(top.size(), 4u);
   for (const auto& component : top)
      EXPECT_EQ(component, top[0]);  // one section, one node
   const cKvxComponentNode* node = top[0].get();
   // Levels 1 to 11 are internal bridges, and each pass steps down to the first child. After the
   // loop the node is the one of level 12, the device checked below.
   for (unsigned level = 1; level < kLevels; ++level)
   {
      ASSERT_EQ(node->getKind(), cKvxComponentNode::kInternalBridge) << level;
      EXPECT_EQ(node->getModelCode(), level);
      // Each entry of the device list gives one group, and each group holds four functions, so 4
      // times 4 makes the 16 children. Equal group pointers show that a repeated device shares its
      // whole group and not just the nodes in it.
      ASSERT_EQ(node->getChildGroups().size(), 4u);
      for (const auto& group : node->getChildGroups())
         EXPECT_EQ(group, node->getChildGroups()[0]) << level;
      ASSERT_EQ(node->getChildCount(), 16u);
      const cKvxComponentNode& child = node->getChild(0);
      // Addresses are compared, not values: separate nodes with equal content would not pass.
      for (size_t i = 1; i < 16; ++i)
         EXPECT_EQ(&node->getChild(i), &child) << level;
      EXPECT_EQ(child.getDevice(), 0);
      EXPECT_EQ(child.getFunction(), 0);
      // The reference leads into the tree held by the reader, so the pointer outlives this pass of
      // the loop.
      node = &child;
   }
   EXPECT_EQ(node->getKind(), cKvxComponentNode::kDevice);
   EXPECT_EQ(node->getModelCode(), kLevels);
   EXPECT_EQ(node->getChildCount(), 0u);
}

TEST_F(LinkModuleDescriptions, repeatedNumbersKeepTheOrderOfTheLists)
{
   cPxi1RemoteControllerIni remote;
   // Three lists get repeats: the functions of the module, the devices behind function 0, and the
   // functions of device 3. The last one also runs backwards, so sorting or dropping duplicates
   // would show in the results.
   open(remote,
        editIni(kPxi1Remote, {{"FunctionList=0,2", "FunctionList=0,2,0"},
                              {"DeviceList=0,3", "DeviceList=3,0,3"},
                              {"FunctionList=0,1", "FunctionList=1,0,1"}}),
        status);
   ASSERT_EQ(status.code, 0);
   const auto& top = remote.getComponents();
   ASSERT_EQ(top.size(), 3u);
   EXPECT_EQ(top[0]->getFunction(), 0);
   EXPECT_EQ(top[1]->getFunction(), 2);
   // The second 0 in the list yields the same node again, not a copy.
   EXPECT_EQ(top[2], top[0]);

   // Every entry of "DeviceList" in turn, each with its device's functions.
   const cKvxComponentNode& bridge = *top[0];
   std::vector<std::string> children;
   for (size_t i = 0; i < bridge.getChildCount(); ++i)
      children.push_back(std::to_string(bridge.getChild(i).getDevice()) + "." +
                         std::to_string(bridge.getChild(i).getFunction()));
   // The device list 3,0,3 is expanded in order. Device 3 gives functions 1,0,1, device 0 gives
   // function 0, and device 3 gives 1,0,1 again, so 3 + 1 + 3 makes 7 children.
   EXPECT_EQ(children, (std::vector<std::string>{"3.1", "3.0", "3.1", "0.0", "3.1", "3.0", "3.1"}));
   EXPECT_EQ(&bridge.getChild(0), &bridge.getChild(2));
   // Index 1 is function 0 of device 3, with the model code from its own section; index 3 is the
   // single function of device 0.
   EXPECT_EQ(bridge.getChild(1).getModelCode(), 0x7001);
   EXPECT_EQ(bridge.getChild(3).getKind(), cKvxComponentNode::kExternalBridge);
   // Valid indexes run from 0 to 6, so 7 is the first one past the end.
   EXPECT_THROW(bridge.getChild(7), std::out_of_range);

   // A node read on its own from a section, with the numbers it is given.
   cKvxComponentNode alone;
   // Device 5 and function 9 are taken from the arguments, not from the section name. The children
   // still come from the lists of Function0, hence the same 7 as above.
   alone.parse(remote, "Function0", 5, 9, status);
   ASSERT_EQ(status.code, 0);
   EXPECT_EQ(alone.getDevice(), 5);
   EXPECT_EQ(alone.getFunction(), 9);
   EXPECT_EQ(alone.getChildCount(), 7u);
}

TEST_F(LinkModuleDescriptions, treesDeeperThanAPciHierarchyAreRefused)
{
   cPxi1RemoteControllerIni deepest;
   // A list with the single entry 0 gives one child per level, so the tree is a plain chain.
   open(deepest, chainText(cKvxComponentNode::kMaxLevels, "0"), status);
   ASSERT_EQ(status.code, 0);
   const cKvxComponentNode* node = deepest.getComponents()[0].get();
   // Counting starts at 1 because the top component is itself a level; each step down adds one
   // until a node has no children.
   unsigned levels = 1;
   for (; node->getChildCount() > 0; ++levels)
      node = &node->getChild(0);
   EXPECT_EQ(levels, cKvxComponentNode::kMaxLevels);

   cPxi1RemoteControllerIni deeper;
   tStatusRecord refused;
   // One more level than the limit already makes open fail, so the limit itself is the last depth
   // accepted.
   open(deeper, chainText(cKvxComponentNode::kMaxLevels + 1, "0"), refused);
   EXPECT_EQ(refused.code, kZqDtErrReadFailed);
}

TEST_F(LinkModuleDescriptions, upstreamModule)
{
   cPxiUpstreamKvxIni upstream;
   open(upstream, kUpstream, status);
   ASSERT_EQ(status.code, 0);
   std::string model;
   upstream.getModel(model, status);
   EXPECT_EQ(model, "ZQ PCIe-4430");
   EXPECT_TRUE(upstream.getDownstreamImplicit());
   // The file has no IsController line; absence means false and is no error.
   EXPECT_FALSE(upstream.getIsController());
   EXPECT_EQ(upstream.getInterfaceToHost(), "PXIe");
   EXPECT_EQ(upstream.getTopologyDepth(), 0);  // read only for PXI1 modules
   EXPECT_EQ(upstream.getOrderablePartNumber(), "784430-01");
   EXPECT_EQ(upstream.getDownstreamPortId(), "D1");
   ASSERT_EQ(upstream.getComponents().size(), 2u);
   // The first component has only one subsystem code non-zero: the second's count.
   EXPECT_EQ(upstream.getSubsystemVendorId(), 0x1093);
   EXPECT_EQ(upstream.getSubsystemDeviceId(), 0x74AA);
   EXPECT_FALSE(upstream.supportsSysMon());
}

TEST_F(LinkModuleDescriptions, upstreamModuleOfThePxiGenerationReadsItsDepth)
{
   cPxiUpstreamKvxIni upstream;
   // The PXI1 interface makes the reader take TopologyDepth. The second edit sets the model code
   // of Function1 to 0, so neither component has a complete pair of subsystem codes any more.
   open(upstream,
        editIni(kUpstream, {{"InterfaceToHost=PXIe", "InterfaceToHost=PXI1"},
                            {"SubsystemModelCode=0x74AA", "SubsystemModelCode=0"},
                            {"OrderablePartNumber=784430-01", ""},
                            {"DownstreamImplicit=Yes", "IsController=Yes"}}),
        status);
   ASSERT_EQ(status.code, 0);
   EXPECT_EQ(upstream.getTopologyDepth(), 3);
   // Both components still carry the vendor code 0x1093, but a vendor without a non-zero model
   // code is not used. Both getters return 0 and no half of a pair.
   EXPECT_EQ(upstream.getSubsystemVendorId(), 0);
   EXPECT_EQ(upstream.getSubsystemDeviceId(), 0);
   EXPECT_EQ(upstream.getOrderablePartNumber(), "");
   // The last edit replaced the DownstreamImplicit line, so the key is absent and reads as false.
   EXPECT_FALSE(upstream.getDownstreamImplicit());
   EXPECT_TRUE(upstream.getIsController());
}

TEST_F(LinkModuleDescriptions, upstreamModuleBadFiles)
{
   // The depth rows need two edits, because TopologyDepth matters only once the interface is PXI1;
   // the PXIe text opens without its depth being read. Renaming [Bridge] to [Bridges] hides the
   // function list, which the module needs, and a flag spelled True is a bad value where Yes is
   // accepted.
   expectBadFiles<cPxiUpstreamKvxIni>(kUpstream, {
      {"no model", {{"Model=ZQ PCIe-4430", ""}}, kZqDtErrNotFound},
      {"implicit neither", {{"DownstreamImplicit=Yes", "DownstreamImplicit=True"}}, kZqDtErrBadValue},
      {"no interface", {{"InterfaceToHost=PXIe", ""}}, kZqDtErrNotFound},
      {"PXI1 without depth", {{"InterfaceToHost=PXIe", "InterfaceToHost=PXI1"}, {"TopologyDepth=3", ""}},
       kZqDtErrNotFound},
      {"PXI1 depth not a number", {{"InterfaceToHost=PXIe", "InterfaceToHost=PXI1"},
                                   {"TopologyDepth=3", "TopologyDepth=deep"}}, kZqDtErrReadFailed},
      {"no port id", {{"DownstreamPortId=D1", ""}}, kZqDtErrNotFound},
      {"no link types", {{"PossibleLinkTypes=KVX-x4,KVX-x8", ""}}, kZqDtErrNotFound},
      {"no bridge list", {{"[Bridge]", "[Bridges]"}}, kZqDtErrNotFound},
   });
}

}  // namespace
