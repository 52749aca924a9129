// Memory-full helper for status objects.
//
// Holders of a status object call setMemoryFull when an allocation made on the
// status's behalf fails. The status then carries the platform's memory-full code
// and a description that names this header and the line of setMemoryFull's
// declaration below as the raise site:
//
//    {"error_constant":"zqapalerr_memoryFull","file":"zqhtl/err/Allocator.h",
//     "line":32,"component":"zqkvxpxi"}
//
// The description is built into the status's own buffer through its handler;
// when that buffer cannot be had either (memory is exhausted, after all), the
// code is still set and the description stays absent. Nothing here throws.
//
// A status that already holds an error is left alone (the first error wins); a
// warning is replaced.
// The status object and its handler are in zqerr/tStatus.h.
#pragma once

#include <cstdint>

struct tStatus;

namespace zqhtl {

// Source site recorded in the memory-full description.
constexpr const char* kMemoryFullFile = "zqhtl/err/Allocator.h";
constexpr int32_t kMemoryFullLine = 32;

// When the code is not negative: code -52000 and the description
// {"error_constant":"zqapalerr_memoryFull","file":"zqhtl/err/Allocator.h","line":32,"component":"zqkvxpxi"}.
void setMemoryFull(tStatus* status);

}  // namespace zqhtl
