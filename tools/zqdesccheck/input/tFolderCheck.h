// The registered description folders and the link module folder, file by file.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/zqdesccheck/input/tDescriptionCheck.h"

namespace nZqDescCheck {

// Prints the two registry values the plug-in reads and what is wrong with
// them (key, value, type, what is needed). Returns the resource manager's
// folder, or empty when it is not usable, and the chassis description folder
// (empty when not usable) into `chassisFolder` when given.
std::string checkRegisteredFolders(std::string* chassisFolder = nullptr);

// Every "*.ini" file of the folder (ending with a backslash), opened as the
// database opens it: used as a link module description, used as another kind,
// or left out, each with the reason. True when every file would be used and no
// link module description is faulty. `registered`: the plug-in's own folder
// (a listing failure fails initialize).
bool checkFolder(const std::string& folder, bool registered);

// Reports a folder that cannot be listed.
void reportUnlisted(const std::string& folder, int32_t code, bool registeredModules);
// The file attributes of a UTF-8 path; INVALID_FILE_ATTRIBUTES when there is
// nothing there (or the path is no UTF-8).
uint32_t attributesOf(const std::string& path);
// One name a folder's listing gives ("." and ".." left out).
struct tFolderEntry
{
   std::string path;  // the folder given + the name
   bool folder = false;
   bool link = false;  // a reparse point (a link to elsewhere)
   uint64_t size = 0;
};
// The entries `pattern` (UTF-8: "dir\\*", "dir\\*.ini") matches, as the
// system lists them, each path `folder` + its name; false when nothing does
// or it cannot be listed.
bool listEntries(const std::string& folder, const std::string& pattern, std::vector<tFolderEntry>& entries);

// The full path of a UTF-8 path, of any length (the path as it is when it
// has none).
std::string fullPathOf(const std::string& path);
// An existing folder (UTF-8 path).
bool folderExists(const std::string& folder);

// Whether the link module class reads the file (UTF-8 path) as describing
// exactly this vendor and model: a file it refuses describes nothing.
bool describesModule(const std::string& path, const std::string& vendor, const std::string& model);

// The file that took each (type, vendor, model) of a folder so far.
typedef std::map<std::pair<int32_t, std::pair<std::string, std::string>>, std::string> tFirstFiles;

// The database files the descriptions of a type in listing order, and the
// first file of a vendor and model wins: true when this file is that first;
// otherwise says which file was (this one is left out) and returns false.
bool takesItsKey(tFirstFiles& first, const tFileVerdict& verdict, const std::string& file);

}  // namespace nZqDescCheck
