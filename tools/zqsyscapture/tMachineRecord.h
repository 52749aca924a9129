// What the machine says besides its platform libraries: the libraries' files,
// the plug-in's own answer, the checker's verdict, the system's version, code
// pages and locale; and the texts a capture writes about the machine.
#pragma once
#include <windows.h>

#include <string>

#include "tools/zqsyscapture/tCaptureText.h"

namespace nZqSysCapture {

// The path and file version of a loaded library.
ordered_json libraryFacts(HMODULE module);
// What the plug-in beside this program answers (plugin.json).
ordered_json pluginAnswer();
// The same, asked in a process of its own (this program with --plugin-answer),
// so that a plug-in that crashes cannot end the capture; `failure` says why
// there is no answer.
ordered_json pluginAnswerOfChild(std::string& failure);
// What zqdesccheck.exe --system beside this program says, after its exit code.
std::string checkerVerdict();
// The same as its JSON document: {"command", "exitCode", "document"} ("output"
// with the text when it is not JSON, "notRun" when it cannot be run).
ordered_json checkerDocument();
// What was wrong with the checker's run, for the manifest; empty when it gave
// its verdict.
std::string checkerFailure(const ordered_json& document);
ordered_json systemFacts();
std::string utcNow();
std::string machineName();

}  // namespace nZqSysCapture
