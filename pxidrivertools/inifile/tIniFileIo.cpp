// INI engine, file layer: reading a file into a document, writing it back
// (directly or through a temporary file that replaces the target), and the
// check whether the saved file changed on disk.
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/inifile/tIniWriter.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace nZqPxiDriverTools_1_0 {

using nZQAPAL000::tUniqueFile;
using nZQAPAL000::tUniqueFind;
using nZQAPAL000::tUniqueStream;

namespace {

// Bytes read per block (on the stack); a line may span any number of blocks.
const size_t kReadBlock = 16 * 1024;

uint64_t toU64(const FILETIME& time) {
  return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool findFileW(const wchar_t* path, uint64_t* lastWrite) {
  WIN32_FIND_DATAW data;
  if (!tUniqueFind(FindFirstFileW(path, &data))) return false;
  if (lastWrite) *lastWrite = toU64(data.ftLastWriteTime);
  return true;
}

// The UTF-16 form of a UTF-8 path; false for a text that is not UTF-8.
bool widePath(const char* path, wchar_t* out, int capacity) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out, capacity);
  return length > 0;
}

// A file marked read-only is never written over, also where the file system
// would let the process do it (an administrator under Wine).
bool markedReadOnly(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool writeToFile(void* context, const char* data, size_t size) {
  return std::fwrite(data, 1, size, static_cast<FILE*>(context)) == size;
}

// The target's name with its extension replaced by "TMP", or with ".TMP"
// appended when it has no extension, no folder part, or the extension "TMP".
void renamedTempName(const wchar_t* path, wchar_t* out, size_t capacity) {
  const wchar_t* slash = nullptr;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') slash = p;
  const wchar_t* dot = slash ? std::wcsrchr(slash, L'.') : nullptr;
  const bool append = !slash || !dot || _wcsicmp(dot + 1, L"TMP") == 0;
  if (append) {
    std::swprintf(out, capacity, L"%ls.%ls", path, L"TMP");
  } else {
    std::swprintf(out, capacity, L"%.*ls.%ls", static_cast<int>(dot - path), path, L"TMP");
  }
}

// The first free "ini$$<n>.TMP" in the target's folder, created (empty) so
// that no one else takes it. 0, kIniErrTempCreate or kIniErrNoTempName.
int32_t numberedTempName(const wchar_t* path, wchar_t* out, size_t capacity) {
  wchar_t drive[_MAX_DRIVE];
  wchar_t folder[_MAX_DIR];
  _wsplitpath(path, drive, folder, nullptr, nullptr);
  for (int n = 0; n < 1000; ++n) {
    std::swprintf(out, capacity, L"%ls%lsini$$%d.%ls", drive, folder, n, L"TMP");
    const tUniqueFile file(CreateFileW(out, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return kIniErrTempCreate;
  }
  return kIniErrNoTempName;
}

// An existing target must open for update; a missing one must be creatable.
bool targetWritable(const wchar_t* path) {
  if (markedReadOnly(path)) return false;
  if (tUniqueStream(_wfopen(path, L"r+b"))) return true;
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return false;
  if (!tUniqueStream(_wfopen(path, L"wb"))) return false;
  _wremove(path);
  return true;
}

}  // namespace

int32_t iniLoad(tIniDocument* document, const wchar_t* path) {
  if (!document || !path || !*path || std::wcslen(path) >= kIniPathCapacity) return kIniErrNoFile;
  tUniqueStream stream(_wfopen(path, L"rb"));
  if (!stream) return findFileW(path, nullptr) ? kIniErrOpen : kIniErrNoFile;
  FILE* const file = stream.get();
  // The last-write time of the file just opened (the one that is read).
  uint64_t lastWrite = 0;
  FILETIME written;
  if (GetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), nullptr, nullptr, &written))
    lastWrite = toU64(written);

  // The file is read once, block by block, by the one reader.
  char block[kReadBlock];
  size_t got = std::fread(block, 1, kReadBlock, file);
  size_t skip = 0;
  int32_t result = std::ferror(file) ? kIniErrRead : iniCheckByteOrderMark(block, got, &skip);
  if (result == 0) {
    iniRemoveAllSections(document);
    tIniReader reader(document);
    LARGE_INTEGER size;
    if (got < kReadBlock)
      reader.expectBytes(got - skip);
    else if (GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &size) && size.QuadPart > 0)
      reader.expectBytes(static_cast<size_t>(size.QuadPart));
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
  stream.close();
  if (result < 0) return result;
  std::wcscpy(document->loadedPath, path);
  document->lastWriteTime = lastWrite;
  return 0;
}

int32_t iniSave(tIniDocument* document, const char* path) {
  if (!document || !path || !*path || std::strlen(path) >= kIniPathCapacity) return kIniErrNoFile;
  // Everything that can fail without touching a file is done first: the
  // path, a value that cannot be split, the output buffer. A direct write
  // empties the target when it opens it.
  wchar_t target[kIniPathCapacity];
  if (!widePath(path, target, kIniPathCapacity)) return kIniErrNoFile;
  const int32_t widths = iniCheckLineWidths(document);
  if (widths < 0) return widths;
  tIniWriteBuffer buffer;
  if (!buffer.allocate()) return kIniErrNoMemory;

  const uint32_t flags = document->writeFlags;
  const bool safe = (flags & kIniWriteSafe) != 0;
  wchar_t temp[MAX_PATH + 32];
  const wchar_t* writing = target;
  if (safe) {
    if (!targetWritable(target)) return kIniErrNotWritable;
    if (flags & kIniWriteNumberedTemp) {
      const int32_t named = numberedTempName(target, temp, sizeof temp / sizeof temp[0]);
      if (named < 0) return named;
    } else {
      renamedTempName(target, temp, sizeof temp / sizeof temp[0]);
    }
    writing = temp;
  }
  tUniqueStream stream((!safe && markedReadOnly(target)) ? nullptr : _wfopen(writing, L"wb"));
  if (!stream) {
    if (safe && (flags & kIniWriteNumberedTemp)) _wremove(temp);
    return kIniErrCreate;
  }
  FILE* const file = stream.get();
  int32_t result = iniWriteText(document, writeToFile, file, buffer);
  if (result == 0 && std::fflush(file) != 0) result = kIniErrWrite;
  if (result == 0 && (flags & kIniWriteFlush)) {
    // The stream was flushed just above; now the system's buffers.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (!FlushFileBuffers(handle)) result = kIniErrWrite;
  }
  if (!stream.close() && result == 0) result = kIniErrWrite;
  if (result < 0) {
    _wremove(writing);
    return result;
  }
  if (safe && !MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING)) {
    _wremove(temp);
    return kIniErrNotWritable;
  }
  std::strcpy(document->savedPath, path);
  uint64_t lastWrite = 0;
  findFileW(target, &lastWrite);
  document->lastWriteTime = lastWrite;
  return 0;
}

int32_t iniChangedOnDisk(tIniDocument* document) {
  if (!document || !document->savedPath[0]) return kIniErrNotSaved;
  wchar_t saved[kIniPathCapacity];
  uint64_t lastWrite = 0;
  if (!widePath(document->savedPath, saved, kIniPathCapacity) || !findFileW(saved, &lastWrite))
    return kIniErrNoFile;
  return lastWrite != document->lastWriteTime ? 1 : 0;
}

}  // namespace nZqPxiDriverTools_1_0
