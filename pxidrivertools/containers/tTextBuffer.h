// A growable 8-bit text, always NUL-terminated, whose growth goes through
// cAllocator: a failed growth records -52000 in the caller's status record and
// leaves the text as it was.
#pragma once
#include <cstddef>

#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {

class tTextBuffer
{
public:
   tTextBuffer() = default;
   ~tTextBuffer();
   tTextBuffer(tTextBuffer&& other) noexcept;
   tTextBuffer& operator=(tTextBuffer&& other) noexcept;
   tTextBuffer(const tTextBuffer&) = delete;
   tTextBuffer& operator=(const tTextBuffer&) = delete;

   // The text; "" when no buffer was ever allocated.
   const char* c_str() const { return _data ? _data : ""; }
   size_t length() const { return _length; }
   // Characters the buffer holds without growing (its NUL not counted); 0 when
   // there is no buffer.
   size_t capacity() const { return _capacity; }
   bool isEmpty() const { return _length == 0; }

   // Empties the text and keeps the buffer.
   void clear();
   // Shortens the text to `length` characters (nothing when it is not longer).
   void truncate(size_t length);

   // Makes room for `need` characters. The buffer is kept when its capacity is
   // not 0 and at least `need`; otherwise the new capacity is the largest of 127,
   // `need` and one and a half times the old capacity. Records -52000 for a size
   // that overflows or a failed allocation. Nothing happens, and false is
   // returned, when the status already holds an error.
   bool reserve(size_t need, tStatusRecord& status);

   bool append(const char* text, tStatusRecord& status);
   bool append(const char* text, size_t count, tStatusRecord& status);
   bool appendFormat(tStatusRecord& status, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

private:
   char* _data = nullptr;
   size_t _capacity = 0;
   size_t _length = 0;
};

}  // namespace nZqPxiDriverTools_1_0
