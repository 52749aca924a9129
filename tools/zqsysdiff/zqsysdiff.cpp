// zqsysdiff: compares two PXI systems as captured by zqsyscapture, or a capture
// and this machine (--live), and says first what the plug-in answers
// differently, then the causes, kind by kind.
//
//   zqsysdiff [--json] A B      A, B: capture folders; one of them may be --live
//   zqsysdiff --version | --help
//
// Exit codes, as diff gives them: 0 the systems are equal, 1 they differ, 2 a
// usage error or a capture that cannot be read.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/common/tJsonText.h"
#include "tools/common/tToolVersion.h"
#include "tools/zqsysdiff/tAnswerDiff.h"
#include "tools/zqsysdiff/tDiffReport.h"
#include "tools/zqsysdiff/tFileDiff.h"
#include "tools/zqsysdiff/tLiveCapture.h"
#include "tools/zqsysdiff/tManifestDiff.h"
#include "tools/zqsysdiff/tSystemDiff.h"

using namespace nZqSysDiff;

namespace {

const char kUsage[] =
   "usage: zqsysdiff [--json] A B\n"
   "       zqsysdiff --version | --help\n"
   "  A, B     capture folders written by zqsyscapture (or sample system folders);\n"
   "           --live in place of one captures this machine first\n"
   "  --json   the differences as one JSON object\n"
   "  --version  this program's version\n"
   "Shows what the plug-in answers differently on the two systems, then the\n"
   "differences by kind: PCI bridges, finder items, chassis and devices,\n"
   "description files, registry values, libraries, what could not be read.\n"
   "Exit code 0: equal; 1: different; 2: a usage error or an unreadable capture.\n";

int usage(const char* problem)
{
   if (problem)
      std::fprintf(stderr, "zqsysdiff: %s\n", problem);
   std::fputs(kUsage, stderr);
   return 2;
}

void writeOut(const std::string& text)
{
   const std::string shown = nZqTools::shownLine(text);
   std::fwrite(shown.data(), 1, shown.size(), stdout);
   std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
   bool json = false;
   std::wstring given[2];
   int count = 0;
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      if (arg == L"--json")
         json = true;
      else if (arg == L"--help" || arg == L"-h")
      {
         std::fputs(kUsage, stdout);
         return 0;
      }
      else if (arg == L"--version")
      {
         std::printf("%s\n", nZqTools::versionLine("zqsysdiff").c_str());
         return 0;
      }
      else if (arg.size() > 1 && arg[0] == L'-' && arg != L"--live")
         return usage(("unknown option " + utf8Of(arg)).c_str());
      else if (count == 2)
         return usage("more than two systems given");
      else
         given[count++] = arg;
   }
   if (count != 2)
      return usage("two systems are needed");
   if (given[0] == L"--live" && given[1] == L"--live")
      return usage("--live compares this machine with a capture: give the capture");

   tCapture captures[2];
   std::string shown[2];
   std::unique_ptr<tLiveCapture> live;
   for (int i = 0; i < 2; ++i)
   {
      const char* name = i == 0 ? "A" : "B";
      std::wstring folder = given[i];
      shown[i] = utf8Of(given[i]);
      if (given[i] == L"--live")
      {
         live.reset(new tLiveCapture);
         std::string error;
         if (!live->take(error))
         {
            nZqTools::printShown(stderr, "zqsysdiff: %s\n", error.c_str());
            return 2;
         }
         folder = live->folder();
         shown[i] = "this machine (--live)";
         std::fprintf(stderr, "zqsysdiff: this machine captured (%s, by zqsyscapture beside this program)\n",
                      live->complete() ? "complete"
                                       : "partly: what could not be read is compared under \"What could not be read\"");
      }
      std::string error;
      if (!captures[i].read(folder, error))
      {
         nZqTools::printShown(stderr, "zqsysdiff: %s (%s) is not a capture that can be read: %s\n", name, shown[i].c_str(),
                      error.c_str());
         return 2;
      }
   }

   tDiffReport report;
   tAnswerDiff::compare(captures[0], captures[1], report);
   tSystemDiff::compare(captures[0].system(), captures[1].system(), report);
   tFileDiff::compare(captures[0], captures[1], report);
   tManifestDiff::compare(captures[0], captures[1], report);

   if (json)
      writeOut(nZqTools::jsonDocument(report.json(shown[0], shown[1]), 2) + "\n");
   else
      writeOut(report.text(shown[0], shown[1]));
   return report.empty() ? 0 : 1;
}
