// kvxmanager: loads a KVX link device plug-in as the link manager does, asks it
// for every device and every attribute, and prints the answers: every device
// with all its attributes, the same as JSON (--json), or the link topology as
// a tree (--tree).
//
//   kvxmanager [--plugin PATH] [--json | --tree]
//   kvxmanager [--plugin PATH] --version
//
// Without --plugin it loads zqkvxpxi.dll from its own folder.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/tDeviceJson.h"
#include "tools/common/tDeviceList.h"
#include "tools/common/tPluginLibrary.h"
#include "tools/common/tToolText.h"
#include "tools/common/tToolVersion.h"

namespace {

using nZqTools::codeName;
using nZqTools::shownText;
using nZqTools::tAnswer;
using nZqTools::tDeviceAnswers;
using nZqTools::tDeviceList;

// ---- output -------------------------------------------------------------

std::string quoted(const std::string& text)
{
   return "\"" + shownText(text, true) + "\"";
}

void printAnswer(const char* indent, const char* name, const tAnswer& answer)
{
   std::printf("%s%-16s ", indent, name);
   if (answer.code == kKvxManErrAttributeNotSupported)
      std::printf("not supported\n");
   else if (answer.code != 0)
      std::printf("error %ld (%s)\n", static_cast<long>(answer.code), codeName(answer.code));
   else if (answer.isText)
      std::printf("%s\n", quoted(answer.text).c_str());
   else
      std::printf("%ld (0x%08lx)\n", static_cast<long>(answer.number),
                  static_cast<unsigned long>(static_cast<uint32_t>(answer.number)));
}

void printText(const tDeviceList& list)
{
   const size_t count = list.devices.size();
   std::printf("%lu device%s\n", static_cast<unsigned long>(count), count == 1 ? "" : "s");
   for (size_t d = 0; d < count; ++d)
   {
      const tDeviceAnswers& device = list.devices[d];
      std::printf("Device %lu\n", static_cast<unsigned long>(d));
      for (const auto& a : device.attributes)
         printAnswer("  ", a.attribute->name, a.answer);
      for (size_t p = 0; p < device.ports.size(); ++p)
      {
         std::printf("  Port %lu\n", static_cast<unsigned long>(p));
         for (const auto& a : device.ports[p].attributes)
            printAnswer("    ", a.attribute->name, a.answer);
      }
   }
}

// ---- the link topology as a tree ----------------------------------------

// What the tree shows of one device, asked once.
struct tTreeDevice
{
   tAnswer type, bus, device, function, model, slot, link;
   struct tPort
   {
      tAnswer label, value;
   };
   std::vector<tPort> ports;
   bool placed = false;

