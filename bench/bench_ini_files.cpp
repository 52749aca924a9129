// Benchmark under Wine: loads and saves a large generated INI file with the
// engine's file layer, and loads a folder of 1,000 description-sized files.
// Prints MB/s and files/s.
//
//   bench_ini_files [megabytes=64] [files=1000]
#include "bench/IniBenchText.h"
#include "pxidrivertools/inifile/tIniDocument.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace nZqPxiDriverTools_1_0;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// True only when every byte was written and the close succeeded, since buffered bytes may reach
// the disk only at fclose. The close stands first in the condition, so the handle is released
// after a short write too.
bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Widens one byte to one character without a code page, which is exact for ASCII paths.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Size on disk in units of 1,048,576 bytes, joined from the two 32-bit halves. Gives 0 when the
// attributes cannot be read.
double fileMegabytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return double((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int count = argc > 2 ? std::atoi(argv[2]) : 1000;

  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // The process id in the folder name keeps runs at the same time out of each other's files.
  const std::string dir = std::string(base) + "zqbench" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string big = dir + "large.ini";
  if (!writeFile(big, zqbench::makeLargeText(megabytes * 1024 * 1024))) {
    std::fprintf(stderr, "cannot write %s\n", big.c_str());
    return 1;
  }
  const double mb = fileMegabytes(big);

  tIniDocument* document = iniCreate();
  double t0 = now();
  int32_t r = iniLoad(document, wide(big).c_str());
  double t1 = now();
  if (r != 0) {
    std::fprintf(stderr, "load failed: %d\n", r);
    return 1;
  }
  std::printf("load large file:   %8.1f MB/s  (%.1f MB in %.1f ms)\n", mb / (t1 - t0), mb,
              (t1 - t0) * 1e3);

  const std::string saved = dir + "saved.ini";
  // Each mode saves the same loaded document to the same path, so the second and third replace a
  // file that already exists, while the first creates it.
  struct Mode {
    const char* name;
    uint32_t flags;
  } modes[] = {{"direct", kIniWriteSpacedSep},
               {"safe, numbered temporary", kIniDefaultWriteFlags},
               {"safe, numbered, flushed", kIniDefaultWriteFlags | kIniWriteFlush}};
  for (const Mode& mode : modes) {
    document->writeFlags = mode.flags;
    t0 = now();
    r = iniSave(document, saved.c_str());
    t1 = now();
    if (r != 0) {
      std::fprintf(stderr, "save failed: %d\n", r);
      return 1;
    }
    // The rate counts the bytes of the file just saved, not those of the file loaded, as the two
    // may differ in size.
    const double out = fileMegabytes(saved);
    std::printf("save (%s): %8.1f MB/s  (%.1f MB in %.1f ms)\n", mode.name, out / (t1 - t0), out,
                (t1 - t0) * 1e3);
  }
  iniFree(document);

  // A folder of description-sized files.
  const std::string folder = dir + "descriptions\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<std::wstring> paths;
  double totalMb = 0;
  for (int i = 0; i < count; ++i) {
    const std::string path = folder + "module" + std::to_string(i) + ".ini";
    const std::string text = zqbench::makeDescription(static_cast<uint32_t>(i));
    if (!writeFile(path, text)) return 1;
    totalMb += double(text.size()) / (1024.0 * 1024.0);
    paths.push_back(wide(path));
  }
  // The measured span covers creating, loading and freeing each document, so files/s is the whole
  // cost per file. The paths were widened beforehand and stay out of it.
  t0 = now();
  for (const std::wstring& path : paths) {
    tIniDocument* d = iniCreate();
    if (iniLoad(d, path.c_str()) != 0) {
      std::fprintf(stderr, "load failed\n");
      return 1;
    }
    iniFree(d);
  }
  t1 = now();
  std::printf("load %d files:   %8.0f files/s  (%.1f MB/s, %.1f KB each, %.1f ms)\n", count,
              count / (t1 - t0), totalMb / (t1 - t0), totalMb * 1024 / count, (t1 - t0) * 1e3);

  // The same files only opened, read and closed: what the system costs alone.
  static char buffer[64 * 1024];
  t0 = now();
  for (const std::wstring& path : paths) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return 1;
    // A count below the buffer size ends the loop. A description of a few KB comes up short on the
    // first read, so one call is enough for it.
    while (std::fread(buffer, 1, sizeof buffer, f) == sizeof buffer) {
    }
    std::fclose(f);
  }
  t1 = now();
  std::printf("  (open, read, close only: %8.0f files/s)\n", count / (t1 - t0));

  // RemoveDirectoryA takes only empty folders, so the files go first, then their folder, then the
  // two large files and last the outer folder.
  for (const std::wstring& path : paths) DeleteFileW(path.c_str());
  RemoveDirectoryA(folder.c_str());
  DeleteFileA(big.c_str());
  DeleteFileA(saved.c_str());
  RemoveDirectoryA(dir.c_str());
  return 0;
}
