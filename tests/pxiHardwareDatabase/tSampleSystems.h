// Test helper: the sample systems of the repository ("systems" below the
// source folder), as the Windows path under which the test programs see them.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path sampleSystems()
{
   const char* source = std::getenv("ZQ_SOURCE_DIR");
   std::string path = std::string("Z:") + (source ? source : "") + "/systems";
   for (char& c : path)
      if (c == '/')
         c = '\\';
   return std::filesystem::path(path);
}
