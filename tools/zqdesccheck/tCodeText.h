// The names and meanings of the status codes a description check can meet.
#pragma once
#include <cstdint>
#include <string>

namespace nZqDescCheck {

// "-313316 kZqDtErrFileOpen: the file cannot be opened or read".
std::string describeCode(int32_t code);

}  // namespace nZqDescCheck
