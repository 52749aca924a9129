// Status codes of the stand-in platform libraries. The PCI bridge driver's
// buffer-too-small and not-found codes are fixed by the driver's interface; the
// others are the stand-ins' own (listed in simulator/README.md).
#pragma once
#include <cstdint>

namespace nZqSim_1_0
{

// PCI bridge driver ("zqpcibrd.dll").
constexpr int32_t kPciErrInvalidSession = -313001;
constexpr int32_t kPciErrBufferTooSmall = -313002;
constexpr int32_t kPciErrNotFound = -313003;
constexpr int32_t kPciErrInvalidBridge = -313004;
constexpr int32_t kPciErrAttributeNotSupported = -313005;
constexpr int32_t kPciErrBridgeNotOpen = -313006;
constexpr int32_t kPciErrBridgeAlreadyOpen = -313007;
// -313008 is the plug-in's own "entry point not loaded"; the driver never uses it.
constexpr int32_t kPciErrNoSystem = -313009;
constexpr int32_t kPciErrInvalidArgument = -313010;

// Device finder ("zqkvxf.dll").
constexpr int32_t kFinderErrInvalidList = -55001;
constexpr int32_t kFinderErrInvalidItem = -55002;
constexpr int32_t kFinderErrAttributeNotSupported = -55003;
constexpr int32_t kFinderErrIndexOutOfRange = -55004;
constexpr int32_t kFinderErrInvalidDevice = -55005;
constexpr int32_t kFinderErrNoSystem = -55009;
constexpr int32_t kFinderErrInvalidArgument = -55010;

// System-description query library ("zqqpxi.dll").
constexpr int32_t kQpxiErrInvalidHandle = -380750;
constexpr int32_t kQpxiErrNotFound = -380751;
constexpr int32_t kQpxiErrAttributeNotSupported = -380752;
constexpr int32_t kQpxiErrInvalidKind = -380753;
constexpr int32_t kQpxiErrInvalidContainer = -380754;
constexpr int32_t kQpxiErrIteratorAtEnd = -380755;
constexpr int32_t kQpxiErrNoSystem = -380759;
constexpr int32_t kQpxiErrInvalidArgument = -380760;

} // namespace nZqSim_1_0
