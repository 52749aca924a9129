/*
 * Keeps a growing text in a block one byte larger than its capacity, the spare byte being for the
 * NUL. Appending reserves room first and writes only when that worked. Capacity 0 means that no
 * block exists, the state that moving from an object also restores.
 */
#include "pxidrivertools/containers/tTextBuffer.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pxidrivertools/containers/cAllocator.h"
#include "zqerr/codes.h"

namespace nZqPxiDriverTools_1_0 {

namespace {
constexpr size_t kMinimumCapacity = 127;
}

tTextBuffer::~tTextBuffer()
{
   cAllocator::release(_data);
}

tTextBuffer::tTextBuffer(tTextBuffer&& other) noexcept
   : _data(std::exchange(other._data, nullptr)),
     _capacity(std::exchange(other._capacity, 0)),
     _length(std::exchange(other._length, 0))
{
}

tTextBuffer& tTextBuffer::operator=(tTextBuffer&& other) noexcept
{
   if (this != &other)
   {
      cAllocator::release(_data);
      _data = std::exchange(other._data, nullptr);
      _capacity = std::exchange(other._capacity, 0);
      _length = std::exchange(other._length, 0);
   }
   return *this;
}

void tTextBuffer::clear()
{
   truncate(0);
}

void tTextBuffer::truncate(size_t length)
{
   // With no block the length is 0, so this strict comparison also prevents a write through a null
   // pointer.
   if (length < _length)
   {
      _length = length;
      _data[_length] = '\0';
   }
}

bool tTextBuffer::reserve(size_t need, tStatusRecord& status)
{
   if (status.isFatal())
      return false;
   // The test for 0 makes even reserve(0) allocate a first block, which append needs to store its
   // NUL when it adds an empty text.
   if (_capacity != 0 && _capacity >= need)
      return true;

   // Capped at SIZE_MAX when the sum would wrap. From a capacity of 127, a need of 128 gives 127 +
   // 63 = 190.
   size_t grown = _capacity / 2 > SIZE_MAX - _capacity ? SIZE_MAX : _capacity + _capacity / 2;
   size_t capacity = kMinimumCapacity;
   if (need > capacity)
      capacity = need;
   if (grown > capacity)
      capacity = grown;
   if (capacity == SIZE_MAX)  // no room left for the NUL
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
      return false;
   }

   char* data = static_cast<char*>(cAllocator::allocate(capacity + 1, status));
   if (!data)
      return false;
   if (_data)
      std::memcpy(data, _data, _length);
   data[_length] = '\0';
   // Released only now, after the copy, so that a failed allocation above leaves the old text
   // intact.
   cAllocator::release(_data);
   _data = data;
   _capacity = capacity;
   return true;
}

bool tTextBuffer::append(const char* text, tStatusRecord& status)
{
   return append(text ? text : "", text ? std::strlen(text) : 0, status);
}

bool tTextBuffer::append(const char* text, size_t count, tStatusRecord& status)
{
   if (status.isFatal())
      return false;
   if (count > SIZE_MAX - _length)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
      return false;
   }
   // The text may lie inside this buffer, which growing releases.
   const bool inside = _data && text >= _data && text < _data + _capacity + 1;
   // Kept as an offset because the pointer itself dangles once reserve has moved the text.
   const size_t offset = inside ? static_cast<size_t>(text - _data) : 0;
   if (!reserve(_length + count, status))
      return false;
   if (inside)
      text = _data + offset;
   // A source inside the buffer may reach into the destination, hence memmove.
   std::memmove(_data + _length, text, count);
   _length += count;
   _data[_length] = '\0';
   return true;
}

bool tTextBuffer::appendFormat(tStatusRecord& status, const char* format, ...)
{
   if (status.isFatal())
      return false;
   va_list arguments;
   va_start(arguments, format);
   // Measuring uses up the first argument list, so the actual writing needs its own copy.
   va_list again;
   va_copy(again, arguments);
   const int needed = std::vsnprintf(nullptr, 0, format, arguments);
   va_end(arguments);
   bool ok = false;
   if (needed < 0)
   {
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
   }
   else if (reserve(_length + static_cast<size_t>(needed), status))
   {
      std::vsnprintf(_data + _length, static_cast<size_t>(needed) + 1, format, again);
      _length += static_cast<size_t>(needed);
      ok = true;
   }
   va_end(again);
   return ok;
}

}  // namespace nZqPxiDriverTools_1_0
