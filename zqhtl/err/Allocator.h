// Memory-full helper for status objects.
#pragma once

struct tStatus;

namespace zqhtl {

// When the code is not negative: code -52000 and the description
// {"error_constant":"zqapalerr_memoryFull","file":"zqhtl/err/Allocator.h","line":32,"component":"zqkvxpxi"}.
void setMemoryFull(tStatus* status);

}  // namespace zqhtl