   bool isHostCard() const { return type.code == 0 && type.number == kKvxManDeviceTypeHostLinkCard; }
};

// A number as the tree shows it: in hexadecimal with at least `digits` digits,
// or "?" when the plug-in did not answer it.
std::string treeNumber(const tAnswer& answer, int digits)
{
   if (answer.code != 0)
      return "?";
   char text[16];
   std::snprintf(text, sizeof text, "%0*lx", digits, static_cast<unsigned long>(static_cast<uint32_t>(answer.number)));
   return text;
}

std::string treeFailure(const tAnswer& answer)
{
   return "error " + std::to_string(answer.code) + " (" + codeName(answer.code) + ")";
}

// An answer's part of a line: `shown` when answered, nothing when the attribute
// is not supported, and the failure between `open` and `close` otherwise.
std::string treePart(const tAnswer& answer, const std::string& shown, const std::string& open,
                     const std::string& close = "")
{
   if (answer.code == 0)
      return shown;
   if (answer.code == kKvxManErrAttributeNotSupported)
      return "";
   return open + treeFailure(answer) + close;
}

// The device's line: its PCI address as lspci writes it, model, kind, chassis
// slot text in brackets, and its link value when it has one.
std::string treeDeviceLine(const tTreeDevice& d)
{
   std::string line = treeNumber(d.bus, 2) + ":" + treeNumber(d.device, 2) + "." + treeNumber(d.function, 1);
   line += treePart(d.model, " " + shownText(d.model.text, false), " model ");
   line += d.isHostCard() ? " host link card" : " link module";
   line += treePart(d.slot, " [" + shownText(d.slot.text, false) + "]", " [slot ", "]");
   line += treePart(d.link, " link " + std::to_string(d.link.number), " link ");
   return line;
}

std::string treePortLine(const tTreeDevice::tPort& port, size_t index)
{
   std::string line = "port ";
   if (port.label.code == 0)
      line += quoted(port.label.text);
   else
      line += "#" + std::to_string(index) +
              (port.label.code == kKvxManErrAttributeNotSupported ? "" : " label " + treeFailure(port.label));
   return line + treePart(port.value, " (value " + std::to_string(port.value.number) + ")", " (value ", ")");
}

// The link module that a host link card's port leads to: the first device not
// yet placed, other than a host link card, on the bus the port's value names.
tTreeDevice* moduleBehind(std::vector<tTreeDevice>& devices, const tTreeDevice::tPort& port)
{
   if (port.value.code != 0)
      return nullptr;
   for (tTreeDevice& d : devices)
      if (!d.placed && d.bus.code == 0 && d.bus.number == port.value.number && !d.isHostCard())
         return &d;
   return nullptr;
}

// One device and, below it, its ports; below a host link card's port, the
// module it leads to. `lead` is the text before the device's own line.
void printTreeDevice(std::vector<tTreeDevice>& devices, tTreeDevice& d, const std::string& lead)
{
   d.placed = true;
   std::printf("%s\n", treeDeviceLine(d).c_str());
   for (size_t p = 0; p < d.ports.size(); ++p)
   {
      const bool last = p + 1 == d.ports.size();
      std::printf("%s%s%s\n", lead.c_str(), last ? "\\-" : "+-", treePortLine(d.ports[p], p).c_str());
      tTreeDevice* module = d.isHostCard() ? moduleBehind(devices, d.ports[p]) : nullptr;
      if (module)
      {
         const std::string below = lead + (last ? "  " : "| ");
         std::printf("%s\\-", below.c_str());
         printTreeDevice(devices, *module, below + "  ");
      }
   }
}

void printTree(const tDeviceList& list)
{
   // an answer the list holds (every attribute the tree shows is asked)
   auto answer = [](const tAnswer* found) {
      tAnswer missing;
      missing.code = kKvxManErrAttributeNotSupported;
      return found ? *found : missing;
   };
   std::vector<tTreeDevice> devices(list.devices.size());
   for (size_t i = 0; i < devices.size(); ++i)
   {
      const tDeviceAnswers& asked = list.devices[i];
      tTreeDevice& d = devices[i];
      d.type = answer(asked.find(kKvxManAttrDeviceType));
      d.bus = answer(asked.find(kKvxManAttrBusNumber));
      d.device = answer(asked.find(kKvxManAttrDeviceNumber));
      d.function = answer(asked.find(kKvxManAttrFunctionNumber));
      d.model = answer(asked.find(kKvxManAttrModel));
      d.slot = answer(asked.find(kKvxManAttrSlotText));
      d.link = answer(asked.find(kKvxManAttrLinkValue));
      for (const auto& port : asked.ports)
         d.ports.push_back({answer(port.find(kKvxManAttrPortLabel)), answer(port.find(kKvxManAttrPortValue))});
   }
   if (devices.empty())
      std::printf("no KVX link devices\n");
   // Each host link card with what its ports lead to, then what stands alone.
   for (tTreeDevice& d : devices)
      if (!d.placed && d.isHostCard())
         printTreeDevice(devices, d, "");
   for (tTreeDevice& d : devices)
      if (!d.placed)
         printTreeDevice(devices, d, "");
}

const char kUsage[] =
   "usage: kvxmanager [--plugin PATH] [--json | --tree]\n"
   "       kvxmanager [--plugin PATH] --version\n"
   "\n"
   "Loads the KVX link device plug-in (PATH, by default zqkvxpxi.dll beside this\n"
   "program), asks it for its devices and prints them:\n"
   "  (nothing)  every device with all its attributes, per port for the indexed ones\n"
   "  --json     the same as one JSON object\n"
   "  --tree     the link topology: each host link card with its ports and the link\n"
   "             module each leads to, then the devices that stand alone\n"
   "  --version  this program's version and that of the plug-in file\n"
   "Exit code 0: listed; 1: the plug-in failed; 2: a usage error, or the plug-in\n"
   "cannot be loaded.\n";

int usage()
{
   std::fputs(kUsage, stderr);
   return 2;
}

int printVersion(const std::wstring& pluginPath)
{
   std::printf("%s\n", nZqTools::versionLine("kvxmanager").c_str());
   nZqTools::tFileVersion version;
   std::string why;
   const std::string shown = nZqTools::fileVersion(pluginPath, version, why) ? version.text(3) : why;
   std::printf("plug-in %s: %s\n", nZqTools::utf8Of(pluginPath).c_str(), shown.c_str());
   return 0;
}

enum class tOutput
{
   text,
   json,
   tree,
   version
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
   std::wstring pluginPath;
   tOutput output = tOutput::text;
   bool chosen = false;  // one of --json, --tree, --version at most
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      if (arg == L"--plugin" && i + 1 < argc)
         pluginPath = argv[++i];
      else if (arg == L"--help" || arg == L"-h")
      {
         std::fputs(kUsage, stdout);
         return 0;
      }
      else if ((arg == L"--json" || arg == L"--tree" || arg == L"--version") && !chosen)
      {
         output = arg == L"--json" ? tOutput::json : arg == L"--tree" ? tOutput::tree : tOutput::version;
         chosen = true;
      }
      else
         return usage();
   }
   if (pluginPath.empty())
      pluginPath = nZqTools::pluginBesideProgram();
   if (output == tOutput::version)
      return printVersion(pluginPath);

   nZqTools::tPluginLibrary plugin;
   std::string why;
   if (!plugin.open(pluginPath, why))
   {
      std::fprintf(stderr, "kvxmanager: %s\n", why.c_str());
      return 2;
   }
   const tDeviceList list = nZqTools::askDevices(plugin.exports());
   if (list.failedCall)
   {
      std::fprintf(stderr, "kvxmanager: %s failed: %ld (%s)\n", list.failedCall, static_cast<long>(list.code),
                   codeName(list.code));
      return 1;
   }
   if (output == tOutput::json)
      std::fputs(nZqTools::deviceListJson(plugin.pathText(), list).c_str(), stdout);
   else if (output == tOutput::tree)
      printTree(list);
   else
      printText(list);
   std::fflush(stdout);
   return 0;
}
