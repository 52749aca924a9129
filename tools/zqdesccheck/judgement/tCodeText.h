// The names and meanings of the status codes a description check can meet.
#pragma once
#include <cstdint>
#include <string>

namespace nZqDescCheck {

// "-313316 kZqDtErrFileOpen: the file cannot be opened or read".
std::string describeCode(int32_t code);

// A failure raised inside the plug-in's units, with whose it is: the library
// that cannot be loaded and why, or the PCI bridge driver's operation that
// returned the code (`description`: the raised status's JSON text).
std::string describeRaised(int32_t code, const char* description);

}  // namespace nZqDescCheck
