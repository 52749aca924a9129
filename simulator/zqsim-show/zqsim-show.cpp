// zqsim-show: reads a system file as the simulated platform libraries do and
// shows what they will serve: the PCI tree with the bus numbers, bridge ids and
// slot paths they assign, the chassis and their devices, the finder's items and
// the faults. For people who write system files by hand.
//
//   zqsim-show <system file>
//   zqsim-show --version | --help
//
// Exit status: 0 when the file is good, 1 when it is not (the reason on standard
// error), 2 for a usage error.
#include "simulator/common/tSimSlotPath.h"
#include "simulator/common/tSimSystem.h"
#include "tools/common/tToolText.h"
#include "tools/common/tToolVersion.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace nZqSim_1_0;

namespace
{

std::string text(const std::optional<std::string>& t)
{
   // under the programs' one text rule: a byte outside UTF-8 as \xHH
   return t ? "\"" + nZqTools::shownLine(*t) + "\"" : std::string("null");
}

// Prints numbers first, then texts, each line led by the given indent. Numbers appear in
// hexadecimal and decimal, so 16 shows as 0x10 (16).
void attributes(const tU32Map& u32, const tTextMap& texts, const char* indent)
{
   for (const auto& a : u32) std::printf("%su32 0x%X = 0x%X (%u)\n", indent, a.first, a.second, a.second);
   for (const auto& a : texts) std::printf("%stext 0x%X = %s\n", indent, a.first, text(a.second).c_str());
}

// Prints one bridge with its attributes and failing attributes, then calls itself for the children
// one level deeper. The index is a position in the system's flat bridge list.
void bridge(const tSimSystem& s, int index, int depth)
{
   const tSimBridge& b = s.bridges[index];
   // The star takes the field width from the arguments, so the empty string becomes padding: depth
   // 2 gives four spaces. A bridge without a name prints no quotes at all.
   std::printf("%*sbridge 0x%X %02X:%02X.%u -> bus %02X (to %02X)  %s%s%s\n", depth * 2, "", b.id, b.bus, b.device,
               b.function, b.secondary, b.subordinate, formatSlotPath(b.root, b.nodes).c_str(),
               b.name.empty() ? "" : "  \"", b.name.empty() ? "" : (b.name + "\"").c_str());
   for (const auto& a : b.attributes)
      std::printf("%*sattribute 0x%08X = 0x%X (%u)\n", depth * 2 + 4, "", a.first, a.second, a.second);
   for (const auto& a : b.errors)
      std::printf("%*sattribute 0x%08X fails with %d\n", depth * 2 + 4, "", a.first, a.second);
   for (int child : b.children) bridge(s, child, depth + 1);
}

const char kUsage[] =
   "usage: zqsim-show <system file>\n"
   "       zqsim-show --version | --help\n"
   "Reads a system file as the simulated platform libraries do and shows what they\n"
   "will serve: the PCI tree with the bus numbers, bridge ids and slot paths they\n"
   "assign, the chassis and their devices, the finder's items and the faults.\n"
   "Exit code 0: the file is good; 1: it is not (the reason on standard error);\n"
   "2: a usage error.\n";

// What was wrong with the command line, then the usage; exit code 2.
int usage(const std::string& problem)
{
   std::fprintf(stderr, "zqsim-show: %s\n", problem.c_str());
   std::fputs(kUsage, stderr);
   return 2;
}

} // namespace

int main(int argc, char** argv)
{
   for (int i = 1; i < argc; ++i)
   {
      const std::string arg = argv[i];
      if (arg == "--help" || arg == "-h")
      {
         std::fputs(kUsage, stdout);
         return 0;
      }
      if (arg == "--version")
      {
         std::printf("%s\n", nZqTools::versionLine("zqsim-show").c_str());
         return 0;
      }
   }
   // A file's name that starts with "-" is given as .\-name or ./-name.
   if (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')
      return usage(std::string("unknown option ") + argv[1]);
   if (argc != 2)
      return usage(argc < 2 ? "no system file given" : "one system file at a time");
   std::ifstream in(argv[1], std::ios::binary);
   if (!in)
   {
      std::fprintf(stderr, "zqsim-show: cannot read \"%s\"\n", argv[1]);
      return 1;
   }
   std::stringstream content;
   content << in.rdbuf();
   tSimSystem s;
   std::string error;
   if (!readSimSystem(content.str(), s, error))
   {
      std::fprintf(stderr, "zqsim-show: %s: %s\n", argv[1], error.c_str());
      return 1;
   }

   std::printf("PCI\n");
   for (const tSimRootBus& r : s.roots)
   {
      std::printf("  root bus %02X (slot paths MR%02X:)\n", r.bus, r.root);
      for (int b : r.bridges) bridge(s, b, 2);
   }
   if (!s.addresses.empty())
   {
      std::printf("names\n");
      for (const auto& a : s.addresses)
         std::printf("  \"%s\" = %02X:%02X.%u\n", a.first.c_str(), a.second >> 16, (a.second >> 8) & 0xFF,
                     a.second & 0xFF);
   }
   std::printf("chassis\n");
   for (const tSimChassis& c : s.chassis)
   {
      std::printf("  chassis %u: %u slots, %u trigger bridges\n", c.number, static_cast<unsigned>(c.slots.size()),
                  static_cast<unsigned>(c.triggerBridges.size()));
      attributes(c.u32, c.texts, "    ");
      for (const tSimSlot& slot : c.slots)
         for (size_t d : slot.devices)
         {
            std::printf("    slot %u device\n", slot.number);
            attributes(s.devices[d].u32, s.devices[d].texts, "      ");
         }
   }
   std::printf("finder\n");
   for (size_t i = 0; i < s.finderItems.size(); ++i)
   {
      std::printf("  item %u\n", static_cast<unsigned>(i));
      attributes(s.finderItems[i].u32, s.finderItems[i].texts, "    ");
      for (const auto& a : s.finderItems[i].errors)
         std::printf("    attribute 0x%X fails with %d\n", a.first, a.second);
   }
   for (const std::string& library : s.missing) std::printf("missing %s\n", library.c_str());
   for (const auto& library : s.lacking)
      for (const std::string& entry : library.second) std::printf("%s lacks %s\n", library.first.c_str(), entry.c_str());
   if (!s.faults.empty())
   {
      std::printf("faults\n");
      for (const tSimFault& f : s.faults)
      {
         std::printf("  %s", f.entry.c_str());
         if (f.load) std::printf(" load %u", f.load);
         if (f.call) std::printf(" call %u", f.call);
         if (f.attribute) std::printf(" attribute 0x%X", *f.attribute);
         if (f.status) std::printf(" status %d%s", *f.status, f.after ? " after the work" : "");
         if (f.nullText) std::printf(" null text");
         if (f.text) std::printf(" text \"%s\"", f.text->c_str());
         if (f.value) std::printf(" value 0x%llX", static_cast<unsigned long long>(*f.value));
         if (f.count) std::printf(" count %u", *f.count);
         if (f.skipOut) std::printf(" out-values unwritten");
         std::printf("\n");
      }
   }
   return 0;
}
