// Move-only owners of the operating system's handles: a search, a file
// handle, a registry key, a C runtime stream. Each closes its handle in its
// destructor, so every path out of a scope releases it; close() does it early
// and says whether the system accepted it (a stream's buffered data can fail
// to reach the file at that moment).
#pragma once
#include <windows.h>

#include <cstdio>

namespace nZQAPAL000 {

template <class tTraits>
class tUniqueHandle
{
public:
   typedef typename tTraits::tValue tValue;

   tUniqueHandle() = default;
   explicit tUniqueHandle(tValue value) : _value(value) {}
   ~tUniqueHandle() { close(); }
   tUniqueHandle(const tUniqueHandle&) = delete;
   tUniqueHandle& operator=(const tUniqueHandle&) = delete;
   tUniqueHandle(tUniqueHandle&& other) noexcept : _value(other.release()) {}
   tUniqueHandle& operator=(tUniqueHandle&& other) noexcept
   {
      if (this != &other)
      {
         close();
         _value = other.release();
      }
      return *this;
   }

   tValue get() const { return _value; }
   bool isOpen() const { return _value != tTraits::none(); }
   explicit operator bool() const { return isOpen(); }

   // Where a system call writes a new handle (the one held is closed first).
   tValue* put()
   {
      close();
      return &_value;
   }

   // Gives the handle up without closing it.
   tValue release()
   {
      const tValue value = _value;
      _value = tTraits::none();
      return value;
   }

   // Closes the handle now; true when there was none or it closed cleanly.
   bool close()
   {
      if (!isOpen())
         return true;
      const bool closed = tTraits::close(_value);
      _value = tTraits::none();
      return closed;
   }

private:
   tValue _value = tTraits::none();
};

struct tFindTraits
{
   typedef HANDLE tValue;
   static HANDLE none() { return INVALID_HANDLE_VALUE; }
   static bool close(HANDLE search) { return FindClose(search) != 0; }
};

struct tFileHandleTraits
{
   typedef HANDLE tValue;
   static HANDLE none() { return INVALID_HANDLE_VALUE; }
   static bool close(HANDLE file) { return CloseHandle(file) != 0; }
};

struct tRegistryKeyTraits
{
   typedef HKEY tValue;
   static HKEY none() { return nullptr; }
   static bool close(HKEY key) { return RegCloseKey(key) == ERROR_SUCCESS; }
};

struct tStreamTraits
{
   typedef FILE* tValue;
   static FILE* none() { return nullptr; }
   static bool close(FILE* stream) { return std::fclose(stream) == 0; }
};

typedef tUniqueHandle<tFindTraits> tUniqueFind;
typedef tUniqueHandle<tFileHandleTraits> tUniqueFile;
typedef tUniqueHandle<tRegistryKeyTraits> tUniqueKey;
typedef tUniqueHandle<tStreamTraits> tUniqueStream;

}  // namespace nZQAPAL000
