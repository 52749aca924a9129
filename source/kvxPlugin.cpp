#include "zqkvxpxi.h"
extern "C" {
int32_t kvxPlugin_initialize(void) { return 0; }
void kvxPlugin_finalize(void) {}
int32_t kvxPlugin_getDeviceCount(uint32_t* count) { if (!count) return -388802; return -388801; }
int32_t kvxPlugin_getDeviceAttributeI32(uint32_t, uint32_t, int32_t* value) { if (!value) return -388802; return -388801; }
int32_t kvxPlugin_getDeviceAttributeUTF8(uint32_t, uint32_t, char* buffer) { if (!buffer) return -388802; return -388801; }
}
