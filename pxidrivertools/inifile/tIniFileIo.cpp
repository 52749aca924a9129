// INI engine, file layer: reading a file into a document, writing it back
// (directly or through a temporary file that replaces the target), and the
// check whether the saved file changed on disk.
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/inifile/tIniWriter.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace nZqPxiDriverTools_1_0 {

namespace {

// Bytes read per block (on the stack); a line may span any number of blocks.
const size_t kReadBlock = 16 * 1024;

uint64_t toU64(const FILETIME& time) {
  return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool findFileW(const wchar_t* path, uint64_t* lastWrite) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  if (lastWrite) *lastWrite = toU64(data.ftLastWriteTime);
  return true;
}

bool findFileA(const char* path, uint64_t* lastWrite, DWORD* attributes = nullptr) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  if (lastWrite) *lastWrite = toU64(data.ftLastWriteTime);
  if (attributes) *attributes = data.dwFileAttributes;
  return true;
}

// A file marked read-only is never written over, also where the file system
// would let the process do it (an administrator under Wine).
bool markedReadOnly(const char* path) {
  DWORD attributes = 0;
  return findFileA(path, nullptr, &attributes) && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool writeToFile(void* context, const char* data, size_t size) {
  return std::fwrite(data, 1, size, static_cast<FILE*>(context)) == size;
}

// The target's name with its extension replaced by "TMP", or with ".TMP"
// appended when it has no extension, no folder part, or the extension "TMP".
void renamedTempName(const char* path, char* out, size_t capacity) {
  const char* slash = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') slash = p;
  const char* dot = slash ? std::strrchr(slash, '.') : nullptr;
  const bool append = !slash || !dot || _stricmp(dot + 1, "TMP") == 0;
  if (append) {
    std::snprintf(out, capacity, "%s.%s", path, "TMP");
  } else {
    std::snprintf(out, capacity, "%.*s.%s", static_cast<int>(dot - path), path, "TMP");
  }
}

// The first free "ini$$<n>.TMP" in the target's folder, created (empty) so
// that no one else takes it. 0, kIniErrTempCreate or kIniErrNoTempName.
int32_t numberedTempName(const char* path, char* out, size_t capacity) {
  char drive[_MAX_DRIVE];
  char folder[_MAX_DIR];
  _splitpath(path, drive, folder, nullptr, nullptr);
  for (int n = 0; n < 1000; ++n) {
    std::snprintf(out, capacity, "%s%sini$$%d.%s", drive, folder, n, "TMP");
    HANDLE file = CreateFileA(out, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return kIniErrTempCreate;
  }
  return kIniErrNoTempName;
}

// An existing target must open for update; a missing one must be creatable.
bool targetWritable(const char* path) {
  if (markedReadOnly(path)) return false;
  if (FILE* file = std::fopen(path, "r+b")) {
    std::fclose(file);
    return true;
  }
  if (findFileA(path, nullptr)) return false;
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  std::fclose(file);
  std::remove(path);
  return true;
}

}  // namespace

int32_t iniLoad(tIniDocument* document, const wchar_t* path) {
  if (!document || !path || !*path || std::wcslen(path) >= kIniPathCapacity) return kIniErrNoFile;
  FILE* file = _wfopen(path, L"rb");
  if (!file) return findFileW(path, nullptr) ? kIniErrOpen : kIniErrNoFile;
  // The last-write time of the file just opened (the one that is read).
  uint64_t lastWrite = 0;
  FILETIME written;
  if (GetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), nullptr, nullptr, &written))
    lastWrite = toU64(written);

  char block[kReadBlock];
  size_t got = std::fread(block, 1, kReadBlock, file);
  int32_t result = 0;
  size_t skip = 0;
  if (std::ferror(file)) {
    result = kIniErrRead;
  } else {
    result = iniCheckByteOrderMark(block, got, &skip);
  }
  if (result == 0) {
    iniRemoveAllSections(document);
    tIniReader reader(document);
    result = reader.feed(block + skip, got - skip);
    while (result >= 0 && got == kReadBlock) {
      got = std::fread(block, 1, kReadBlock, file);
      if (std::ferror(file)) {
        result = kIniErrRead;
        break;
      }
      result = reader.feed(block, got);
    }
    if (result >= 0) result = reader.finish();
  }
  std::fclose(file);
  if (result < 0) return result;
  std::wcscpy(document->loadedPath, path);
  document->lastWriteTime = lastWrite;
  return 0;
}

int32_t iniSave(tIniDocument* document, const char* path) {
  if (!document || !path || !*path || std::strlen(path) >= kIniPathCapacity) return kIniErrNoFile;
  // A value that cannot be split fails the save before any file is touched.
  const int32_t widths = iniCheckLineWidths(document);
  if (widths < 0) return widths;
  const uint32_t flags = document->writeFlags;
  const bool safe = (flags & kIniWriteSafe) != 0;
  char temp[MAX_PATH + 32];
  const char* writing = path;
  if (safe) {
    if (!targetWritable(path)) return kIniErrNotWritable;
    if (flags & kIniWriteNumberedTemp) {
      const int32_t named = numberedTempName(path, temp, sizeof temp);
      if (named < 0) return named;
    } else {
      renamedTempName(path, temp, sizeof temp);
    }
    writing = temp;
  }
  FILE* file = (!safe && markedReadOnly(path)) ? nullptr : std::fopen(writing, "wb");
  if (!file) {
    if (safe && (flags & kIniWriteNumberedTemp)) std::remove(temp);
    return kIniErrCreate;
  }
  int32_t result = iniWriteText(document, writeToFile, file);
  if (result == 0 && std::fflush(file) != 0) result = kIniErrWrite;
  if (result == 0 && (flags & kIniWriteFlush)) {
    // The stream was flushed just above; now the system's buffers.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (!FlushFileBuffers(handle)) result = kIniErrWrite;
  }
  if (std::fclose(file) != 0 && result == 0) result = kIniErrWrite;
  if (result < 0) {
    std::remove(writing);
    return result;
  }
  if (safe && !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING)) {
    std::remove(temp);
    return kIniErrNotWritable;
  }
  std::strcpy(document->savedPath, path);
  uint64_t lastWrite = 0;
  findFileA(path, &lastWrite);
  document->lastWriteTime = lastWrite;
  return 0;
}

int32_t iniChangedOnDisk(tIniDocument* document) {
  if (!document || !document->savedPath[0]) return kIniErrNotSaved;
  uint64_t lastWrite = 0;
  if (!findFileA(document->savedPath, &lastWrite)) return kIniErrNoFile;
  return lastWrite != document->lastWriteTime ? 1 : 0;
}

}  // namespace nZqPxiDriverTools_1_0
