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
#include <cstring>
#include <string>
#include <vector>

#include "zqkvxpxi.h"

namespace {

struct tPlugin
{
   kvxPlugin_initialize_t initialize;
   kvxPlugin_finalize_t finalize;
   kvxPlugin_getDeviceCount_t getDeviceCount;
   kvxPlugin_getDeviceAttributeI32_t getI32;
   kvxPlugin_getDeviceAttributeUTF8_t getUTF8;
};

struct tAttribute
{
   uint32_t id;
   const char* name;
};

const tAttribute kDeviceI32[] = {
   {kKvxManAttrDeviceType, "DeviceType"},     {kKvxManAttrBusNumber, "BusNumber"},
   {kKvxManAttrDeviceNumber, "DeviceNumber"}, {kKvxManAttrFunctionNumber, "FunctionNumber"},
   {kKvxManAttrLinkValue, "LinkValue"},       {kKvxManAttrPortCount, "PortCount"},
};
const tAttribute kDeviceUTF8[] = {
   {kKvxManAttrModel, "Model"},
   {kKvxManAttrUpstreamPath, "UpstreamPath"},
   {kKvxManAttrSlotText, "SlotText"},
};
const tAttribute kPortI32[] = {{kKvxManAttrPortValue, "PortValue"}};
const tAttribute kPortUTF8[] = {{kKvxManAttrPortPath, "PortPath"}, {kKvxManAttrPortLabel, "PortLabel"}};

const char* codeName(int32_t code)
{
   const char* name = kvxPlugin_codeName(code);
   return name ? name : "not a plug-in code";
}

// One answer of the plug-in: a number, a text, or a failure code.
struct tAnswer
{
   int32_t code;
   bool isText;
   int32_t number;
   std::string text;
};

tAnswer askI32(const tPlugin& plugin, uint32_t device, uint32_t id)
{
   tAnswer answer{0, false, 0, std::string()};
   answer.code = plugin.getI32(device, id, &answer.number);
   return answer;
}

tAnswer askUTF8(const tPlugin& plugin, uint32_t device, uint32_t id)
{
   char buffer[KVXPLUGIN_STRING_BUFFER_SIZE + 1];
   std::memset(buffer, 0, sizeof buffer);  // the extra byte keeps a terminator whatever the plug-in does
   tAnswer answer{0, true, 0, std::string()};
   answer.code = plugin.getUTF8(device, id, buffer);
   answer.text = buffer;
   return answer;
}

// ---- output -------------------------------------------------------------

// The text with backslashes escaped (and double quotes, for a text between
// them), and control bytes written as \xHH, or as \u00HH for JSON (bytes of
// 0x80 and above pass unchanged).
std::string escaped(const std::string& text, bool json, bool inQuotes)
{
   std::string out;
   for (unsigned char c : text)
   {
      if ((c == '"' && inQuotes) || c == '\\')
      {
         out += '\\';
         out += static_cast<char>(c);
      }
      else if (c < 0x20 || c == 0x7F)
      {
         char escape[8];
         if (json)
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
         else
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
         out += escape;
      }
      else
         out += static_cast<char>(c);
   }
   return out;
}

std::string quoted(const std::string& text)
{
   return "\"" + escaped(text, false, true) + "\"";
}

std::string jsonString(const std::string& text)
{
   return "\"" + escaped(text, true, true) + "\"";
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

// A value as JSON: the number or text; null when not supported; an error object
// otherwise.
std::string jsonAnswer(const tAnswer& answer)
{
   if (answer.code == kKvxManErrAttributeNotSupported)
      return "null";
   if (answer.code != 0)
      return "{\"error\":" + std::to_string(answer.code) + ",\"name\":" + jsonString(codeName(answer.code)) + "}";
   if (answer.isText)
      return jsonString(answer.text);
   return std::to_string(answer.number);
}

std::string lowerFirst(const char* name)
{
   std::string out = name;
   if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z')
      out[0] = static_cast<char>(out[0] - 'A' + 'a');
   return out;
}

// ---- the walk over devices ----------------------------------------------

// Number of ports to list: the port count when it was answered, else none.
uint32_t portsOf(const tPlugin& plugin, uint32_t device)
{
   const tAnswer count = askI32(plugin, device, kKvxManAttrPortCount);
   if (count.code != 0 || count.number < 0)
      return 0;
   // the index is one byte: no more ports can be asked for
   return count.number > 256 ? 256u : static_cast<uint32_t>(count.number);
}

void printText(const tPlugin& plugin, uint32_t count)
{
   std::printf("%lu device%s\n", static_cast<unsigned long>(count), count == 1 ? "" : "s");
   for (uint32_t d = 0; d < count; ++d)
   {
      std::printf("Device %lu\n", static_cast<unsigned long>(d));
      for (const tAttribute& a : kDeviceI32)
         printAnswer("  ", a.name, askI32(plugin, d, a.id));
      for (const tAttribute& a : kDeviceUTF8)
         printAnswer("  ", a.name, askUTF8(plugin, d, a.id));
      const uint32_t ports = portsOf(plugin, d);
      for (uint32_t p = 0; p < ports; ++p)
      {
         std::printf("  Port %lu\n", static_cast<unsigned long>(p));
         for (const tAttribute& a : kPortI32)
            printAnswer("    ", a.name, askI32(plugin, d, KVXPLUGIN_INDEXED(a.id, p)));
         for (const tAttribute& a : kPortUTF8)
            printAnswer("    ", a.name, askUTF8(plugin, d, KVXPLUGIN_INDEXED(a.id, p)));
      }
   }
}

void printJson(const tPlugin& plugin, uint32_t count, const std::string& pluginPath)
{
   std::string out = "{\"plugin\":" + jsonString(pluginPath) + ",\"deviceCount\":" + std::to_string(count) +
                     ",\"devices\":[";
   for (uint32_t d = 0; d < count; ++d)
   {
      out += d ? ",\n" : "\n";
      out += "{\"index\":" + std::to_string(d);
      for (const tAttribute& a : kDeviceI32)
         out += ",\"" + lowerFirst(a.name) + "\":" + jsonAnswer(askI32(plugin, d, a.id));
      for (const tAttribute& a : kDeviceUTF8)
         out += ",\"" + lowerFirst(a.name) + "\":" + jsonAnswer(askUTF8(plugin, d, a.id));
      out += ",\"ports\":[";
      const uint32_t ports = portsOf(plugin, d);
      for (uint32_t p = 0; p < ports; ++p)
      {
         out += p ? ",{" : "{";
         out += "\"index\":" + std::to_string(p);
         for (const tAttribute& a : kPortI32)
            out += ",\"" + lowerFirst(a.name) + "\":" + jsonAnswer(askI32(plugin, d, KVXPLUGIN_INDEXED(a.id, p)));
         for (const tAttribute& a : kPortUTF8)
            out += ",\"" + lowerFirst(a.name) + "\":" + jsonAnswer(askUTF8(plugin, d, KVXPLUGIN_INDEXED(a.id, p)));
         out += "}";
      }
      out += "]}";
   }
   out += count ? "\n]}\n" : "]}\n";
   std::fputs(out.c_str(), stdout);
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
   line += treePart(d.model, " " + escaped(d.model.text, false, false), " model ");
   line += d.isHostCard() ? " host link card" : " link module";
   line += treePart(d.slot, " [" + escaped(d.slot.text, false, false) + "]", " [slot ", "]");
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

void printTree(const tPlugin& plugin, uint32_t count)
{
   std::vector<tTreeDevice> devices(count);
   for (uint32_t i = 0; i < count; ++i)
   {
      tTreeDevice& d = devices[i];
      d.type = askI32(plugin, i, kKvxManAttrDeviceType);
      d.bus = askI32(plugin, i, kKvxManAttrBusNumber);
      d.device = askI32(plugin, i, kKvxManAttrDeviceNumber);
      d.function = askI32(plugin, i, kKvxManAttrFunctionNumber);
      d.model = askUTF8(plugin, i, kKvxManAttrModel);
      d.slot = askUTF8(plugin, i, kKvxManAttrSlotText);
      d.link = askI32(plugin, i, kKvxManAttrLinkValue);
      const uint32_t ports = portsOf(plugin, i);
      for (uint32_t p = 0; p < ports; ++p)
         d.ports.push_back({askUTF8(plugin, i, KVXPLUGIN_INDEXED(kKvxManAttrPortLabel, p)),
                            askI32(plugin, i, KVXPLUGIN_INDEXED(kKvxManAttrPortValue, p))});
   }
   if (count == 0)
      std::printf("no KVX link devices\n");
   // Each host link card with what its ports lead to, then what stands alone.
   for (tTreeDevice& d : devices)
      if (!d.placed && d.isHostCard())
         printTreeDevice(devices, d, "");
   for (tTreeDevice& d : devices)
      if (!d.placed)
         printTreeDevice(devices, d, "");
}

std::string narrow(const std::wstring& text)
{
   const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
   if (size <= 0)
      return std::string();
   std::string out(static_cast<size_t>(size), '\0');
   WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
   out.resize(static_cast<size_t>(size - 1));
   return out;
}

std::wstring defaultPluginPath()
{
   std::vector<wchar_t> path(MAX_PATH);
   for (;;)
   {
      const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0)
         return L"zqkvxpxi.dll";
      if (length < path.size())
         break;
      path.resize(path.size() * 2);
   }
   std::wstring self(path.data());
   const size_t slash = self.find_last_of(L"\\/");
   return (slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1)) + L"zqkvxpxi.dll";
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

// The version in a file's version resource, or why there is none.
std::string fileVersion(const std::wstring& path)
{
   DWORD ignored = 0;
   const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
   if (size == 0)
      return "no version resource (Windows error " + std::to_string(GetLastError()) + ")";
   std::vector<char> data(size);
   VS_FIXEDFILEINFO* info = nullptr;
   UINT length = 0;
   if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
       !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || length < sizeof *info)
      return "no version resource";
   return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) +
          "." + std::to_string(HIWORD(info->dwFileVersionLS));
}

