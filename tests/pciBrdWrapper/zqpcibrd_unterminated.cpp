// A PCI bridge driver whose slot path text comes without a terminating zero: it
// fills exactly the size it asked for. Every other entry point succeeds and does
// nothing. For the one case the simulated driver cannot produce.
#include <cstdint>
#include <cstring>

namespace {
const char kText[] = "MR00:E0,08";  // sent without its zero
constexpr uint32_t kLength = sizeof kText - 1;
}  // namespace

extern "C" {

__declspec(dllexport) int32_t ZqPciBrd_OpenSession(uint32_t, uint32_t* session)
{
   *session = 1;
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_CloseSession(uint32_t) { return 0; }
__declspec(dllexport) int32_t ZqPciBrd_FindBridgesByPciIds(uint32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                                           uint32_t*, uint32_t* count)
{
   *count = 0;
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_FindBridgeByAddress(uint32_t, uint8_t, uint8_t, uint8_t, uint32_t*)
{
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_FindBridgeBySlotPath(uint32_t, const char*, uint32_t*) { return 0; }
__declspec(dllexport) int32_t ZqPciBrd_FindParentBridgeForBus(uint32_t, uint8_t, uint32_t*) { return 0; }
__declspec(dllexport) int32_t ZqPciBrd_GetBridgeParent(uint32_t, uint32_t, uint32_t*) { return 0; }
__declspec(dllexport) int32_t ZqPciBrd_GetBridgeChildren(uint32_t, uint32_t, uint32_t*, uint32_t* count)
{
   *count = 0;
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_GetBusChildren(uint32_t, uint8_t, uint32_t*, uint32_t* count)
{
   *count = 0;
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_GetRootBuses(uint32_t, uint8_t*, uint32_t* count)
{
   *count = 0;
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_GetBridgeAddress(uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*)
{
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_GetBridgeSlotPath(uint32_t, uint32_t, char* buffer, uint32_t* size)
{
   if (!buffer || *size < kLength)
   {
      *size = kLength;
      return -313002;
   }
   // the whole buffer, and ',' where a terminator would go when there is room
   std::memcpy(buffer, kText, kLength);
   std::memset(buffer + kLength, ',', *size - kLength);
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_GetBridgeIds(uint32_t, uint32_t, uint16_t*, uint16_t*, uint16_t*,
                                                    uint16_t*)
{
   return 0;
}
__declspec(dllexport) int32_t ZqPciBrd_SetAttributeU32(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
__declspec(dllexport) int32_t ZqPciBrd_GetAttributeU32(uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
__declspec(dllexport) int32_t ZqPciBrd_OpenBridge(uint32_t, uint32_t) { return 0; }
__declspec(dllexport) int32_t ZqPciBrd_CloseBridge(uint32_t, uint32_t) { return 0; }
__declspec(dllexport) int32_t ZqPciBrd_EepromUpdate(uint32_t, uint32_t, uint16_t, uint16_t, uint32_t, uint32_t,
                                                    uint32_t, void*)
{
   return 0;
}

}  // extern "C"
