/* zqkvxpxi.h as a host sees it, in C and (header_cxx.cpp) C++: every macro
 * expanded, the code names used. */
#include "zqkvxpxi.h"

#if KVXPLUGIN_VERSION < KVXPLUGIN_MAKE_VERSION(15, 0, 0)
#error "the header's version reads below 15.0.0"
#endif

kvxPlugin_initialize_t headerInitialize = 0;

const char* headerCheck(uint32_t attribute, int32_t code)
{
   const uint32_t id = KVXPLUGIN_INDEXED(kKvxManAttrPortLabel, KVXPLUGIN_INDEX(attribute));
   char buffer[KVXPLUGIN_STRING_BUFFER_SIZE];
   buffer[0] = (char)KVXPLUGIN_ATTRIBUTE(id);
   return buffer[0] == 0 ? kvxPlugin_codeName(code) : 0;
}

/* Each id macro gives a 32-bit unsigned value, also from a 64-bit or a signed
 * argument, in a constant expression. */
extern const uint64_t kWideId;
typedef char kvxAttributeIs32Bits[sizeof(KVXPLUGIN_ATTRIBUTE(kWideId)) == 4 ? 1 : -1];
typedef char kvxIndexIs32Bits[sizeof(KVXPLUGIN_INDEX(kWideId)) == 4 ? 1 : -1];
typedef char kvxIndexedIs32Bits[sizeof(KVXPLUGIN_INDEXED(kWideId, kWideId)) == 4 ? 1 : -1];
typedef char kvxAttributeIsUnsigned[KVXPLUGIN_ATTRIBUTE(-1) > 0 ? 1 : -1];
typedef char kvxAttributeKeepsTheLowBits[KVXPLUGIN_ATTRIBUTE(0xFFFFFFFF01ull) == 0xFFFFFF00u ? 1 : -1];
typedef char kvxIndexedKeepsTheLowBits[KVXPLUGIN_INDEXED(0xFFFFFFFF01ull, 0x101ll) == 0xFFFFFF01u ? 1 : -1];
