// The copy of the registered description folders: the files the platform reads
// (or every file), each with its size and SHA-256, links to folders and the
// capture itself left out and named.
#pragma once
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/zqsyscapture/tCaptureText.h"
#include "tools/zqsyscapture/tUnread.h"
#include "zqerr/tStatusRecord.h"

namespace nZqSysCapture {

// Makes the folder and the folders above it; true when it is there.
bool makeFolder(const std::wstring& folder);
// The full path, without trailing separators.
std::wstring fullPath(const std::wstring& path);

// What a copy of the description folders keeps and leaves out.
struct tCopy
{
   std::wstring skip;     // the capture itself (a full path), which may lie inside a description folder
   bool allFiles = false; // every file, not only the description files
   ordered_json files = ordered_json::array();    // copied: name, size, SHA-256
   ordered_json leftOut = ordered_json::array();  // left out: name, size or why
   std::set<std::pair<DWORD, uint64_t>> above;    // the folders on the way down (volume, file index)
   std::vector<std::string> tooDeep;              // folders deeper than a capture holds, said
};

// One registered description folder (the registry value, UTF-8, of `key`): its
// facts for the manifest (the value, how each view holds it) and, when it can
// be listed, its copy in `to`.
ordered_json captureFolder(const std::string& value, const tStatusRecord& status, const char* key,
                           const char* valueName, const std::wstring& to, tCopy& copy, tUnread& unread);

}  // namespace nZqSysCapture
