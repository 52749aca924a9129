// Native benchmark: parses a large generated INI text into a document with our
// engine and, in the same run, with libinih's ini_parse_string (a handler that
// keeps nothing), and prints MB/s for both and their ratio.
//
//   bench_ini_parse [megabytes=64] [rounds=5]
#include "bench/IniBenchText.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"

#include <ini.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace nZqPxiDriverTools_1_0;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long gInihEntries = 0;
int countEntry(void*, const char*, const char*, const char*) {
  ++gInihEntries;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool oursOnly = argc > 3 && std::string(argv[3]) == "ours";  // for profiling
  const std::string text = zqbench::makeLargeText(megabytes * 1024 * 1024);
  const double mb = double(text.size()) / (1024.0 * 1024.0);
  std::printf("text: %.1f MB\n", mb);

  size_t sections = 0, entries = 0;
  // One parse into a new document; returns the seconds it took.
  auto parseOnce = [&](double* freeSeconds) {
    tIniDocument* document = iniCreate();
    const double t0 = now();
    const int32_t r = iniParseText(document, text.data(), text.size());
    const double t1 = now();
    if (r != 0) {
      std::fprintf(stderr, "parse failed: %d\n", r);
      std::exit(1);
    }
    sections = document->sections.size();
    entries = 0;
    for (const tIniSection* s : document->sections) entries += s->entries.size();
    const double t2 = now();
    iniFree(document);
    *freeSeconds = now() - t2;
    return t1 - t0;
  };
  auto inihOnce = [&]() {
    gInihEntries = 0;
    const double t0 = now();
    ini_parse_string(text.c_str(), countEntry, nullptr);
    return now() - t0;
  };

  // First parse: the document's memory is new to the process, so the figure
  // includes the system's cost of providing it (page faults).
  double freeTime = 0;
  const double cold = parseOnce(&freeTime);
  const double coldInih = oursOnly ? 1 : inihOnce();

  // Then keep freed memory in the process (as a long-running host's heap
  // does) and take the best of the rounds: the parser's own speed.
  mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  double bestOurs = 1e9, bestFree = 1e9, bestInih = 1e9;
  for (int round = 0; round < rounds; ++round) {
    const double t = parseOnce(&freeTime);
    if (t < bestOurs) bestOurs = t;
    if (freeTime < bestFree) bestFree = freeTime;
    if (!oursOnly) {
      const double ti = inihOnce();
      if (ti < bestInih) bestInih = ti;
    }
  }
  std::printf("document: %zu sections, %zu entries (inih: %ld handler calls, nothing kept)\n",
              sections, entries, gInihEntries);
  std::printf("fresh memory:  ours %7.1f MB/s (%6.1f ms)  inih %7.1f MB/s (%6.1f ms)  ratio %.2f\n",
              mb / cold, cold * 1e3, mb / coldInih, coldInih * 1e3, coldInih / cold);
  std::printf("memory reused: ours %7.1f MB/s (%6.1f ms)  inih %7.1f MB/s (%6.1f ms)  ratio %.2f"
              "  (best of %d; free %.1f ms)\n",
              mb / bestOurs, bestOurs * 1e3, mb / bestInih, bestInih * 1e3, bestInih / bestOurs,
              rounds, bestFree * 1e3);
  return 0;
}
