// A capture of this machine for the time of one comparison: zqsyscapture,
// shipped beside this program, writes it into a temporary folder, which the
// destructor removes with everything in it. What the capture tool says on
// standard error (what it cannot read) reaches ours; its last line, which
// names that folder, does not.
#pragma once
#include <string>

namespace nZqSysDiff {

class tLiveCapture
{
public:
   tLiveCapture() = default;
   ~tLiveCapture();
   tLiveCapture(const tLiveCapture&) = delete;
   tLiveCapture& operator=(const tLiveCapture&) = delete;

   // Runs the capture; false, with the reason in `error`, when it gave no
   // capture (its exit code 2, or it cannot be started).
   bool take(std::string& error);
   const std::wstring& folder() const { return _folder; }
   // False when something of this machine could not be read (zqsyscapture's
   // exit code 1): the comparison shows what.
   bool complete() const { return _complete; }

private:
   std::wstring _folder;
   bool _complete = false;
};

}  // namespace nZqSysDiff
