// The sample systems under systems/: every system file is read by all three
// libraries, and each link module in a system slot fits its description file the
// way the plug-in's link walk needs it (its ports found at their traversal maps,
// every label used up, a host link card above its upstream port).
#include "SimTestSupport.h"

#include <map>

using namespace simtest;

namespace
{

// These entries return their status, 0 for success, and hand out results through pointers. The
// query library's types further down take a status object instead.
typedef int32_t (*OpenSession_t)(uint32_t, uint32_t*);
typedef int32_t (*FindParentBridgeForBus_t)(uint32_t, uint8_t, uint32_t*);
typedef int32_t (*FindBridgeBySlotPath_t)(uint32_t, const char*, uint32_t*);
typedef int32_t (*GetBridgeParent_t)(uint32_t, uint32_t, uint32_t*);
typedef int32_t (*GetBridgeAddress_t)(uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*);
typedef int32_t (*GetBridgeSlotPath_t)(uint32_t, uint32_t, char*, uint32_t*);
typedef int32_t (*GetAttributeU32_t)(uint32_t, uint32_t, uint32_t, uint32_t*);
typedef int32_t (*Bridge_t)(uint32_t, uint32_t);
typedef int32_t (*openList_t)(uint32_t*, uint64_t*);
typedef int32_t (*getNthItem_t)(uint64_t, uint32_t, uint64_t*);
typedef int32_t (*finderU32_t)(uint64_t, uint32_t, uint32_t*);
// This differs from OpenSession_t above by the case of one letter: that one is for zqpcibrd, this
// one for zqqpxi.
typedef uint64_t (*openSession_t)(uint32_t, tTestStatus*);
typedef uint64_t (*openByNumber_t)(uint64_t, uint32_t, tTestStatus*);
typedef uint64_t (*handleOf_t)(uint64_t, tTestStatus*);
typedef uint64_t (*next_t)(uint64_t, uint64_t*, tTestStatus*);
typedef uint32_t (*getU32_t)(uint64_t, uint32_t, tTestStatus*);
typedef const char* (*getString_t)(uint64_t, uint32_t, tTestStatus*);

std::string sampleFolder(const std::string& name)
{
   return sourceFolder() + "systems\\" + name + "\\";
}

// Just enough INI reading for the description files: [section] and key=value.
std::map<std::string, std::map<std::string, std::string>> readIni(const std::string& path)
{
   // Nothing is trimmed, so blanks around '=' become part of the key or value. A key ahead of the
   // first section is stored under an empty section name, and the last of several equal keys wins.
   std::map<std::string, std::map<std::string, std::string>> ini;
   std::string section;
   for (const std::string& line : splitLines(readFile(path)))
   {
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[')
         section = line.substr(1, line.find(']') - 1);
      else if (line.find('=') != std::string::npos)
         ini[section][line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
   }
   return ini;
}

// An empty text gives no parts, so an empty traversal map leaves the path as it is. Blanks around
// commas are kept.
std::vector<std::string> split(const std::string& text)
{
   std::vector<std::string> parts;
   std::string part;
   std::istringstream in(text);
   while (std::getline(in, part, ',')) parts.push_back(part);
   return parts;
}

// Slot path nodes, deepest first, and the traversal map rules of the
// descriptions: "dNfM" adds a node at the front, "-" removes the front node.
std::vector<unsigned> nodesOf(const std::string& mr)
{
   // The part up to the colon is skipped and the rest is read as hexadecimal: "00,E0" after the
   // colon becomes {0x00, 0xE0}.
   std::vector<unsigned> nodes;
   for (const std::string& n : split(mr.substr(mr.find(':') + 1))) nodes.push_back(std::stoul(n, nullptr, 16));
   return nodes;
}

// The tokens are applied from left to right on a copy, so the caller can start from the same path
// for each port. For example "-,d1f0" on {0x00, 0xE0} first removes 0x00 and then adds 0x08, which
// gives {0x08, 0xE0}. A "-" on an empty path does nothing.
std::vector<unsigned> applyMap(std::vector<unsigned> nodes, const std::string& map)
{
   for (const std::string& token : split(map))
   {
      unsigned d = 0, f = 0;
      if (token == "-")
      {
         if (!nodes.empty()) nodes.erase(nodes.begin());
      }
      else
      {
         EXPECT_EQ(2, std::sscanf(token.c_str(), "d%uf%u", &d, &f)) << map;
         // A node holds the device in its upper five bits and the function in its lower three:
         // d28f0 is 28 * 8 + 0 = 0xE0.
         nodes.insert(nodes.begin(), d * 8 + f);
      }
   }
   return nodes;
}

// Reverses nodesOf: the prefix up to the colon comes from mr and the nodes follow as two-digit
// upper-case hexadecimal, so {0x08, 0xE0} is written as "08,E0".
std::string textOf(const std::string& mr, const std::vector<unsigned>& nodes)
{
   std::string text = mr.substr(0, mr.find(':') + 1);
   char part[8];
   for (size_t i = 0; i < nodes.size(); ++i)
   {
      std::snprintf(part, sizeof part, i ? ",%02X" : "%02X", nodes[i]);
      text += part;
   }
   return text;
}

// The model is also the name of the module's description file, so it must match the file name
// without ".ini".
struct tModule
{
   std::string model;
   unsigned bus, device, function;
};

// The value is attribute 0x20000300 of the port's bridge. The label is the first of those that the
// port takes up.
struct tPort
{
   uint32_t value;
   std::string label;
};

// A test calls use() first, since the helpers need the loaded libraries and the session. It then
// takes the modules from the query library and follows each one through the bridge library with
// walk.
class SampleSystem : public ::testing::Test
{
protected:
   void use(const std::string& name)
   {
      folder = sampleFolder(name);
      // The system is chosen before the libraries are loaded, so that all three start with the
      // same file.
      pointSimulatorAt((folder + "system.json").c_str(), nullptr);
      pci.reset(new tLibrary(library("zqpcibrd.dll")));
      finder.reset(new tLibrary(library("zqkvxf.dll")));
      qpxi.reset(new tLibrary(library("zqqpxi.dll")));
      ASSERT_EQ(0, pci->get<OpenSession_t>("ZqPciBrd_OpenSession")(0, &session)) << folder;
   }
   // This runs before the fixture's members are destroyed, so the libraries are still loaded when
   // the paths are cleared.
   void TearDown() override { pointSimulatorAt(nullptr, nullptr); }

   // The first device in slot 1 of every chassis, as the system description says.
   std::vector<tModule> systemSlotModules()
   {
      // One status serves the whole walk, so the check at the end reports an error from an earlier
      // step as well.
      tTestStatus s;
      uint64_t pxiSession = qpxi->get<openSession_t>("zqqpxi_openPXISession")(0, &s);
      auto container = qpxi->get<openByNumber_t>("zqqpxi_getItemContainer");
      auto next = qpxi->get<next_t>("zqqpxi_ItemIterator_nextItem");
      auto end = qpxi->get<handleOf_t>("zqqpxi_ItemIterator_end");
      uint64_t chassis = container(pxiSession, 0, &s);
      std::vector<tModule> modules;
      // The loop header has no step of its own because next moves the iterator through the
      // pointer.
      for (uint64_t it = qpxi->get<handleOf_t>("zqqpxi_ItemIterator_begin")(chassis, &s); it != end(chassis, &s);)
      {
         uint64_t c = next(chassis, &it, &s);
         uint64_t slot = qpxi->get<openByNumber_t>("zqqpxi_openSlotByNumber")(c, 1, &s);
         uint64_t devices = container(slot, 0x2000, &s);
         uint64_t d = qpxi->get<handleOf_t>("zqqpxi_ItemIterator_begin")(devices, &s);
         // A chassis whose slot 1 is empty adds no module, so the result can be shorter than the
         // list of chassis.
         if (d != end(devices, &s))
         {
            uint64_t device = next(devices, &d, &s);
            auto u32 = qpxi->get<getU32_t>("zqqpxi_getU32Attribute");
            const char* model = qpxi->get<getString_t>("zqqpxi_getStringAttribute")(device, 0x1001, &s);
            // The ids 0x3000, 0x3001 and 0x3002 are bus, device and function, in the order of the
            // fields of tModule.
            modules.push_back({model ? model : "", u32(device, 0x3000, &s), u32(device, 0x3001, &s),
                               u32(device, 0x3002, &s)});
         }
      }
      EXPECT_EQ(0, s.code) << s.text();
      return modules;
   }

   uint32_t attribute(uint32_t bridge, uint32_t id)
   {
      uint32_t v = 0;
      EXPECT_EQ(0, pci->get<GetAttributeU32_t>("ZqPciBrd_GetAttributeU32")(session, bridge, id, &v));
      return v;
   }
   uint32_t openWidth(uint32_t bridge)
   {
      // The width is read between opening and closing the bridge, unlike the link and port values,
      // which walk reads without opening it.
      EXPECT_EQ(0, pci->get<Bridge_t>("ZqPciBrd_OpenBridge")(session, bridge));
      uint32_t width = attribute(bridge, 0x20000b00);
      EXPECT_EQ(0, pci->get<Bridge_t>("ZqPciBrd_CloseBridge")(session, bridge));
      return width;
   }
   uint32_t bridgeAt(const std::string& mr, const std::vector<unsigned>& nodes)
   {
      // The start value is not 0, so a search that writes nothing cannot pass for bridge 0.
      uint32_t bridge = 0xFFFFFFFF;
      std::string text = textOf(mr, nodes);
      EXPECT_EQ(0, pci->get<FindBridgeBySlotPath_t>("ZqPciBrd_FindBridgeBySlotPath")(session, text.c_str(), &bridge))
         << text;
      return bridge;
   }

   // Walks one module as the plug-in does; returns its link value and ports and
   // the address of the bridge above its upstream port.
   void walk(const tModule& m, uint32_t& link, std::vector<tPort>& ports, unsigned host[3])
   {
      // Looking up a missing section or key yields an empty text, so a file without ModuleStyle
      // stops at the next check.
      auto ini = readIni(folder + "rm\\PXIe System Modules\\" + m.model + ".ini");
      ASSERT_EQ("Remote", ini["ModuleParams"]["ModuleStyle"]) << m.model;
      uint32_t parent = 0;
      ASSERT_EQ(0, pci->get<FindParentBridgeForBus_t>("ZqPciBrd_FindParentBridgeForBus")(session, m.bus, &parent));
      auto slotPath = pci->get<GetBridgeSlotPath_t>("ZqPciBrd_GetBridgeSlotPath");
      char text[256];
      uint32_t size = sizeof text;
      ASSERT_EQ(0, slotPath(session, parent, text, &size));
      std::vector<unsigned> own = nodesOf(text);
      // The module's own path is the path of the bridge above its bus with the module's node put
      // in front. A module at device 0 function 0 below {0xE0} gets {0x00, 0xE0}. All traversal
      // maps start from here.
      own.insert(own.begin(), m.device * 8 + m.function);

      std::vector<std::string> labels = split(ini["ModuleParams"]["Labels"]);
      // This must be a number other than 0, as the widths are divided by it. A missing key makes
      // stoul throw.
      uint32_t perLabel = std::stoul(ini["ModuleParams"]["LinkWidthPerLabel"]);
      uint32_t up = bridgeAt(text, applyMap(own, ini["UpstreamPort"]["TraversalMap"]));
      link = attribute(up, 0x20000000);
      // The labels are handed out in order, upstream port first. With 4 per label and an upstream
      // width of 8 the cursor starts at 2, so the first downstream port gets the third label. The
      // order of DownstreamPorts therefore decides which label a port gets.
      size_t cursor = openWidth(up) / perLabel;
      for (const std::string& port : split(ini["ModuleParams"]["DownstreamPorts"]))
      {
         uint32_t down = bridgeAt(text, applyMap(own, ini["DownstreamPort" + port]["TraversalMap"]));
         uint32_t value = attribute(down, 0x20000300);
         // This must stop the walk before the next line reads past the labels.
         ASSERT_LT(cursor, labels.size());
         ports.push_back({value, labels[cursor]});
         cursor += openWidth(down) / perLabel;
      }
      // Too few labels are caught in the loop or here, and labels left over are caught here.
      EXPECT_EQ(labels.size(), cursor) << m.model << ": every label is used up";

      // The bridge above the upstream port belongs to the host side. host receives its bus, device
      // and function, and is written only when the ASSERTs before it have passed.
      uint32_t above = 0;
      ASSERT_EQ(0, pci->get<GetBridgeParent_t>("ZqPciBrd_GetBridgeParent")(session, up, &above));
      uint8_t b = 0, d = 0, f = 0;
      ASSERT_EQ(0, pci->get<GetBridgeAddress_t>("ZqPciBrd_GetBridgeAddress")(session, above, &b, &d, &f));
      host[0] = b;
      host[1] = d;
      host[2] = f;
   }

   // Attribute 0 of a finder item is its kind. The kinds keep the order of the list, which the
   // finder test compares.
   std::vector<uint32_t> finderKinds()
   {
      uint32_t count = 0;
      uint64_t list = 0;
      EXPECT_EQ(0, finder->get<openList_t>("nZQPXIFINDER100_openList")(&count, &list));
      std::vector<uint32_t> kinds;
      for (uint32_t n = 0; n < count; ++n)
      {
         uint64_t item = 0;
         uint32_t kind = 0;
         EXPECT_EQ(0, finder->get<getNthItem_t>("nZQPXIFINDER100_getNthItem")(list, n, &item));
         EXPECT_EQ(0, finder->get<finderU32_t>("nZQPXIFINDER100_getU32Attribute")(item, 0, &kind));
         kinds.push_back(kind);
      }
      return kinds;
   }

   std::string folder;
   std::unique_ptr<tLibrary> pci, finder, qpxi;
   // The session belongs to pci and means nothing to the other two libraries.
   uint32_t session = 0;
};

TEST_F(SampleSystem, Empty)
{
   // The helpers check their status codes too, so an empty system has to be read without errors
   // and not merely give no items.
   use("empty");
   EXPECT_TRUE(systemSlotModules().empty());
   EXPECT_TRUE(finderKinds().empty());
}

TEST_F(SampleSystem, OneChassisWithItsHostCard)
{
   use("one-chassis");
   std::vector<tModule> modules = systemSlotModules();
   ASSERT_EQ(1u, modules.size());
   EXPECT_EQ("ZQ PXIe-4410", modules[0].model);
   EXPECT_EQ(3u, modules[0].bus);
   uint32_t link = 0;
   std::vector<tPort> ports;
   unsigned host[3];
   walk(modules[0], link, ports, host);
   EXPECT_EQ(0xFFFFFFFFu, link) << "no link value: the host card is looked for";
   ASSERT_EQ(2u, ports.size());
   EXPECT_EQ("2", ports[0].label);
   EXPECT_EQ(1u, ports[0].value);
   EXPECT_EQ("3", ports[1].label);
   EXPECT_EQ(2u, ports[1].value);
   // The module is on bus 3 and the bridge above its upstream port is on bus 2, one step nearer
   // the host.
   EXPECT_EQ(2u, host[0]);
   EXPECT_EQ(0u, host[1]);
   EXPECT_EQ(0u, host[2]);
   EXPECT_TRUE(finderKinds().empty());
}

TEST_F(SampleSystem, TwoChassisOnDifferentBuses)
{
   use("two-chassis");
   std::vector<tModule> modules = systemSlotModules();
   ASSERT_EQ(2u, modules.size());
   // The modules come in the order of the chassis, not of their buses: 0x20 is ahead of 0x10.
   EXPECT_EQ(0x20u, modules[0].bus);
   EXPECT_EQ(0x10u, modules[1].bus);
   for (const tModule& m : modules)
   {
      uint32_t link = 0;
      // The list is new for each module because walk appends to it.
      std::vector<tPort> ports;
      unsigned host[3];
      walk(m, link, ports, host);
      EXPECT_EQ(0xFFFFFFFFu, link);
      EXPECT_EQ(2u, ports.size());
      // The expected buses are 0x1F for the module on 0x20 and 0x0F for the one on 0x10.
      EXPECT_EQ(m.bus - 1, host[0]) << "the host card's downstream port leads to the module's bus";
   }
}

TEST_F(SampleSystem, FinderItemsOfBothKinds)
{
   use("finder-items");
   // The extra parentheses keep the macro from splitting the list at its commas.
   EXPECT_EQ((std::vector<uint32_t>{0xF000, 1, 1, 7}), finderKinds());
   std::vector<tModule> modules = systemSlotModules();
   ASSERT_EQ(1u, modules.size());
   EXPECT_EQ("ZQ PXIe-4411", modules[0].model);
   uint32_t link = 0;
   std::vector<tPort> ports;
   unsigned host[3];
   walk(modules[0], link, ports, host);
   // This module does have a link value, unlike those in the samples above, which read as
   // 0xFFFFFFFF.
   EXPECT_EQ(0x2Au, link);
   ASSERT_EQ(1u, ports.size());
   EXPECT_EQ("3", ports[0].label);
   EXPECT_EQ(5u, ports[0].value);
}

// Under Wine the variables may hold Linux paths, as set in a Linux shell.
TEST(SimulatorPaths, LinuxPathsAreAccepted)
{
   const char* source = std::getenv("ZQ_SOURCE_DIR");
   const char* binary = std::getenv("ZQ_BINARY_DIR");
   ASSERT_NE(nullptr, source);
   ASSERT_NE(nullptr, binary);
   std::string log = std::string(binary) + "/simulator-linux-path.log";
   // A log left by an earlier run would spoil the check of the first line.
   DeleteFileA(windowsPath(log).c_str());
   // The simulator gets both paths with forward slashes, as they stand. The test's own file calls
   // go through windowsPath.
   pointSimulatorAt((std::string(source) + "/systems/one-chassis/system.json").c_str(), log.c_str());
   {
      // The inner block unloads the library before its log is read.
      tLibrary pci(library("zqpcibrd.dll"));
      uint32_t session = 0;
      EXPECT_EQ(0, pci.get<OpenSession_t>("ZqPciBrd_OpenSession")(0, &session));
   }
   // There is no fixture here whose TearDown would do this, so the test clears the paths itself.
   pointSimulatorAt(nullptr, nullptr);
   std::vector<std::string> lines = splitLines(readFile(windowsPath(log)));
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ("zqpcibrd load", lines.front());
   EXPECT_EQ(1u, countPrefix(lines, "zqpcibrd session.open "));
   DeleteFileA(windowsPath(log).c_str());
}

} // namespace
