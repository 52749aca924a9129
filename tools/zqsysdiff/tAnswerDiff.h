// The headline: what the plug-in answered on each machine, as the capture
// recorded it (plugin.json: the initialize code and the devices as the host
// program lists them), compared device by device.
#pragma once
#include "tools/zqsysdiff/tDiffReport.h"

namespace nZqSysDiff {

class tAnswerDiff
{
public:
   // Adds the differences of kind answer and sets the report's summary.
   static void compare(const tCapture& a, const tCapture& b, tDiffReport& report);
};

}  // namespace nZqSysDiff
