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
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/tDeviceJson.h"
#include "tools/common/tDeviceList.h"
#include "tools/common/tPciAddressText.h"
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
std::optional<uint32_t> treeNumber(const tAnswer& answer)
{
   if (answer.code != 0)
      return std::nullopt;
   return static_cast<uint32_t>(answer.number);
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
   std::string line = nZqTools::pciAddressText(treeNumber(d.bus), treeNumber(d.device), treeNumber(d.function));
   if (!(d.model.code == 0 && d.model.text.empty()))
      line += treePart(d.model, " " + shownText(d.model.text, false), " model ");
   line += d.isHostCard() ? " host link card" : " link module";
   // the system description knows no chassis slot holding the device's address
   if (d.slot.code == kKvxManErrUnidentified)
      line += " [in no chassis]";
   else
      line += treePart(d.slot, " [" + shownText(d.slot.text, false) + "]", " [slot ", "]");
   line += treePart(d.link, " link " + std::to_string(d.link.number), " link ");
   return line;
}

// A port's line: its label (or index), and its value; a host link card's port
// value is the bus its link leads to, shown as the device lines show buses.
std::string treePortLine(const tTreeDevice::tPort& port, size_t index, bool ofHostCard)
{
   std::string line = "port ";
   if (port.label.code == 0)
      line += quoted(port.label.text);
   else
      line += "#" + std::to_string(index) +
              (port.label.code == kKvxManErrAttributeNotSupported ? "" : " label " + treeFailure(port.label));
   const std::string bus = ofHostCard ? ", bus " + nZqTools::pciBusText(treeNumber(port.value)) : "";
   return line + treePart(port.value, " (value " + std::to_string(port.value.number) + bus + ")", " (value ", ")");
}

// The devices other than host link cards by bus number, each bus's in list
// order, so that finding the module behind a port does not walk every device.
class tModulesByBus
{
public:
   explicit tModulesByBus(std::vector<tTreeDevice>& devices) : _devices(devices)
   {
      for (size_t i = 0; i < devices.size(); ++i)
         if (devices[i].bus.code == 0 && !devices[i].isHostCard())
            _byBus[devices[i].bus.number].push_back(i);
   }

   // The link module that a host link card's port leads to: the first device
   // not yet placed, other than a host link card, on the bus the port's value
   // names. Placed devices are dropped from the front as they are met, so
   // every device is looked at a bounded number of times.
   tTreeDevice* behind(const tTreeDevice::tPort& port)
   {
      if (port.value.code != 0)
         return nullptr;
      const auto bus = _byBus.find(port.value.number);
      if (bus == _byBus.end())
         return nullptr;
      std::deque<size_t>& waiting = bus->second;
      while (!waiting.empty() && _devices[waiting.front()].placed)
         waiting.pop_front();
      return waiting.empty() ? nullptr : &_devices[waiting.front()];
   }

private:
   std::vector<tTreeDevice>& _devices;
   std::map<int32_t, std::deque<size_t>> _byBus;
};

