/*
 * c-host: a host of the KVX link device plug-in, in C99.
 *
 *   c-host [PLUGIN]
 *
 * Loads the plug-in (zqkvxpxi.dll from the program's folder, or the file
 * given), lists the KVX link devices it finds with their ports, and names
 * every status code it gets back. Exit code 0: listed; 1: the plug-in failed;
 * 2: it cannot be loaded.
 */
#include <windows.h>

#include <stdio.h>

#include "zqkvxpxi.h"

/* What this host makes of a status code. The switch names every code of the
 * header: a code added to it and not handled here fails the build (-Wswitch). */
static const char* describe(int32_t code)
{
   switch ((enum kvxPluginStatus)code) {
   case kKvxManSuccess:
      return "success";
   case kKvxManErrSoftwareFault:
      return "kKvxManErrSoftwareFault: no device list, or the plug-in failed inside";
   case kKvxManErrInvalidParam:
      return "kKvxManErrInvalidParam: no such device, port or attribute";
   case kKvxManErrAttributeNotSupported:
      return "kKvxManErrAttributeNotSupported: the device has no such value";
   case kKvxManErrUnidentified:
      return "kKvxManErrUnidentified: the system description does not know the device";
   case kKvxManErrRangeFirst:
   case kKvxManErrRangeLast:
      break; /* the ends of the plug-in's range: codes of a later release */
   }
   if (code >= kKvxManErrRangeFirst && code <= kKvxManErrRangeLast)
      return "a code of the plug-in that this host does not know";
   return code > 0 ? "a warning" : "not a code of the plug-in";
}

struct plugin
{
   kvxPlugin_initialize_t initialize;
   kvxPlugin_finalize_t finalize;
   kvxPlugin_getDeviceCount_t getDeviceCount;
   kvxPlugin_getDeviceAttributeI32_t getI32;
   kvxPlugin_getDeviceAttributeUTF8_t getUTF8;
};

/* GCC lets a function pointer be cast to and from this type without a warning. */
typedef void (*anyFunction)(void);

static anyFunction entry(HMODULE module, const char* name)
{
   anyFunction function = (anyFunction)GetProcAddress(module, name);
   if (function == NULL)
      fprintf(stderr, "c-host: the plug-in does not export %s\n", name);
   return function;
}

/* Prints a text attribute, or what the plug-in answered instead. */
static void printText(const struct plugin* p, uint32_t device, uint32_t attribute, const char* name)
{
   char text[KVXPLUGIN_STRING_BUFFER_SIZE];
   const int32_t code = p->getUTF8(device, attribute, text);
   if (code == kKvxManSuccess)
      printf(" %s \"%s\"", name, text);
   else if (code != kKvxManErrAttributeNotSupported)
      printf(" %s (%ld, %s)", name, (long)code, describe(code));
}

/* Prints a number attribute, or what the plug-in answered instead. */
static void printNumber(const struct plugin* p, uint32_t device, uint32_t attribute, const char* name)
{
   int32_t value = 0;
   const int32_t code = p->getI32(device, attribute, &value);
   if (code == kKvxManSuccess)
      printf(" %s %ld", name, (long)value);
   else if (code != kKvxManErrAttributeNotSupported)
      printf(" %s (%ld, %s)", name, (long)code, describe(code));
}

static int32_t number(const struct plugin* p, uint32_t device, uint32_t attribute)
{
   int32_t value = -1;
   return p->getI32(device, attribute, &value) == kKvxManSuccess ? value : -1;
}

static void listDevices(const struct plugin* p, uint32_t count)
{
   uint32_t d;
   printf("%lu KVX link device%s\n", (unsigned long)count, count == 1 ? "" : "s");
   for (d = 0; d < count; ++d) {
      const int32_t ports = number(p, d, kKvxManAttrPortCount);
      int32_t port;
      printf("%02lx:%02lx.%lx %s", (unsigned long)number(p, d, kKvxManAttrBusNumber),
             (unsigned long)number(p, d, kKvxManAttrDeviceNumber),
             (unsigned long)number(p, d, kKvxManAttrFunctionNumber),
             number(p, d, kKvxManAttrDeviceType) == kKvxManDeviceTypeHostLinkCard ? "host link card"
                                                                                    : "link module");
      printText(p, d, kKvxManAttrModel, "model");
      printText(p, d, kKvxManAttrSlotText, "slot");
      printNumber(p, d, kKvxManAttrLinkValue, "link");
      printf("\n");
      for (port = 0; port < ports && port < 256; ++port) {
         printf("  port %ld:", (long)port);
         printText(p, d, KVXPLUGIN_INDEXED(kKvxManAttrPortLabel, port), "label");
         printNumber(p, d, KVXPLUGIN_INDEXED(kKvxManAttrPortValue, port), "value");
         printf("\n");
      }
   }
}

int main(int argc, char** argv)
{
   struct plugin p;
   HMODULE module;
   int32_t code;
   uint32_t count = 0;
   int result = 0;

   if (argc > 2) {
      fprintf(stderr, "usage: c-host [PLUGIN]\n");
      return 2;
   }
   /* A bare name is found in the program's folder first. */
   module = LoadLibraryA(argc == 2 ? argv[1] : "zqkvxpxi.dll");
   if (module == NULL) {
      fprintf(stderr, "c-host: cannot load the plug-in (Windows error %lu)\n", (unsigned long)GetLastError());
      return 2;
   }
   p.initialize = (kvxPlugin_initialize_t)entry(module, "kvxPlugin_initialize");
   p.finalize = (kvxPlugin_finalize_t)entry(module, "kvxPlugin_finalize");
   p.getDeviceCount = (kvxPlugin_getDeviceCount_t)entry(module, "kvxPlugin_getDeviceCount");
   p.getI32 = (kvxPlugin_getDeviceAttributeI32_t)entry(module, "kvxPlugin_getDeviceAttributeI32");
   p.getUTF8 = (kvxPlugin_getDeviceAttributeUTF8_t)entry(module, "kvxPlugin_getDeviceAttributeUTF8");
   if (!p.initialize || !p.finalize || !p.getDeviceCount || !p.getI32 || !p.getUTF8) {
      FreeLibrary(module);
      return 2;
   }

   code = p.initialize();
   if (code == kKvxManSuccess)
      code = p.getDeviceCount(&count);
   if (code == kKvxManSuccess)
      listDevices(&p, count);
   else {
      fprintf(stderr, "c-host: %ld, %s\n", (long)code, describe(code));
      result = 1;
   }
   p.finalize(); /* always, also after a failed initialize */
   FreeLibrary(module);
   return result;
}
