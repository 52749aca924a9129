#include "tests/robustness/tAllocSeam.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace zqtest {

namespace {

typedef void*(__cdecl* malloc_t)(size_t);
typedef void*(__cdecl* calloc_t)(size_t, size_t);
typedef void*(__cdecl* realloc_t)(void*, size_t);
typedef void(__cdecl* free_t)(void*);
typedef char*(__cdecl* strdup_t)(const char*);

malloc_t realMalloc = nullptr;
calloc_t realCalloc = nullptr;
realloc_t realRealloc = nullptr;
free_t realFree = nullptr;
strdup_t realStrdup = nullptr;

volatile LONG64 gCount = 0;
volatile LONG64 gRefused = 0;
tAllocSeam::tMode gMode = tAllocSeam::tMode::off;
uint64_t gN = 0;

// True when the next allocation is to be refused.
bool refuseNext()
{
   const uint64_t n = static_cast<uint64_t>(InterlockedIncrement64(&gCount));
   const bool refuse = (gMode == tAllocSeam::tMode::failOne && n == gN) ||
                       (gMode == tAllocSeam::tMode::failFrom && n >= gN);
   if (refuse)
      InterlockedIncrement64(&gRefused);
   return refuse;
}

void* __cdecl seamMalloc(size_t size)
{
   return refuseNext() ? nullptr : realMalloc(size);
}
void* __cdecl seamCalloc(size_t count, size_t size)
{
   return refuseNext() ? nullptr : realCalloc(count, size);
}
void* __cdecl seamRealloc(void* block, size_t size)
{
   // realloc(p, 0) frees; a refused growth leaves the block as it was
   if (block != nullptr && size == 0)
      return realRealloc(block, size);
   return refuseNext() ? nullptr : realRealloc(block, size);
}
void __cdecl seamFree(void* block)
{
   realFree(block);
}
char* __cdecl seamStrdup(const char* text)
{
   return refuseNext() ? nullptr : realStrdup(text);
}

struct tPatch
{
   void** slot;
   void* original;
};
std::vector<tPatch> gPatches;

void write(void** slot, void* value)
{
   DWORD old = 0;
   VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
   *slot = value;
   VirtualProtect(slot, sizeof *slot, old, &old);
}

std::string lower(const char* text)
{
   std::string s(text);
   for (char& c : s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   return s;
}

void* seamFor(const char* name)
{
   if (std::strcmp(name, "malloc") == 0)
      return reinterpret_cast<void*>(&seamMalloc);
   if (std::strcmp(name, "calloc") == 0)
      return reinterpret_cast<void*>(&seamCalloc);
   if (std::strcmp(name, "realloc") == 0)
      return reinterpret_cast<void*>(&seamRealloc);
   if (std::strcmp(name, "free") == 0)
      return reinterpret_cast<void*>(&seamFree);
   if (std::strcmp(name, "_strdup") == 0 || std::strcmp(name, "strdup") == 0)
      return reinterpret_cast<void*>(&seamStrdup);
   return nullptr;
}

}  // namespace

bool tAllocSeam::install(HMODULE module)
{
   restore();
   HMODULE crt = GetModuleHandleA("msvcrt.dll");
   if (crt == nullptr)
      return false;
   realMalloc = reinterpret_cast<malloc_t>(reinterpret_cast<void*>(GetProcAddress(crt, "malloc")));
   realCalloc = reinterpret_cast<calloc_t>(reinterpret_cast<void*>(GetProcAddress(crt, "calloc")));
   realRealloc = reinterpret_cast<realloc_t>(reinterpret_cast<void*>(GetProcAddress(crt, "realloc")));
   realFree = reinterpret_cast<free_t>(reinterpret_cast<void*>(GetProcAddress(crt, "free")));
   realStrdup = reinterpret_cast<strdup_t>(reinterpret_cast<void*>(GetProcAddress(crt, "_strdup")));
   if (!realMalloc || !realCalloc || !realRealloc || !realFree || !realStrdup)
      return false;

   auto* base = reinterpret_cast<unsigned char*>(module);
   auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
   auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
   const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
   if (dir.VirtualAddress == 0)
      return false;
   for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d)
   {
      if (lower(reinterpret_cast<const char*>(base + d->Name)) != "msvcrt.dll")
         continue;
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                       : d->FirstThunk));
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots)
      {
         if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
            continue;
         auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
         void* seam = seamFor(reinterpret_cast<const char*>(byName->Name));
         if (seam == nullptr)
            continue;
         void** slot = reinterpret_cast<void**>(&slots->u1.Function);
         gPatches.push_back(tPatch{slot, *slot});
         write(slot, seam);
      }
   }
   return !gPatches.empty();
}

void tAllocSeam::restore()
{
   for (const tPatch& p : gPatches)
      write(p.slot, p.original);
   gPatches.clear();
   disarm();
}

void tAllocSeam::forget()
{
   gPatches.clear();
   disarm();
}

void tAllocSeam::arm(tMode mode, uint64_t n)
{
   gMode = tMode::off;
   gCount = 0;
   gRefused = 0;
   gN = n;
   gMode = mode;
}

uint64_t tAllocSeam::allocations()
{
   return static_cast<uint64_t>(gCount);
}

uint64_t tAllocSeam::refusals()
{
   return static_cast<uint64_t>(gRefused);
}

}  // namespace zqtest
