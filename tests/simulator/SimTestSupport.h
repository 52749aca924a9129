// Helpers for the tests of the simulated platform libraries: a scratch folder with
// the system file and the event log, the libraries loaded by path, and the
// caller's side of the query library's status object.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <io.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace simtest
{

inline std::string binFolder()
{
   char path[MAX_PATH];
   DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
   std::string p(path, n);
   return p.substr(0, p.find_last_of("\\/") + 1);
}

// A Linux path from the test environment as Wine sees it.
inline std::string windowsPath(const std::string& linuxPath)
{
   std::string p = "Z:" + linuxPath;
   for (char& c : p)
      if (c == '/') c = '\\';
   return p;
}

inline std::string sourceFolder()
{
   const char* s = std::getenv("ZQ_SOURCE_DIR");
   return s ? windowsPath(s) + "\\" : std::string();
}

inline void writeFile(const std::string& path, const std::string& text)
{
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   out << text;
}

inline std::string readFile(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream s;
   s << in.rdbuf();
   return s.str();
}

// A fresh folder below the temporary folder, removed with its files at the end.
class tScratch
{
public:
   tScratch()
   {
      char temp[MAX_PATH];
      GetTempPathA(sizeof temp, temp);
      static unsigned counter = 0;
      m_folder = std::string(temp) + "zqsimtest-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++counter) + "\\";
      CreateDirectoryA(m_folder.c_str(), nullptr);
   }
   ~tScratch()
   {
      WIN32_FIND_DATAA data;
      HANDLE h = FindFirstFileA((m_folder + "*").c_str(), &data);
      if (h != INVALID_HANDLE_VALUE)
      {
         do
            DeleteFileA((m_folder + data.cFileName).c_str());
         while (FindNextFileA(h, &data));
         FindClose(h);
      }
      RemoveDirectoryA(m_folder.c_str());
   }
   const std::string& folder() const { return m_folder; }
   std::string path(const std::string& name) const { return m_folder + name; }

private:
   std::string m_folder;
};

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

// The event log as lines.
inline std::vector<std::string> logLines(const std::string& path)
{
   std::vector<std::string> lines;
   std::istringstream in(readFile(path));
   std::string line;
   while (std::getline(in, line))
   {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
   }
   return lines;
}

inline size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
   size_t n = 0;
   for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
   return n;
}

// A test with its own system file and event log, named through the environment.
class tSimFixture : public ::testing::Test
{
protected:
   void SetUp() override
   {
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", m_scratch.path("system.json").c_str());
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", m_scratch.path("events.log").c_str());
   }
   void TearDown() override
   {
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);
   }
   void system(const std::string& json) { writeFile(m_scratch.path("system.json"), json); }
   std::vector<std::string> log() const { return logLines(m_scratch.path("events.log")); }
   size_t logged(const std::string& prefix) const { return countPrefix(log(), prefix); }
   std::string library(const std::string& name) const { return binFolder() + name; }

   tScratch m_scratch;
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
