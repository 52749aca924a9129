// What the manifests and the system files say beside the system itself: the
// registry values that name the description folders, the platform's libraries
// (present, their version) and what a capture could not read. Where a capture
// was taken (its own folder, its time, the machine's name) is no difference.
#pragma once
#include "tools/zqsysdiff/tDiffReport.h"

namespace nZqSysDiff {

class tManifestDiff
{
public:
   static void compare(const tCapture& a, const tCapture& b, tDiffReport& report);

private:
   static void compareRegistry(const tCapture& a, const tCapture& b, tDiffReport& report);
   static void compareLibraries(const tCapture& a, const tCapture& b, tDiffReport& report);
   static void compareFailures(const tCapture& a, const tCapture& b, tDiffReport& report);
};

}  // namespace nZqSysDiff
