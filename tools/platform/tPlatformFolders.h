// The description folders as the plug-in finds them: the two registered
// folders (read once per process by the plug-in's own cPxiFilePaths), the
// folder the database lists for each type of description, and the files it
// lists there, by the database's own listing.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "zqerr/tStatusRecord.h"

namespace nZqTools {

class tPlatformFolders
{
public:
   // The registered folders, each with a final backslash; the status says
   // why one cannot be used.
   static std::string resourceManager(tStatusRecord& status);
   static std::string chassisDescriptions(tStatusRecord& status);

   // The folder the database lists for a type of description; empty when the
   // registered folder it lies in cannot be used or the database has no table
   // for the type.
   static std::string folderOfType(int32_t type);

   // The files the database lists in `folder` (with its final backslash), in
   // the order it reads them: the directory listing it makes itself.
   static void listedFiles(const std::string& folder, std::vector<std::string>& files, tStatusRecord& status);

   // The same listing of a folder the tools hold in UTF-16 (with its final
   // backslash): the names alone, so that a tool's own listing of the
   // folder keeps what the plug-in reads. Empty when nothing is listed.
   static std::set<std::wstring> listedNames(const std::wstring& folder);
};

}  // namespace nZqTools
