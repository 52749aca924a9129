// A small library for the loading tests: two entry points and nothing else.
#include <cstdint>

extern "C" __declspec(dllexport) int32_t zqtestlib_add(int32_t a, int32_t b)
{
   return a + b;
}

extern "C" __declspec(dllexport) const char* zqtestlib_name()
{
   return "zqtestlib";
}
