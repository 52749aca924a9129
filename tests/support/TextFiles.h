// Whole files and their lines, for tests that write inputs and read back what a
// program wrote (system files, event logs, INI files). Pure: also built natively.
#pragma once
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zqtest {

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream s;
   s << in.rdbuf();
   return s.str();
}

// Replaces a file with `text`, byte for byte.
inline void writeFile(const std::string& path, const std::string& text)
{
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   out << text;
}

// The lines of a text, without their "\r\n" or "\n".
inline std::vector<std::string> splitLines(const std::string& text)
{
   std::vector<std::string> lines;
   std::istringstream in(text);
   std::string line;
   while (std::getline(in, line))
   {
      if (!line.empty() && line.back() == '\r')
         line.pop_back();
      lines.push_back(line);
   }
   return lines;
}

// How many lines start with `prefix`.
inline size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
   size_t n = 0;
   for (const std::string& line : lines)
      n += line.compare(0, prefix.size(), prefix) == 0;
   return n;
}

// Position of the first line that starts with `prefix`, or -1.
inline int firstWithPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
   for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].compare(0, prefix.size(), prefix) == 0)
         return static_cast<int>(i);
   return -1;
}

}  // namespace zqtest
