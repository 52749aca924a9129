// What a process has in use, for the tests that check that our libraries give
// back what they take: heap bytes in every heap, and the TLS and fiber-local
// storage indexes still free.
#pragma once
#include <windows.h>

#include <vector>

namespace zqtest {

// Bytes in use in every heap of the process.
inline long long heapBytesInUse()
{
   std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
   heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
   long long bytes = 0;
   for (HANDLE heap : heaps)
   {
      if (!HeapLock(heap))
         continue;
      PROCESS_HEAP_ENTRY entry{};
      while (HeapWalk(heap, &entry))
         if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            bytes += entry.cbData;
      HeapUnlock(heap);
   }
   return bytes;
}

// How many TLS indexes the process could still allocate.
inline long freeTlsIndexes()
{
   std::vector<DWORD> taken;
   for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
      taken.push_back(index);
   for (DWORD index : taken)
      TlsFree(index);
   return static_cast<long>(taken.size());
}

// How many fiber-local storage indexes the process could still allocate.
inline long freeFlsIndexes()
{
   std::vector<DWORD> taken;
   for (DWORD index; (index = FlsAlloc(nullptr)) != FLS_OUT_OF_INDEXES;)
      taken.push_back(index);
   for (DWORD index : taken)
      FlsFree(index);
   return static_cast<long>(taken.size());
}

}  // namespace zqtest
