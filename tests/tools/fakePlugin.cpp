// A plug-in with canned answers for testing the host program. Built twice: in
// full, and without kvxPlugin_getDeviceAttributeUTF8 (FAKE_WITHOUT_UTF8).
// In the environment: FAKE_PLUGIN_FAIL_INIT makes initialize fail with -388807;
// FAKE_PLUGIN_EMPTY_MODEL makes the model empty; FAKE_PLUGIN_SLOT_FAULT makes the slot
// text fail with -388801 in place of -388807.
#include <cstdlib>
#include <cstring>
#include "zqkvxpxi.h"

extern "C" {

__declspec(dllexport) int32_t kvxPlugin_initialize(void)
{
   // Only the variable's presence counts: getenv returns a null pointer when it is unset, so a
   // value of 0 makes initialize fail just as 1 does.
   return std::getenv("FAKE_PLUGIN_FAIL_INIT") ? kKvxManErrUnidentified : 0;
}

__declspec(dllexport) void kvxPlugin_finalize(void) {}

__declspec(dllexport) int32_t kvxPlugin_getDeviceCount(uint32_t* count)
{
   *count = 1;
   return 0;
}

__declspec(dllexport) int32_t kvxPlugin_getDeviceAttributeI32(uint32_t device, uint32_t id, int32_t* value)
{
   if (device != 0)
      return kKvxManErrInvalidParam;
   switch (id)
   {
   case kKvxManAttrDeviceType: *value = 20; return 0;
   case kKvxManAttrBusNumber: *value = 5; return 0;
   case kKvxManAttrDeviceNumber: *value = 0; return 0;
   case kKvxManAttrFunctionNumber: *value = 0; return 0;
   case kKvxManAttrLinkValue: return kKvxManErrAttributeNotSupported;
   case kKvxManAttrPortCount: *value = 2; return 0;
   case kKvxManAttrPortValue: *value = 7; return 0;
   case kKvxManAttrPortValue | 1: return -52005;
   default: return kKvxManErrInvalidParam;
   }
}

#ifndef FAKE_WITHOUT_UTF8
__declspec(dllexport) int32_t kvxPlugin_getDeviceAttributeUTF8(uint32_t device, uint32_t id, char* buffer)
{
   if (device != 0)
      return kKvxManErrInvalidParam;
   const char* text = nullptr;
   switch (id)
   {
   case kKvxManAttrModel: text = std::getenv("FAKE_PLUGIN_EMPTY_MODEL") ? "" : "ZQ PXIe-4410"; break;
   case kKvxManAttrUpstreamPath: text = "MR\"00\""; break;
   case kKvxManAttrSlotText: return std::getenv("FAKE_PLUGIN_SLOT_FAULT") ? kKvxManErrSoftwareFault : kKvxManErrUnidentified;
   case kKvxManAttrPortPath: text = "MR00,1"; break;
   case kKvxManAttrPortPath | 1: return kKvxManErrAttributeNotSupported;
   case kKvxManAttrPortLabel: text = "Port\t0"; break;
   case kKvxManAttrPortLabel | 1: text = ""; break;
   default: return kKvxManErrInvalidParam;
   }
   std::strcpy(buffer, text);
   return 0;
}
#endif
}
