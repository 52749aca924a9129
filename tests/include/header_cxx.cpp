// zqkvxpxi.h as a C++ host sees it: every macro expanded (in a constant
// expression too), the code names used, under the warnings that C++ projects
// turn into errors (a null pointer written as 0, old-style and useless casts).
#include "zqkvxpxi.h"

#if KVXPLUGIN_VERSION < KVXPLUGIN_MAKE_VERSION(15, 0, 0)
#error "the header's version reads below 15.0.0"
#endif

kvxPlugin_initialize_t headerInitialize;
kvxPlugin_getDeviceAttributeUTF8_t headerGetUTF8;

const char* headerCheck(uint32_t attribute, int32_t code)
{
   const uint32_t id = KVXPLUGIN_INDEXED(kKvxManAttrPortLabel, KVXPLUGIN_INDEX(attribute));
   static const char none[KVXPLUGIN_STRING_BUFFER_SIZE] = "";
   switch (id)
   {
   case KVXPLUGIN_INDEXED(kKvxManAttrPortLabel, 1):
      return kvxPlugin_codeName(kKvxManErrInvalidParam);
   default:
      break;
   }
   const char* name = kvxPlugin_codeName(code);
   return KVXPLUGIN_ATTRIBUTE(id) == kKvxManAttrPortLabel && name ? name : none;
}

// Each id macro gives a 32-bit unsigned value, also from a 64-bit or a signed
// argument, in a constant expression.
const uint64_t kWideId = 0xFFFFFFFFu * static_cast<uint64_t>(0x100u) + 0x1u;
typedef char kvxAttributeIs32Bits[sizeof(KVXPLUGIN_ATTRIBUTE(kWideId)) == 4 ? 1 : -1];
typedef char kvxIndexIs32Bits[sizeof(KVXPLUGIN_INDEX(kWideId)) == 4 ? 1 : -1];
typedef char kvxIndexedIs32Bits[sizeof(KVXPLUGIN_INDEXED(kWideId, kWideId)) == 4 ? 1 : -1];
typedef char kvxAttributeIsUnsigned[KVXPLUGIN_ATTRIBUTE(-1) > 0 ? 1 : -1];
typedef char kvxAttributeKeepsTheLowBits[KVXPLUGIN_ATTRIBUTE(kWideId) == 0xFFFFFF00u ? 1 : -1];
typedef char kvxIndexedKeepsTheLowBits[KVXPLUGIN_INDEXED(kWideId, kWideId + 0x100u) == 0xFFFFFF01u ? 1 : -1];
