// One capture folder as zqsyscapture writes it (and a sample system folder, laid
// out the same way), received from anyone and read as such: the system file
// read by the stand-ins' own reader, the manifest, the plug-in's recorded
// answer, and every file of the two copied description folders by its path
// below the capture, within the bounds of tSimCaptureLimits.h, no link
// followed. For the tools (Windows): the stand-ins do not link it.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <vector>
#include <string>

#include "simulator/common/tSimSystem.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

namespace nZqSim_1_0 {

struct tCapturedFile
{
   std::string relative;  // "rm\PXIe System Modules\ZQ PXIe-4410.ini"
   std::wstring path;     // where it lies now
   uint64_t size = 0;
};

// An entry of the description folders that is not read: a link (never
// opened), or a file or folder that cannot be, with why.
struct tSkippedEntry
{
   std::string relative;
   std::string why;
};

class tCapture
{
public:
   // Reads the folder (no final "\" needed). False, with the reason in `error`,
   // when it is no capture: no folder, no system file, or one that does not
   // parse; a missing manifest or answer is no error (it is said where it
   // matters). A manifest or answer that does not parse is an error.
   bool read(const std::wstring& folder, std::string& error);

   const std::string& shown() const { return _shown; }
   const tSimSystem& system() const { return _system; }
   // null when the capture has none. Objects keep their members sorted, so
   // that a lookup stays cheap whatever a file holds.
   const nlohmann::json& manifest() const { return _manifest; }
   const nlohmann::json& answer() const { return _answer; }
   // By the relative path as written: two names that differ only in letter
   // case (a capture unpacked where names have case) are two files.
   const std::map<std::string, tCapturedFile>& files() const { return _files; }
   // Links and entries that cannot be read, in the order listed.
   const std::vector<tSkippedEntry>& skipped() const { return _skipped; }

   // A text with the folders that the registry values name written as the
   // capture's own "rm\" and "chassis\", so that two machines' texts about
   // one file compare equal ("the file C:\RM\x.ini" -> "the file rm\x.ini").
   std::string withOwnFolders(std::string text) const;

private:
   bool listFiles(const std::wstring& folder, const std::string& relative, std::string& error);

   std::string _shown;
   tSimSystem _system;
   nlohmann::json _manifest;
   nlohmann::json _answer;
   std::map<std::string, tCapturedFile> _files;
   std::vector<tSkippedEntry> _skipped;
   std::wstring _root;  // the folder as the system resolves it
};

// The member `key` of a JSON object; null when there is no such member or
// `object` is no object.
const nlohmann::json& field(const nlohmann::json& object, const char* key);
// The text with its ASCII letters in lower case: how files() keys a path.
std::string lowered(std::string text);
// The bytes of a regular file (never a link) of at most `limit` bytes; false
// with why when it cannot be read so.
bool readBytes(const std::wstring& path, uint64_t limit, std::string& bytes, std::string& why);
// A regular file opened for reading, never through a link; a closed handle
// with why otherwise.
nZQAPAL000::tUniqueFile openRegularFile(const std::wstring& path, std::string& why);
// Why a Windows call failed, in words: "access denied (Windows error 5)".
std::string windowsError(unsigned long code);

}  // namespace nZqSim_1_0
