// The differences between two captures, kind by kind, and their two forms: text
// for people (the plug-in's answer first, then one block per kind, one line per
// difference) and JSON for tools.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "simulator/common/tSimCapture.h"
#include "tools/common/tWideText.h"

namespace nZqSysDiff {

// A received capture, read by the system file's own unit.
using nZqSim_1_0::field;
using nZqSim_1_0::lowered;
using nZqSim_1_0::openRegularFile;
using nZqSim_1_0::readBytes;
using nZqSim_1_0::tCapture;
using nZqSim_1_0::tCapturedFile;
using nZqSim_1_0::tSkippedEntry;
using nZqSim_1_0::windowsError;
// UTF-8 and UTF-16 texts (paths, arguments): the programs' one conversion.
using nZqTools::utf8Of;
using nZqTools::wideOf;

// The kinds of difference.
enum class tKind
{
   answer,     // what the plug-in answered: initialize, devices, ports
   bridges,    // the PCI bridge tree, by address
   finder,     // the finder's items, by kind and address
   chassis,    // chassis, slots and the devices in them
   files,      // the description folders, by path below the folder
   registry,   // the registry values that name the folders
   libraries,  // the platform's libraries: present, version
   failures,   // what a capture could not read, and what a replay cannot say
};
// The order the report shows them: what the host sees, then the causes that
// explain others (a library that is missing makes its bridges vanish, a
// registry value or a description file changes what is found on them), then
// the parts of the system, then what could not be read.
const tKind kAllKinds[] = {tKind::answer, tKind::libraries, tKind::registry, tKind::files,
                           tKind::bridges, tKind::finder,    tKind::chassis,  tKind::failures};

// "bridges", as --json names the kind.
const char* kindKey(tKind kind);
// "PCI bridges", as the text shows the block.
const char* kindTitle(tKind kind);

// One difference: something added, gone, moved or changed. `a` and `b` hold the
// value in each capture (null where there is none); `note` says more in words.
struct tDifference
{
   tKind kind = tKind::answer;
   std::string item;       // what differs: "03:00.0", "rm\PXIe System Modules\x.ini"
   std::string change;     // "added", "gone", "moved", "changed"
   std::string attribute;  // what of the item changed: "width", "[ModuleParams] Labels"; may be empty
   nlohmann::ordered_json a;
   nlohmann::ordered_json b;
   std::string note;
};

// A value as the text shows it: texts quoted, null as "none", a failure
// object {"error":code,"name":...} as "error code (name)".
std::string shownValue(const nlohmann::ordered_json& value);

class tDiffReport
{
public:
   void add(tDifference difference) { _differences.push_back(std::move(difference)); }
   void changed(tKind kind, const std::string& item, const std::string& attribute, nlohmann::ordered_json a,
                nlohmann::ordered_json b, const std::string& note = std::string());
   void added(tKind kind, const std::string& item, const std::string& note = std::string());
   void gone(tKind kind, const std::string& item, const std::string& note = std::string());

   // The headline when the two answers are equal, or why they could not be
   // compared ("The plug-in's answer was not recorded in B").
   void setAnswerSummary(const std::string& summary) { _answerSummary = summary; }

   bool empty() const { return _differences.empty(); }
   size_t count(tKind kind) const;
   const std::vector<tDifference>& differences() const { return _differences; }

   // One line of text per difference, below a title per kind.
   std::string text(const std::string& a, const std::string& b) const;
   nlohmann::ordered_json json(const std::string& a, const std::string& b) const;

private:
   std::vector<tDifference> _differences;
   std::string _answerSummary;
};

// The text line of one difference, without the indentation.
std::string lineOf(const tDifference& difference);

}  // namespace nZqSysDiff
