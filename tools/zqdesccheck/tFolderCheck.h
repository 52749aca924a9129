// The registered description folders and the link module folder, file by file.
#pragma once
#include <string>

namespace nZqDescCheck {

// Prints the two registry values the plug-in reads and what is wrong with
// them (key, value, type, what is needed). Returns the resource manager's
// folder, or empty when it is not usable, and the chassis description folder
// (empty when not usable) into `chassisFolder` when given.
std::string checkRegisteredFolders(std::string* chassisFolder = nullptr);

// Every "*.ini" file of the folder (ending with a backslash), opened as the
// database opens it: used as a link module description, used as another kind,
// or left out, each with the reason. True when every file would be used and no
// link module description is faulty.
bool checkFolder(const std::string& folder);

}  // namespace nZqDescCheck
