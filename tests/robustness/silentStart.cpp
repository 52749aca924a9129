// Behaves as a program that Wine failed to start: exit code 1, nothing printed.
// With a file name, only the first time: that start leaves the file behind, the
// next one removes it, says so and succeeds. With --stand-in first, that first
// start loads a stand-in of the platform (which logs its load) before it ends,
// so it is no failed start.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
   const bool standIn = argc > 1 && std::strcmp(argv[1], "--stand-in") == 0;
   const char* name = argc > (standIn ? 2 : 1) ? argv[standIn ? 2 : 1] : nullptr;
   if (name == nullptr)
      return 1;
   if (std::FILE* marker = std::fopen(name, "rb"))
   {
      std::fclose(marker);
      std::remove(name);
      std::printf("started again\n");
      return 0;
   }
   if (std::FILE* marker = std::fopen(name, "wb"))
      std::fclose(marker);
   if (standIn)
      LoadLibraryA("zqkvxf.dll");
   return 1;
}
