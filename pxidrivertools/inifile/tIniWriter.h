// INI text writer: the text of a tIniDocument as it is written to a file
// (CR LF line ends, long values split by lineWidth, blank lines by the write
// flags, the UTF-8 byte-order mark with write flag 1). Pure logic; the file
// layer passes a sink that writes the chunks.
#pragma once

#include "pxidrivertools/inifile/tIniDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace nZqPxiDriverTools_1_0 {

// Receives the output in chunks; returns false when writing failed.
typedef bool (*tIniSink)(void* context, const char* data, size_t size);

// kIniErrLineTooNarrow when some long value cannot be split for lineWidth,
// else 0: the check iniWriteText makes before it writes anything.
int32_t iniCheckLineWidths(const tIniDocument* document);

// The writer's output buffer. A save allocates it before it opens the file,
// so that a shortage fails the save before anything is written over.
class tIniWriteBuffer {
 public:
  enum : size_t { kSize = 64 * 1024 };
  tIniWriteBuffer() = default;
  ~tIniWriteBuffer();
  tIniWriteBuffer(const tIniWriteBuffer&) = delete;
  tIniWriteBuffer& operator=(const tIniWriteBuffer&) = delete;

  bool allocate();  // false when memory is short; true when already allocated
  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
};

// Writes the whole document to the sink. 0 on success, kIniErrLineTooNarrow,
// kIniErrWrite (the sink failed) or kIniErrNoMemory.
int32_t iniWriteText(const tIniDocument* document, tIniSink sink, void* context);
// The same with a buffer of the caller's (allocated here when it is not yet).
int32_t iniWriteText(const tIniDocument* document, tIniSink sink, void* context,
                     tIniWriteBuffer& buffer);

// The same into a string (tests, tools).
int32_t iniWriteText(const tIniDocument* document, std::string* out);

}  // namespace nZqPxiDriverTools_1_0
