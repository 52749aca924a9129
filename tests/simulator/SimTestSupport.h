// Helpers for the tests of the simulated platform libraries: the libraries loaded
// by path, and the caller's side of the query library's status object. The
// scratch folder with the system file and the event log, and the files and
// folders, come from tests/support.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramFolder.h"
#include "tests/support/TextFiles.h"
#include "tests/support/tScratch.h"
#include "tests/support/tSimTest.h"

namespace simtest
{

using namespace zqtest;

// One stand-in library loaded by path and unloaded at the end of the scope.
class tLibrary
{
public:
   explicit tLibrary(const std::string& path) : m_module(LoadLibraryA(path.c_str())) {}
   ~tLibrary() { unload(); }
   tLibrary(const tLibrary&) = delete;
   tLibrary& operator=(const tLibrary&) = delete;

   bool loaded() const { return m_module != nullptr; }
   void unload()
   {
      if (m_module) FreeLibrary(m_module);
      m_module = nullptr;
   }
   void* symbol(const char* name) const
   {
      return m_module ? reinterpret_cast<void*>(GetProcAddress(m_module, name)) : nullptr;
   }
   template <typename F>
   F get(const char* name) const
   {
      F f = reinterpret_cast<F>(symbol(name));
      EXPECT_NE(f, nullptr) << name;
      return f;
   }

private:
   HMODULE m_module;
};

// A test of one stand-in ("zqkvxf.dll", ...), loaded by load() after its system
// file is written; fn() resolves an entry point of it.
class tStandInTest : public tSimTest
{
protected:
   tStandInTest(const char* libraryName, const char* defaultSystem)
      : m_libraryName(libraryName), m_defaultSystem(defaultSystem)
   {
   }
   void load() { load(m_defaultSystem); }
   void load(const std::string& json)
   {
      system(json);
      lib.reset(new tLibrary(library(m_libraryName)));
      ASSERT_TRUE(lib->loaded());
   }
   template <typename F>
   F fn(const char* name) { return lib->get<F>(name); }

   std::unique_ptr<tLibrary> lib;

private:
   std::string m_libraryName;
   const char* m_defaultSystem;
};

// The caller's side of the query library's status object, laid out as the
// plug-in's (code, description capacity, description handler, description).
struct tTestStatus;
typedef bool (*tTestHandler)(tTestStatus*, uint32_t);
struct tTestStatus
{
   int32_t code = 0;
   uint32_t capacity = 0;
   tTestHandler handler = &grow;
   char* description = nullptr;

   tTestStatus() = default;
   tTestStatus(const tTestStatus&) = delete;
   ~tTestStatus() { grow(this, 0); }

   std::string text() const { return description ? description : ""; }

   static bool grow(tTestStatus* s, uint32_t size)
   {
      if (size == 0)
      {
         std::free(s->description);
         s->description = nullptr;
         s->capacity = 0;
         return true;
      }
      if (size <= s->capacity) return true;
      uint32_t cap = 512;
      while (cap < size) cap *= 2;
      char* b = static_cast<char*>(std::calloc(cap, 1));
      std::strcpy(b, s->description ? s->description : "{}");
      b[cap - 1] = 'J';
      std::free(s->description);
      s->description = b;
      s->capacity = cap;
      return true;
   }
};

} // namespace simtest
