#include "zqapal/runtime/tExceptionRuntime.h"

#include "zqapal/runtime/tEntryLock.h"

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

// A thread's own block, on the list of blocks in use.
struct tThreadState
{
   __cxxabiv1::__cxa_eh_globals globals;
   tThreadState* previous;
   tThreadState* next;
};

// Every thread's block, linked both ways so a thread's end unlinks its own at
// once. The lock is never held while a fiber-local storage call runs (the
// system calls threadEnded under a lock of its own).
SRWLOCK gStatesLock = SRWLOCK_INIT;
tThreadState* gStates = nullptr;

void link(tThreadState* state)
{
   AcquireSRWLockExclusive(&gStatesLock);
   state->previous = nullptr;
   state->next = gStates;
   if (gStates != nullptr)
      gStates->previous = state;
   gStates = state;
   ReleaseSRWLockExclusive(&gStatesLock);
}

void unlink(tThreadState* state)
{
   AcquireSRWLockExclusive(&gStatesLock);
   if (state->previous != nullptr)
      state->previous->next = state->next;
   else
      gStates = state->next;
   if (state->next != nullptr)
      state->next->previous = state->previous;
   ReleaseSRWLockExclusive(&gStatesLock);
}

// Called by the system with a thread's block when the thread ends, and for the
// blocks still set when the index is freed at unload.
void WINAPI threadEnded(void* value)
{
   if (value == nullptr)
      return;
   auto* state = static_cast<tThreadState*>(value);
   unlink(state);
   std::free(state);
}

volatile LONG gIndex = static_cast<LONG>(FLS_OUT_OF_INDEXES);
volatile LONG gClosed = 0;

DWORD flsIndex()
{
   LONG index = gIndex;
   if (index != static_cast<LONG>(FLS_OUT_OF_INDEXES) || gClosed)
      return static_cast<DWORD>(index);
   const DWORD fresh = FlsAlloc(threadEnded);
   if (fresh == FLS_OUT_OF_INDEXES)
      return FLS_OUT_OF_INDEXES;
   index = InterlockedCompareExchange(&gIndex, static_cast<LONG>(fresh), static_cast<LONG>(FLS_OUT_OF_INDEXES));
   if (index == static_cast<LONG>(FLS_OUT_OF_INDEXES))
      return fresh;
   FlsFree(fresh);  // another thread was first
   return static_cast<DWORD>(index);
}

// The block lent to the entry lock's holder whose own block cannot be had,
// and the hold it is lent for. Only the holder touches them; no exception
// outlives an entry point's call, so the block is empty again when the hold
// ends.
__cxxabiv1::__cxa_eh_globals gLent;
uint64_t gLentHold = 0;

__cxxabiv1::__cxa_eh_globals* lentState(uint64_t hold)
{
   if (hold == 0)
      return nullptr;
   if (gLentHold != hold)
   {
      gLentHold = hold;
      gLent = __cxxabiv1::__cxa_eh_globals{};
   }
   return &gLent;
}

// The calling thread's own block, made on first use; null when it cannot be.
__cxxabiv1::__cxa_eh_globals* ownState(DWORD index)
{
   auto* state = static_cast<tThreadState*>(std::calloc(1, sizeof(tThreadState)));
   if (state == nullptr)
      return nullptr;
   link(state);
   if (!FlsSetValue(index, state))
   {
      unlink(state);
      std::free(state);
      return nullptr;
   }
   return &state->globals;
}

__cxxabiv1::__cxa_eh_globals* threadState()
{
   const DWORD error = GetLastError();  // FlsGetValue clears it; the caller's stays
   __cxxabiv1::__cxa_eh_globals* found = nullptr;
   const uint64_t hold = tEntryLock::holdOfThisThread();
   const DWORD index = flsIndex();
   if (index != FLS_OUT_OF_INDEXES)
   {
      if (void* value = FlsGetValue(index))
         found = &static_cast<tThreadState*>(value)->globals;
      else if (hold != 0 && hold == gLentHold)
         found = &gLent;  // what a throw of this hold put there, its catch finds there
      else
         found = ownState(index);
   }
   if (found == nullptr)
      found = lentState(hold);
   SetLastError(error);
   // Neither a block of its own nor the entry lock: the thread cannot throw or
   // catch (std::terminate would ask for the state again).
   if (found == nullptr)
      std::abort();
   return found;
}

}  // namespace

tExceptionRuntime::~tExceptionRuntime()
{
   InterlockedExchange(&gClosed, 1);
   const LONG index = InterlockedExchange(&gIndex, static_cast<LONG>(FLS_OUT_OF_INDEXES));
   if (index != static_cast<LONG>(FLS_OUT_OF_INDEXES))
      FlsFree(static_cast<DWORD>(index));
   AcquireSRWLockExclusive(&gStatesLock);
   tThreadState* state = gStates;
   gStates = nullptr;
   ReleaseSRWLockExclusive(&gStatesLock);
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
