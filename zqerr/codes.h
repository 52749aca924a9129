// Status codes of the plug-in and of the layers below it.
#pragma once
#include <cstdint>

// The plug-in's own codes (kKvxManErr...) come with the public header.
#include "zqkvxpxi.h"

// Platform layer (the -52000 family).
constexpr int32_t zqapalerr_memoryFull = -52000;
constexpr int32_t zqapalerr_groupDisabled = -52002;
constexpr int32_t zqapalerr_notLoaded = -52003;
constexpr int32_t zqapalerr_invalidParameter = -52005;
constexpr int32_t zqapalerr_notFound = -52006;
constexpr int32_t zqapalerr_accessDenied = -52009;

// Driver tools.
constexpr int32_t kZqDtWarnNoMatch = 313300;
constexpr int32_t kZqDtErrDocumentCreate = -313314;
constexpr int32_t kZqDtErrEmptyPath = -313315;
constexpr int32_t kZqDtErrFileOpen = -313316;
constexpr int32_t kZqDtErrNoFileOpen = -313317;
constexpr int32_t kZqDtErrReadOnly = -313318;
constexpr int32_t kZqDtErrStoreFailed = -313319;
constexpr int32_t kZqDtErrReadFailed = -313320;
constexpr int32_t kZqDtErrNoSection = -313321;
constexpr int32_t kZqDtErrNotFound = -313322;
constexpr int32_t kZqDtErrBadValue = -313323;
constexpr int32_t kZqDtErrInvalidArgument = -313325;
constexpr int32_t kZqDtErrEmptyPattern = -313326;
constexpr int32_t kZqDtErrSearchFailed = -313327;
constexpr int32_t kZqDtErrConversion = -313328;
constexpr int32_t kZqDtErrDatabase = -313330;
constexpr int32_t kZqDtErrDatabase2 = -313331;

// The codes that mean memory ran out: no fault of the input, so whatever was
// being read or built cannot be judged and the request fails.
constexpr bool isMemoryShortage(int32_t code)
{
   return code == zqapalerr_memoryFull || code == kZqDtErrDocumentCreate;
}

// PCI bridge driver: the two codes its interface fixes, and the plug-in's own
// code for a driver entry point that is not resolved.
constexpr int32_t kPciBrdErrBufferTooSmall = -313002;
constexpr int32_t kPciBrdErrNotFound = -313003;
constexpr int32_t kPciBrdErrNotLoaded = -313008;