int printVersion(const std::wstring& pluginPath)
{
   std::printf("kvxmanager %d.%d.%d\n", KVXPLUGIN_VERSION_MAJOR, KVXPLUGIN_VERSION_MINOR, KVXPLUGIN_VERSION_PATCH);
   std::printf("plug-in %s: %s\n", narrow(pluginPath).c_str(), fileVersion(pluginPath).c_str());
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
      pluginPath = defaultPluginPath();
   if (output == tOutput::version)
      return printVersion(pluginPath);
   const std::string pluginName = narrow(pluginPath);

   // The plug-in's folder is searched for what it loads by name, as in the host.
   HMODULE module = LoadLibraryExW(pluginPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
   if (module == nullptr)
   {
      std::fprintf(stderr, "kvxmanager: cannot load %s (Windows error %lu)\n", pluginName.c_str(),
                   static_cast<unsigned long>(GetLastError()));
      return 2;
   }

   tPlugin plugin{};
   struct
   {
      const char* name;
      FARPROC* slot;
   } exports[] = {
      {"kvxPlugin_initialize", reinterpret_cast<FARPROC*>(&plugin.initialize)},
      {"kvxPlugin_finalize", reinterpret_cast<FARPROC*>(&plugin.finalize)},
      {"kvxPlugin_getDeviceCount", reinterpret_cast<FARPROC*>(&plugin.getDeviceCount)},
      {"kvxPlugin_getDeviceAttributeI32", reinterpret_cast<FARPROC*>(&plugin.getI32)},
      {"kvxPlugin_getDeviceAttributeUTF8", reinterpret_cast<FARPROC*>(&plugin.getUTF8)},
   };
   for (auto& e : exports)
   {
      *e.slot = GetProcAddress(module, e.name);
      if (*e.slot == nullptr)
      {
         std::fprintf(stderr, "kvxmanager: %s does not export %s\n", pluginName.c_str(), e.name);
         FreeLibrary(module);
         return 2;
      }
   }

   int exitCode = 0;
   const int32_t initialized = plugin.initialize();
   if (initialized != 0)
   {
      std::fprintf(stderr, "kvxmanager: kvxPlugin_initialize failed: %ld (%s)\n", static_cast<long>(initialized),
                   codeName(initialized));
      exitCode = 1;
   }
   else
   {
      uint32_t count = 0;
      const int32_t counted = plugin.getDeviceCount(&count);
      if (counted != 0)
      {
         std::fprintf(stderr, "kvxmanager: kvxPlugin_getDeviceCount failed: %ld (%s)\n",
                      static_cast<long>(counted), codeName(counted));
         exitCode = 1;
      }
      else if (output == tOutput::json)
         printJson(plugin, count, pluginName);
      else if (output == tOutput::tree)
         printTree(plugin, count);
      else
         printText(plugin, count);
   }
   plugin.finalize();
   std::fflush(stdout);
   FreeLibrary(module);
   return exitCode;
}