// One device and, below it, its ports; below a host link card's port, the
// module it leads to. `lead` is the text before the device's own line.
void printTreeDevice(tModulesByBus& modules, tTreeDevice& d, const std::string& lead)
{
   d.placed = true;
   std::printf("%s\n", treeDeviceLine(d).c_str());
   for (size_t p = 0; p < d.ports.size(); ++p)
   {
      const bool last = p + 1 == d.ports.size();
      std::printf("%s%s%s\n", lead.c_str(), last ? "\\-" : "+-", treePortLine(d.ports[p], p, d.isHostCard()).c_str());
      tTreeDevice* module = d.isHostCard() ? modules.behind(d.ports[p]) : nullptr;
      if (module)
      {
         const std::string below = lead + (last ? "  " : "| ");
         std::printf("%s\\-", below.c_str());
         printTreeDevice(modules, *module, below + "  ");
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
   tModulesByBus modules(devices);
   for (tTreeDevice& d : devices)
      if (!d.placed && d.isHostCard())
         printTreeDevice(modules, d, "");
   for (tTreeDevice& d : devices)
      if (!d.placed)
         printTreeDevice(modules, d, "");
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
   "Exit code 0: listed; 1: the plug-in failed; 2: a usage error, or the file is\n"
   "missing, cannot be loaded or is not a plug-in.\n";

// What was wrong with the command line, then the usage; exit code 2.
int usage(const std::string& wrong)
{
   std::fprintf(stderr, "kvxmanager: %s\n", wrong.c_str());
   std::fputs(kUsage, stderr);
   return 2;
}

// The program's version; then the plug-in file's, once the file is known to
// be a plug-in (exit 2 otherwise, as for a listing).
int printVersion(const nZqTools::tPluginLibrary& plugin)
{
   std::printf("%s\n", nZqTools::versionLine("kvxmanager").c_str());
   nZqTools::tFileVersion version;
   std::string why;
   const std::string shown = nZqTools::fileVersion(plugin.path(), version, why) ? version.text(3) : why;
   std::printf("plug-in %s: %s\n", plugin.pathText().c_str(), shown.c_str());
   return 0;
}

// A console shows the program's UTF-8 as UTF-8 while it runs, and gets its own
// code page back afterwards; a pipe or a file gets the bytes as they are.
class tUtf8Console
{
public:
   tUtf8Console()
   {
      DWORD mode = 0;
      if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
      {
         _previous = GetConsoleOutputCP();
         SetConsoleOutputCP(CP_UTF8);
      }
   }
   ~tUtf8Console()
   {
      if (_previous)
         SetConsoleOutputCP(_previous);
   }
   tUtf8Console(const tUtf8Console&) = delete;
   tUtf8Console& operator=(const tUtf8Console&) = delete;

private:
   UINT _previous = 0;
};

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
   std::string chosen;  // the one of --json, --tree, --version given
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      const std::string shown = nZqTools::utf8Of(arg);
      if (arg == L"--plugin")
      {
         if (i + 1 >= argc || argv[i + 1][0] == L'\0')
            return usage("--plugin needs a path");
         if (!pluginPath.empty())
            return usage("--plugin given twice");
         pluginPath = argv[++i];
      }
      else if (arg == L"--help" || arg == L"-h")
      {
         std::fputs(kUsage, stdout);
         return 0;
      }
      else if (arg == L"--json" || arg == L"--tree" || arg == L"--version")
      {
         if (chosen == shown)
            return usage(shown + " given twice");
         if (!chosen.empty())
            return usage(chosen + " and " + shown + " cannot be given together");
         output = arg == L"--json" ? tOutput::json : arg == L"--tree" ? tOutput::tree : tOutput::version;
         chosen = shown;
      }
      else if (arg.size() > 1 && arg[0] == L'-')
         return usage("unknown option " + shown);
      else
         return usage("unexpected argument " + shown);
   }
   if (pluginPath.empty())
      pluginPath = nZqTools::pluginBesideProgram();
   nZqTools::tPluginLibrary plugin;
   std::string why;
   if (!plugin.open(pluginPath, why))
   {
      if (output == tOutput::version)
      {
         std::printf("%s\n", nZqTools::versionLine("kvxmanager").c_str());
         std::fflush(stdout);
      }
      std::fprintf(stderr, "kvxmanager: %s\n", why.c_str());
      return 2;
   }
   if (output == tOutput::version)
      return printVersion(plugin);
   const tUtf8Console console;
   const tDeviceList list = nZqTools::askDevices(plugin.exports());
   if (list.failedCall)
   {
      std::fprintf(stderr, "kvxmanager: %s failed: %ld (%s)\n", list.failedCall, static_cast<long>(list.code),
                   codeName(list.code));
      // One description the plug-in cannot use (a label count, a port of
      // another width) fails the whole discovery; the checker says which.
      if (std::string(list.failedCall) == "kvxPlugin_initialize")
         std::fprintf(stderr,
                      "kvxmanager: to find the description file or device at fault, run "
                      "zqdesccheck --system (beside this program)\n");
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
