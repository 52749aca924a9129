// One capture folder as zqsyscapture writes it (and a sample system folder, laid
// out the same way): the system file read by the stand-ins' own reader, the
// manifest, the plug-in's recorded answer, and every file of the two copied
// description folders by its path below the capture.
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "simulator/common/tSimSystem.h"

#include "tools/common/tWideText.h"

namespace nZqSysDiff {

struct tCapturedFile
{
   std::string relative;  // "rm\PXIe System Modules\ZQ PXIe-4410.ini"
   std::wstring path;     // where it lies now
   std::string bytes;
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
   const nZqSim_1_0::tSimSystem& system() const { return _system; }
   // null when the capture has none. Objects keep their members sorted, so
   // that a lookup stays cheap whatever a file holds.
   const nlohmann::json& manifest() const { return _manifest; }
   const nlohmann::json& answer() const { return _answer; }
   // By the relative path in lower case: Windows finds a file in any case.
   const std::map<std::string, tCapturedFile>& files() const { return _files; }

   // A text with the folders that the registry values name written as the
   // capture's own "rm\" and "chassis\", so that two machines' texts about
   // one file compare equal ("the file C:\RM\x.ini" -> "the file rm\x.ini").
   std::string withOwnFolders(std::string text) const;

private:
   void listFiles(const std::wstring& folder, const std::string& relative, int depth);

   std::string _shown;
   nZqSim_1_0::tSimSystem _system;
   nlohmann::json _manifest;
   nlohmann::json _answer;
   std::map<std::string, tCapturedFile> _files;
   bool _unlisted = false;
};

// UTF-8 and UTF-16 texts (paths, arguments): the programs' one conversion.
using nZqTools::utf8Of;
using nZqTools::wideOf;
// The member `key` of a JSON object; null when there is no such member or
// `object` is no object.
const nlohmann::json& field(const nlohmann::json& object, const char* key);
// The text with its ASCII letters in lower case: how files() keys a path.
std::string lowered(std::string text);
// The file's bytes; false when it cannot be read.
bool readBytes(const std::wstring& path, std::string& bytes);

}  // namespace nZqSysDiff
