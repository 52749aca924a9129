// Threads for the tests of hosts that call from many threads: a body run on n
// threads at once, and the first of the wrong answers they met.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zqtest {

// Threads that run body(0) to body(n - 1) at once, from start() until join().
class tThreadGroup
{
public:
   tThreadGroup(int n, const std::function<void(int)>& body) : _body(body), _calls(n)
   {
      for (int i = 0; i < n; ++i)
      {
         _calls[i] = tCall{&_body, i};
         if (HANDLE thread = CreateThread(nullptr, 0, run, &_calls[i], 0, nullptr))
            _threads.push_back(thread);
      }
   }
   ~tThreadGroup() { join(); }
   tThreadGroup(const tThreadGroup&) = delete;
   tThreadGroup& operator=(const tThreadGroup&) = delete;

   // Every thread could be started.
   bool started() const { return _threads.size() == _calls.size(); }
   int size() const { return static_cast<int>(_threads.size()); }

   // Waits for every thread to end.
   void join()
   {
      for (HANDLE thread : _threads)
      {
         WaitForSingleObject(thread, INFINITE);
         CloseHandle(thread);
      }
      _threads.clear();
   }

private:
   struct tCall
   {
      const std::function<void(int)>* body;
      int index;
   };
   static DWORD WINAPI run(void* parameter)
   {
      const auto* call = static_cast<const tCall*>(parameter);
      (*call->body)(call->index);
      return 0;
   }

   const std::function<void(int)> _body;
   std::vector<tCall> _calls;
   std::vector<HANDLE> _threads;
};

// Runs body(0) to body(n - 1) on n threads at once and waits for all of them.
// False when a thread could not be started.
inline bool onThreads(int n, const std::function<void(int)>& body)
{
   tThreadGroup group(n, body);
   return group.started();
}

// A small random number generator of each thread's own.
struct tRandom
{
   unsigned long long state;
   unsigned next(unsigned bound)
   {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return static_cast<unsigned>(state % bound);
   }
};

// The first wrong answer of all the threads, and how many there were.
class tWrongAnswers
{
public:
   void add(const std::string& what)
   {
      if (_count.fetch_add(1) == 0)
         _first = what;
   }
   int count() const { return _count.load(); }
   // Read once the threads have ended.
   const std::string& first() const { return _first; }

private:
   std::atomic<int> _count{0};
   std::string _first;
};

constexpr int kHostThreads = 16;
// How long the threads call: a few seconds, or ZQ_THREAD_SECONDS.
inline double threadSeconds()
{
   const char* seconds = std::getenv("ZQ_THREAD_SECONDS");
   return seconds ? std::atof(seconds) : 3.0;
}

}  // namespace zqtest
