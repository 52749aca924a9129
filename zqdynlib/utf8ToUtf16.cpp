/*
 * Converts UTF-8 to UTF-16 in one pass, appending each decoded code point to a growing buffer. The
 * buffer belongs to a local tWideText until the text is complete, so a failed allocation frees the
 * partial text on return. On success the buffer passes to the caller, who gives it back through
 * zqdynlib_freeUtf16 because it comes from tMemory.
 */
#include "zqdynlib/utf8ToUtf16.h"

#include <cstdint>

#include "zqapal/quarks/memory/tMemory.h"
#include "zqhtl/err/Allocator.h"

namespace {

using nZQAPAL000::tMemory;

// Growable UTF-16 text, always NUL-terminated once it exists.
class tWideText
{
public:
   ~tWideText() { tMemory::release(_data); }

   bool reserve(size_t need)
   {
      if (_data && need <= _capacity)
         return true;
      // Grows by half, with a minimum of 127 units: 127, then 190, then 285. This keeps the number
      // of copies low for long texts.
      size_t capacity = _capacity + _capacity / 2;
      if (capacity < 127)
         capacity = 127;
      if (capacity < need)
         capacity = need;
      // Keeps the byte count below, NUL included, from wrapping around to a small allocation.
      if (capacity >= SIZE_MAX / sizeof(wchar_t) - 1)
         return false;
      auto* data = static_cast<wchar_t*>(tMemory::allocate((capacity + 1) * sizeof(wchar_t)));
      if (!data)
         return false;
      for (size_t i = 0; i < _length; ++i)
         data[i] = _data[i];
      data[_length] = 0;
      // The old buffer goes only after the copy, so a failed allocation above leaves the text as
      // it was.
      tMemory::release(_data);
      _data = data;
      _capacity = capacity;
      return true;
   }

   bool append(wchar_t unit)
   {
      if (!reserve(_length + 1))
         return false;
      _data[_length++] = unit;
      _data[_length] = 0;
      return true;
   }

   wchar_t* release(size_t* length)
   {
      if (length)
         *length = _length;
      wchar_t* data = _data;
      // Ownership has moved to the caller, so the destructor must not find the pointer any more.
      _data = nullptr;
      _capacity = _length = 0;
      return data;
   }

private:
   wchar_t* _data = nullptr;
   size_t _capacity = 0;
   size_t _length = 0;
};

bool isContinuation(unsigned char byte)
{
   return (byte & 0xC0) == 0x80;
}

}  // namespace

wchar_t* zqdynlib_utf8ToUtf16(const char* text, tStatus* status, size_t* length)
{
   tWideText wide;
   // Allocates even for an empty text, so that null as a result means only that memory ran out.
   bool ok = wide.reserve(0);
   const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
   while (ok && *p)
   {
      const unsigned char lead = *p;
      int following = 0;
      uint32_t codePoint = lead;
      if ((lead & 0xE0) == 0xC0)
      {
         following = 1;
         codePoint = lead & 0x1F;
      }
      else if ((lead & 0xF0) == 0xE0)
      {
         following = 2;
         codePoint = lead & 0x0F;
      }
      else if ((lead & 0xF8) == 0xF0)
      {
         following = 3;
         codePoint = lead & 0x07;
      }
      // The sequence must be complete (never reading past the terminator) and
      // stay within Unicode; otherwise the lead byte stands alone. The
      // following bytes are not otherwise checked.
      for (int i = 1; i <= following; ++i)
      {
         if (!isContinuation(p[i]))
         {
            following = -1;
            break;
         }
         codePoint = (codePoint << 6) | (p[i] & 0x3F);
      }
      // A sequence for U+0000 would cut the text short.
      if (following < 0 || codePoint > 0x10FFFF || (following > 0 && codePoint == 0))
      {
         // The bytes C0 80 decode to 0, so C0 is taken alone as U+00C0 and the next round takes 80
         // as U+0080.
         following = 0;
         codePoint = lead;
      }
      p += 1 + following;

      if (codePoint < 0x10000)
      {
         ok = wide.append(static_cast<wchar_t>(codePoint));
      }
      else
      {
         // U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D. The low ten bits are the
         // same with or without the subtraction and give DE00.
         ok = wide.append(static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10))) &&
              wide.append(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
      }
   }
   if (!ok)
   {
      zqhtl::setMemoryFull(status);
      return nullptr;
   }
   return wide.release(length);
}

void zqdynlib_freeUtf16(wchar_t* text)
{
   nZQAPAL000::tMemory::release(text);
}
