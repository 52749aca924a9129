// The description folders of two captures, file by file by the path below the
// capture ("rm\PXIe System Modules\ZQ PXIe-4410.ini"). A changed INI file is
// read on both sides as the database reads it (the INI file object, read-only,
// names compared as the description class compares them) and said section by
// section and key by key, with both values; a file whose bytes differ but
// that reads the same is said to differ in form only.
#pragma once
#include "tools/zqsysdiff/tDiffReport.h"

namespace nZqSysDiff {

class tFileDiff
{
public:
   static void compare(const tCapture& a, const tCapture& b, tDiffReport& report);

private:
   // `description`: a file the database lists, compared as it reads it.
   static void compareFiles(const tCapturedFile& a, const tCapturedFile& b, bool description, tDiffReport& report);
   static void compareIni(const tCapturedFile& a, const tCapturedFile& b, bool caseSensitive, tDiffReport& report);
};

}  // namespace nZqSysDiff
