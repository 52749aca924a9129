// The programs of the release stand in one folder and start each other there:
// the capture runs the checker, the compare tool runs the capture. The path of
// a module or program is taken whatever its length, so a sibling is never
// looked for in the current folder.
#pragma once
#include <windows.h>

#include <string>

namespace nZqTools {

// The full path of a loaded module (nullptr: this program); empty when
// Windows cannot say.
std::wstring modulePath(HMODULE module);

// The folder of this program with its final "\"; empty when Windows cannot
// say.
std::wstring programFolder();

// Where the run of a sibling program writes.
enum class tSiblingOutput
{
   ownErrors,     // both streams to this program's standard error
   errorsOnly,    // standard error to this program's, standard output nowhere
   captured,      // both streams into the text
   outputOnly,    // standard output into the text, standard error nowhere
};

struct tSiblingRun
{
   bool ran = false;        // false: `why` says what kept it from running
   bool missing = false;    // not run: the program is not in the folder
   DWORD exitCode = 0;
   std::string text;        // what it wrote, as `output` asks
   std::string why;
};

// Runs `name` (a file name) from this program's folder with `arguments` and
// waits for it to end.
tSiblingRun runSibling(const wchar_t* name, const std::wstring& arguments, tSiblingOutput output);

}  // namespace nZqTools
