#include "zqapal/runtime/tExceptionRuntime.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <exception>

// The runtime's header in front of every exception object
// (__cxa_refcounted_exception) and its dependent exception record, as GCC 12
// lays them out for x86-64 Windows.
#if !defined(__GNUC__) || __GNUC__ != 12 || !defined(__x86_64__)
#error "check the exception header sizes of this compiler's runtime (see __cxa_allocate_exception)"
#endif

namespace __cxxabiv1 {

struct __cxa_refcounted_exception;
struct __cxa_dependent_exception;

// The per-thread state the runtime expects (the stack of caught exceptions and
// the count of uncaught ones).
struct __cxa_eh_globals
{
   void* caughtExceptions;
   unsigned int uncaughtExceptions;
};

}  // namespace __cxxabiv1

namespace nZQAPAL000 {

namespace {

constexpr size_t kHeaderSize = 0xA0;
constexpr size_t kDependentSize = 0x90;

// ---- exception memory ----------------------------------------------------

struct alignas(16) tSlot
{
   unsigned char bytes[tExceptionRuntime::kSlotSize];
};
tSlot gReserve[tExceptionRuntime::kReserveSlots];
volatile LONG gSlotUsed[tExceptionRuntime::kReserveSlots];

bool inReserve(const void* p)
{
   const auto* byte = static_cast<const unsigned char*>(p);
   return byte >= gReserve[0].bytes && byte < gReserve[tExceptionRuntime::kReserveSlots - 1].bytes +
                                                  tExceptionRuntime::kSlotSize;
}

// `size` bytes from the heap or the reserve; null when neither has them.
void* take(size_t size)
{
   if (void* p = std::malloc(size))
      return p;
   if (size > tExceptionRuntime::kSlotSize)
      return nullptr;
   for (size_t i = 0; i < tExceptionRuntime::kReserveSlots; ++i)
      if (InterlockedCompareExchange(&gSlotUsed[i], 1, 0) == 0)
         return gReserve[i].bytes;
   return nullptr;
}

void giveBack(void* p)
{
   if (inReserve(p))
   {
      const size_t i = static_cast<size_t>(static_cast<unsigned char*>(p) - gReserve[0].bytes) /
                       tExceptionRuntime::kSlotSize;
      InterlockedExchange(&gSlotUsed[i], 0);
   }
   else
      std::free(p);
}

// ---- per-thread state ----------------------------------------------------

struct tThreadState
{
   __cxxabiv1::__cxa_eh_globals globals;
   tThreadState* next;
};

__cxxabiv1::__cxa_eh_globals gShared;
tThreadState* volatile gStates = nullptr;  // every block handed out, freed at unload
constexpr DWORD kNoIndex = TLS_OUT_OF_INDEXES;
volatile LONG gIndex = static_cast<LONG>(kNoIndex);
volatile LONG gClosed = 0;

DWORD tlsIndex()
{
   LONG index = gIndex;
   if (index != static_cast<LONG>(kNoIndex) || gClosed)
      return static_cast<DWORD>(index);
   const DWORD fresh = TlsAlloc();
   if (fresh == TLS_OUT_OF_INDEXES)
      return kNoIndex;
   index = InterlockedCompareExchange(&gIndex, static_cast<LONG>(fresh), static_cast<LONG>(kNoIndex));
   if (index == static_cast<LONG>(kNoIndex))
      return fresh;
   TlsFree(fresh);  // another thread was first
   return static_cast<DWORD>(index);
}

__cxxabiv1::__cxa_eh_globals* threadState()
{
   const DWORD error = GetLastError();  // TlsGetValue clears it; the caller's stays
   __cxxabiv1::__cxa_eh_globals* found = nullptr;
   const DWORD index = tlsIndex();
   if (index == kNoIndex)
      found = &gShared;
   else if (void* value = TlsGetValue(index))
      found = static_cast<__cxxabiv1::__cxa_eh_globals*>(value);
   else
   {
      auto* state = static_cast<tThreadState*>(std::calloc(1, sizeof(tThreadState)));
      if (state == nullptr)
      {
         // The thread keeps the shared block from now on: what a throw put
         // there, the catch must find there.
         found = &gShared;
         TlsSetValue(index, found);
      }
      else
      {
         tThreadState* head;
         do
         {
            head = gStates;
            state->next = head;
         } while (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&gStates), state, head) !=
                  head);
         TlsSetValue(index, state);
         found = &state->globals;
      }
   }
   SetLastError(error);
   return found;
}

}  // namespace

tExceptionRuntime::~tExceptionRuntime()
{
   InterlockedExchange(&gClosed, 1);
   const LONG index = InterlockedExchange(&gIndex, static_cast<LONG>(kNoIndex));
   if (index != static_cast<LONG>(kNoIndex))
      TlsFree(static_cast<DWORD>(index));
   tThreadState* state = static_cast<tThreadState*>(
      InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&gStates), nullptr));
   while (state != nullptr)
   {
      tThreadState* next = state->next;
      std::free(state);
      state = next;
   }
}

namespace {
// Destroyed when the library is unloaded.
tExceptionRuntime gRuntime;
}  // namespace

}  // namespace nZQAPAL000

// The runtime's entry points, in place of its own.
namespace __cxxabiv1 {

extern "C" void* __cxa_allocate_exception(size_t thrown) noexcept
{
   void* p = nZQAPAL000::take(thrown + nZQAPAL000::kHeaderSize);
   if (p == nullptr)
      std::terminate();
   std::memset(p, 0, nZQAPAL000::kHeaderSize);
   return static_cast<unsigned char*>(p) + nZQAPAL000::kHeaderSize;
}

extern "C" void __cxa_free_exception(void* thrown) noexcept
{
   nZQAPAL000::giveBack(static_cast<unsigned char*>(thrown) - nZQAPAL000::kHeaderSize);
}

extern "C" __cxa_dependent_exception* __cxa_allocate_dependent_exception() noexcept
{
   void* p = nZQAPAL000::take(nZQAPAL000::kDependentSize);
   if (p == nullptr)
      std::terminate();
   std::memset(p, 0, nZQAPAL000::kDependentSize);
   return static_cast<__cxa_dependent_exception*>(p);
}

extern "C" void __cxa_free_dependent_exception(__cxa_dependent_exception* dependent) noexcept
{
   nZQAPAL000::giveBack(dependent);
}

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept
{
   return nZQAPAL000::threadState();
}

extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept
{
   return nZQAPAL000::threadState();
}

}  // namespace __cxxabiv1
