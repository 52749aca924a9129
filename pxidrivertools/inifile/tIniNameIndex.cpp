// Open-addressing table with linear probing; it grows before it is half full.
#include "pxidrivertools/inifile/tIniNameIndex.h"

#include "pxidrivertools/inifile/tIniText.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

namespace {

// The seeds of the indexes: a sequence that starts at a value of this
// process (where its code and stack lie, the clock) taken at the first index,
// each seed a mix of the next step.
std::atomic<uint64_t> gSeedState{0};

uint64_t splitMix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t nextSeed() {
  uint64_t state = gSeedState.load(std::memory_order_relaxed);
  if (state == 0) {
    const int local = 0;
    const uint64_t start =
        splitMix(reinterpret_cast<uintptr_t>(&local) ^
                 (uint64_t(reinterpret_cast<uintptr_t>(&gSeedState)) << 17) ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(
                      std::chrono::system_clock::now().time_since_epoch().count()) << 29)) | 1;
    // The first to start the sequence wins; the others go on from it.
    gSeedState.compare_exchange_strong(state, start, std::memory_order_relaxed);
  }
  return splitMix(gSeedState.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed));
}

}  // namespace

tIniNameIndex* tIniNameIndex::create(uint32_t caseSensitive, size_t expected) {
  tIniNameIndex* index = static_cast<tIniNameIndex*>(iniMalloc(sizeof(tIniNameIndex)));
  if (!index) return nullptr;
  index->slots = nullptr;
  index->mask = 0;
  index->count = 0;
  index->caseSensitive = caseSensitive;
  index->crowded = false;
  index->builds = 0;
  index->seed = nextSeed();
  size_t capacity = 16;
  while (capacity < expected * 2 && capacity < (SIZE_MAX >> 2)) capacity *= 2;
  if (!index->grow(capacity)) {
    std::free(index);
    return nullptr;
  }
  return index;
}

void tIniNameIndex::destroy(tIniNameIndex* index) {
  if (!index) return;
  std::free(index->slots);
  std::free(index);
}

bool tIniNameIndex::grow(size_t capacity) {
  if (capacity > (size_t(1) << 32) || capacity > SIZE_MAX / sizeof(tSlot)) return false;
  tSlot* fresh = static_cast<tSlot*>(iniMalloc(capacity * sizeof(tSlot)));
  if (!fresh) return false;
  std::memset(static_cast<void*>(fresh), 0, capacity * sizeof(tSlot));
  const size_t freshMask = capacity - 1;
  if (slots) {
    for (size_t i = 0; i <= mask; ++i) {
      if (!slots[i].place) continue;
      size_t j = slots[i].tag & freshMask;
      while (fresh[j].place) j = (j + 1) & freshMask;
      fresh[j] = slots[i];
    }
    std::free(slots);
  }
  slots = fresh;
  mask = freshMask;
  return true;
}

bool tIniNameIndex::add(uint64_t hash, size_t position) {
  if (position >= 0xFFFFFFFFu) return false;
  if ((count + 1) * 2 > mask + 1 && !grow((mask + 1) * 2)) return false;
  const uint32_t tag = tagOf(hash);
  size_t j = tag & mask;
  size_t probed = 0;
  while (slots[j].place) {
    j = (j + 1) & mask;
    ++probed;
  }
  if (probed > kCrowdedProbe) crowded = true;
  slots[j].tag = tag;
  slots[j].place = static_cast<uint32_t>(position + 1);
  ++count;
  return true;
}

}  // namespace nZqPxiDriverTools_1_0
