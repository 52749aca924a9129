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
