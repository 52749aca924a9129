// Behaves as a program that Wine failed to start: exit code 1, nothing printed.
// With a file name, only the first time: that start leaves the file behind, the
// next one removes it, says so and succeeds.
#include <cstdio>

int main(int argc, char** argv)
{
   if (argc < 2)
      return 1;
   if (std::FILE* marker = std::fopen(argv[1], "rb"))
   {
      std::fclose(marker);
      std::remove(argv[1]);
      std::printf("started again\n");
      return 0;
   }
   if (std::FILE* marker = std::fopen(argv[1], "wb"))
      std::fclose(marker);
   return 1;
}
