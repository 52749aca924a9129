// kvxmanager: loads a KVX link device plug-in as the link manager does, asks it
// for every device and every attribute, and prints the answers.
//
//   kvxmanager [--plugin PATH] [--json]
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

// The text between double quotes, with quotes and backslashes escaped and control
// bytes written as \xHH, or as \u00HH for JSON (bytes of 0x80 and above pass
// unchanged).
std::string quoted(const std::string& text, bool json)
{
   std::string out = "\"";
   for (unsigned char c : text)
   {
      if (c == '"' || c == '\\')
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
   return out + "\"";
}

std::string quoted(const std::string& text)
{
   return quoted(text, false);
}

std::string jsonString(const std::string& text)
{
   return quoted(text, true);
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

int usage()
{
   std::fprintf(stderr, "usage: kvxmanager [--plugin PATH] [--json]\n");
   return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
   std::wstring pluginPath;
   bool json = false;
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      if (arg == L"--json")
         json = true;
      else if (arg == L"--plugin" && i + 1 < argc)
         pluginPath = argv[++i];
      else if (arg == L"--help" || arg == L"-h")
      {
         usage();
         return 0;
      }
      else
         return usage();
   }
   if (pluginPath.empty())
      pluginPath = defaultPluginPath();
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
      else if (json)
         printJson(plugin, count, pluginName);
      else
         printText(plugin, count);
   }
   plugin.finalize();
   std::fflush(stdout);
   FreeLibrary(module);
   return exitCode;
}
