// The description checker, run as an integrator runs it: on description files
// installed into a sample system, on the registered folders, and on the live
// (simulated) system; and held against what the real plug-in does with the
// same files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <cctype>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/cKvxComponentNode.h"
#include "tests/pxiHardwareDatabase/tIniText.h"
#include "tests/source/tDeviceList.h"
#include "tests/source/tPluginSystem.h"
#include "tests/support/tRunProgram.h"
#include "tests/support/tScratch.h"

namespace {

using zqtest::tRun;

// The model name ties the helpers together: moduleFile builds the file name from it,
// setDescription installs under it, and initializeWith and pluginReportsModule look for the device
// that reports it. kGoodModule and the expected messages spell the same name out, so a change here
// has to be made there too.
const char* const kModule = "ZQ PXIe-4410";

// The shape of the --json document as the README documents it.
void expectDocumentShape(const nlohmann::json& doc, const std::string& context)
{
   // This check runs on the documents of many different runs, and a failure would otherwise show
   // nothing but a line of this function. The trace adds the arguments of the run that gave the
   // document.
   SCOPED_TRACE(context);
   // Null stands for "no value" in the document, so fields that may have nothing to say accept
   // either a text or null. An object is refused, which is why texts that are not UTF-8 cannot go
   // through this check.
   auto textOrNull = [](const nlohmann::json& v) { return v.is_null() || v.is_string(); };
   // A fatal assertion in this lambda returns from the lambda alone, so one malformed finding is
   // reported and the rest of the document is still looked at. The lambda has to return nothing,
   // because gtest's ASSERT macros compile only in functions returning void.
   auto checkFinding = [&](const nlohmann::json& f) {
      ASSERT_TRUE(f.is_object());
      // Presence is tested apart from the type: contains is true for a key that holds null. A
      // finding without a section therefore passes with "section": null and fails when the key is
      // left out.
      for (const char* key : {"rule", "severity", "file", "line", "column", "section", "key", "value", "expected",
                              "message", "hint"})
         EXPECT_TRUE(f.contains(key)) << key << " " << f.dump();
      EXPECT_TRUE(f["rule"].is_string() && !f["rule"].get<std::string>().empty()) << f.dump();
      EXPECT_TRUE(f["severity"] == "error" || f["severity"] == "warning" || f["severity"] == "note") << f.dump();
      // Positions count from 1, so 0 counts as malformed. A finding that has no place in a file,
      // such as one about a file that does not exist, uses null instead.
      EXPECT_TRUE(f["line"].is_null() || (f["line"].is_number_integer() && f["line"].get<int>() > 0)) << f.dump();
      EXPECT_TRUE(f["column"].is_null() || (f["column"].is_number_integer() && f["column"].get<int>() > 0)) << f.dump();
      // These six may be null. The rule, the severity and the message are tested separately and
      // may not, so a finding can be named, ranked and shown whatever else it lacks.
      for (const char* key : {"file", "section", "key", "value", "expected", "hint"})
         EXPECT_TRUE(textOrNull(f[key])) << key << " " << f.dump();
      EXPECT_TRUE(f["message"].is_string()) << f.dump();
   };
   // Reading a member of a constant JSON value that is no object throws, so the check stops here
   // instead of ending the calling test with an exception.
   ASSERT_TRUE(doc.is_object());
   EXPECT_EQ(doc["tool"], "zqdesccheck");
   EXPECT_TRUE(doc["version"].is_string());
   EXPECT_TRUE(doc["mode"] == "files" || doc["mode"] == "folder" || doc["mode"] == "system" || doc["mode"] == "all");
   ASSERT_TRUE(doc["files"].is_array());
   for (const auto& file : doc["files"])
   {
      EXPECT_TRUE(file["path"].is_string()) << file.dump();
      EXPECT_TRUE(file["kind"].is_string()) << file.dump();
      // The tests below show the difference: a missing ModuleStyle gives "refused", a traversal
      // map with an empty token gives "faulty", and a file whose vendor and model are already
      // taken by one listed earlier gives "left-out".
      EXPECT_TRUE(file["verdict"] == "valid" || file["verdict"] == "faulty" || file["verdict"] == "refused" ||
                  file["verdict"] == "left-out")
         << file.dump();
      // The number is the type the database files the description under, for example 256 for a
      // PXIe embedded controller. Null is accepted for a file that has none.
      EXPECT_TRUE(file["type"].is_null() || file["type"].is_number_integer()) << file.dump();
      for (const char* key : {"vendor", "model"})
         EXPECT_TRUE(file.contains(key) && textOrNull(file[key])) << key << " " << file.dump();
      // Fatal, because the loop after it needs a list to walk. It ends the shape check of this
      // document, not the test that called it.
      ASSERT_TRUE(file["findings"].is_array()) << file.dump();
      for (const auto& f : file["findings"])
         checkFinding(f);
   }
   ASSERT_TRUE(doc["findings"].is_array());
   for (const auto& f : doc["findings"])
      checkFinding(f);
   EXPECT_TRUE(doc["system"].is_null() || doc["system"].is_object());
   // The block on the live system is an object or null. When it is there, its three lists must be
   // present even if empty; of "initialize" just the presence is tested, so its type is left open
   // here.
   if (doc["system"].is_object())
   {
      for (const char* key : {"finderItems", "chassis", "devices"})
         EXPECT_TRUE(doc["system"].contains(key) && doc["system"][key].is_array()) << key;
      EXPECT_TRUE(doc["system"].contains("initialize")) << doc["system"].dump();
   }
   // The list of causes is optional and is looked at only where a document has it.
   // TheCauseOfAFieldFaultComesFirst relies on its "line" member, which must equal the first line
   // of the text report.
   if (doc.contains("causes"))
   {
      EXPECT_TRUE(doc["causes"].is_array());
      for (const auto& cause : doc["causes"])
      {
         for (const char* key : {"subject", "host", "cause", "line"})
            EXPECT_TRUE(cause[key].is_string()) << key << " " << cause.dump();
         // A cause can be known without advice on how to remove it, so this is the one member that
         // may be null.
         EXPECT_TRUE(textOrNull(cause["fix"])) << cause.dump();
      }
   }
   // The exit code stands in the document as well as in the process result. Here it only has to be
   // a number; runChecker compares the two.
   const auto& summary = doc["summary"];
   for (const char* key : {"files", "valid", "errors", "warnings", "exitCode"})
      EXPECT_TRUE(summary[key].is_number_integer()) << key;
}

// Runs the checker; every run that is no usage error is run again with
// --json, whose document must parse, have the documented shape and give the
// same exit code.
tRun runChecker(const std::string& arguments)
{
   // The text run is the one handed back to the test; the JSON run below is a check on the side.
   // With true as the second argument the tests find usage errors in run.out, where
   // HelpAndUsageErrors looks for them; runs made with false find them in run.err.
   const tRun run = zqtest::runProgram("zqdesccheck.exe " + arguments, true);
   // Usage errors give no document, and --help and --version are no checks. --quiet has to be left
   // out because --json --quiet is itself a usage error with exit code 2, so the second run could
   // not agree with the first. The options are searched for as plain text anywhere in the
   // arguments, paths included.
   if (run.exitCode != 2 && arguments.find("--help") == std::string::npos &&
       arguments.find("--version") == std::string::npos && arguments.find("--json") == std::string::npos &&
       arguments.find("--quiet") == std::string::npos)
   {
      // The checker starts a second time on the same files, so a test must leave the files, the
      // registry and the system alone until runChecker returns. That is why the tests below delete
      // their files after the call.
      const tRun json = zqtest::runProgram("zqdesccheck.exe --json " + arguments, false);
      // With the last argument false the parser throws nothing and gives a discarded value for bad
      // text. The failure can then be shown together with the output that caused it.
      const nlohmann::json doc = nlohmann::json::parse(json.out, nullptr, false);
      EXPECT_FALSE(doc.is_discarded()) << arguments << "\n" << json.out;
      if (!doc.is_discarded())
      {
         expectDocumentShape(doc, arguments);
         // One result is seen three ways: the number in the document, the exit code of the JSON
         // run and that of the text run. This line ties the first two together, and the comparison
         // after the block ties the last two.
         EXPECT_EQ(doc["summary"]["exitCode"], json.exitCode) << arguments;
      }
      EXPECT_EQ(json.exitCode, run.exitCode) << arguments << "\n" << json.out;
   }
   return run;
}

// A plain search for a part of the text in standard output, case and blanks included. The output
// keeps its CR LF line ends, so an expected text that spans two lines has to write "\r\n" between
// them.
bool hasText(const tRun& run, const std::string& text)
{
   return run.out.find(text) != std::string::npos;
}

const char* const kGoodModule =
   "[ModuleId]\nVendor=Zequora\nModel=ZQ PXIe-4410\n"
   "[ModuleParams]\nModuleStyle=Remote\nIntegrated=No\nPossibleLinkTypes=KVX-x4\n"
   "DownstreamPorts=1,2\nLabels=1,2,3\nLinkWidthPerLabel=4\n"
   "[UpstreamPort]\nTraversalMap=d0f0,-\n"
   "[DownstreamPort1]\nTraversalMap=d0f0\n"
   "[DownstreamPort2]\nTraversalMap=d1f0\n";

// The good module with one line replaced (or dropped, when `by` is empty).
std::string goodWith(const std::string& line, const std::string& by)
{
   // The constant is copied first, so the good module stays as it is for the next case.
   std::string text = kGoodModule;
   // The line end is part of the search, so the given text must reach the end of its line.
   // "TraversalMap=d0f0" thus finds the map of port 1 and passes over "TraversalMap=d0f0,-" of the
   // upstream port, which stands earlier. Where several lines match, the first one is changed.
   const size_t at = text.find(line + "\n");
   // Without this a misspelt line would leave the module good, and the case would test something
   // else than its name says. The test after it keeps replace from throwing on a position that
   // does not exist.
   EXPECT_NE(at, std::string::npos) << line;
   if (at != std::string::npos)
      text.replace(at, line.size() + 1, by.empty() ? "" : by + "\n");
   // An empty replacement takes the line end away too, so later lines move up by one. A
   // replacement may hold several lines, which moves the later ones down; expected line numbers
   // have to follow.
   return text;
}

// The text as UTF-16 (little-endian, with its byte-order mark).
std::string utf16(const std::string& text)
{
   // Works for ASCII text, where the high byte of each unit is zero: "[" becomes 5B 00. The mark
   // FF FE in front is what the checker names in its message.
   std::string out = "\xFF\xFE";
   for (char c : text)
   {
      out += c;
      // Added as a single character, because appending the literal "\0" would append an empty
      // string and leave the text in one-byte units.
      out += '\0';
   }
   return out;
}

std::string crlf(const std::string& text)
{
   // Expects text whose lines end in LF alone; a CR already there would be doubled. It has to be
   // applied before utf16, since it works on single bytes.
   std::string out;
   for (char c : text)
      out += c == '\n' ? std::string("\r\n") : std::string(1, c);
   return out;
}

std::string moduleFile(const plugintest::tPluginSystem& system)
{
   // The same file that setDescription(kModule, ...) writes, in the link module folder that the
   // sample registers. Tests install a text with the one and check it through the path of the
   // other.
   return system.path("rm\\PXIe System Modules\\" + std::string(kModule) + ".ini");
}

// Each fault an integrator met, with the checker's message naming its cause and
// the exit code, on the file installed into a sample system.
TEST(ZqDescCheck, EachFaultIsNamedWithItsCause)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // The walk gives each link as many labels as its width needs. With seven labels of four lanes,
   // bridges at x8 take two each: upstream "1" "2", port 1 from "3", port 2 from "5", and "7" is
   // left. At x16 upstream takes four, port 1 starts at "5" and would need "8", so the lanes pass
   // the end and port 2 gets nothing.
   struct
   {
      const char* name;
      std::string text;
      // Parts of the report, each of which must appear somewhere in it. Their order and what
      // stands between them are not tested here.
      std::vector<std::string> messages;
   } cases[] = {
      {"map not parsed", goodWith("TraversalMap=d1f0", "TraversalMap=port two"),
       {"error: [DownstreamPort2] TraversalMap=\"port two\": \"port two\" is neither d<device>f<function> nor \"-\"",
        "initialize with -388801"}},
      {"labels not used up", goodWith("Labels=1,2,3", "Labels=1,2,3,4,5,6,7"),
       {"Walk at x4         upstream takes \"1\", port 1 \"2\", port 2 \"3\"; \"4\" \"5\" \"6\" \"7\" left over",
        "Walk at x8         upstream takes \"1\" \"2\", port 1 \"3\", port 2 \"5\"; \"7\" left over",
        "Walk at x16        upstream takes \"1\" \"2\" \"3\" \"4\", port 1 \"5\", port 2 gets no label (not looked at);"
        " the last port's lanes pass the end",
        "error: at no link width (x1, x4, x8, x16) do the labels give every port one and are used up"}},
      {"width not a number", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=4x"),
       {"refused: -313320 kZqDtErrReadFailed",
        "error: [ModuleParams] LinkWidthPerLabel=\"4x\"; expected an unsigned decimal number: 1, 4, 8 or 16"}},
      {"width negative", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=-4"),
       {"error: [ModuleParams] LinkWidthPerLabel=\"-4\"; expected an unsigned decimal number"}},
      {"width not allowed", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=2"),
       {"refused: -313323 kZqDtErrBadValue", "error: [ModuleParams] LinkWidthPerLabel=\"2\"; expected 1, 4, 8 or 16"}},
      {"labels empty", goodWith("Labels=1,2,3", "Labels=\"\""),
       {"error: [ModuleParams] Labels is empty (\"\" as written): the module is handed out without ports, the 2"
        " downstream ports of DownstreamPorts are dropped"}},
      {"no width", goodWith("LinkWidthPerLabel=4", ""),
       {"error: [ModuleParams] LinkWidthPerLabel is missing: the module is handed out without ports"}},
      {"UTF-16", utf16(kGoodModule),
       {"refused: -313316 kZqDtErrFileOpen",
        "error: the file is UTF-16 text (byte-order mark FF FE); descriptions must be UTF-8 or 8-bit"}},
      {"section case", goodWith("[ModuleId]", "[Moduleid]"),
       {"error: [ModuleId] Vendor is missing",
        "note: the file has a section [Moduleid]: section and key names are case-sensitive"}},
      {"key case", goodWith("ModuleStyle=Remote", "moduleStyle=Remote"),
       {"error: [ModuleParams] ModuleStyle is missing",
        "note: the section has \"moduleStyle\": section and key names are case-sensitive"}},
      {"key in another section", goodWith("TraversalMap=d0f0,-", "") + "[ModuleParams2]\nTraversalMap=d0f0,-\n",
       {"error: [UpstreamPort] TraversalMap is missing"}},
      {"value case", goodWith("Integrated=No", "Integrated=yes"),
       {"error: [ModuleParams] Integrated=\"yes\"; expected exactly \"No\" or \"Yes\"",
        "note: write \"Yes\": \"Yes\" and \"No\" are case-sensitive"}},
      {"style empty", goodWith("ModuleStyle=Remote", "ModuleStyle="),
       {"error: [ModuleParams] ModuleStyle is missing",
        "note: the file writes ModuleStyle= with an empty value, which counts as missing"}},
      {"vendor empty", goodWith("Vendor=Zequora", "Vendor="),
       {"error: [ModuleId] Vendor is missing",
        "note: the file writes Vendor= with an empty value, which counts as missing"}},
      {"vendor quoted empty", goodWith("Vendor=Zequora", "Vendor=\"\""),
       {"error: [ModuleId] Vendor is empty (\"\"): no system-slot device has an empty vendor"}},
      {"style other case", goodWith("ModuleStyle=Remote", "ModuleStyle=remote"),
       {"error: [ModuleParams] ModuleStyle=\"remote\"; expected exactly \"Remote\"",
        "note: write \"Remote\": \"Remote\" and \"Embedded\" are case-sensitive"}},
      {"embedded style in another case", goodWith("ModuleStyle=Remote", "ModuleStyle=embedded"),
       {"expected exactly \"Remote\" (a link module) or \"Embedded\" (a PXIe embedded controller)",
        "note: write \"Embedded\": \"Remote\" and \"Embedded\" are case-sensitive"}},
      {"few labels", goodWith("Labels=1,2,3", "Labels=1,2"),
       {"error: 2 downstream ports need at least 3 labels (the upstream link's first), 2 given (initialize fails"
        " with -388802 kKvxManErrInvalidParam)"}},
      {"no port section", goodWith("TraversalMap=d1f0", ""), {"error: [DownstreamPort2] TraversalMap is missing"}},
      {"bad token after a good one", goodWith("TraversalMap=d0f0,-", "TraversalMap=d0f0,x1,-"),
       {"error: [UpstreamPort] TraversalMap=\"d0f0,x1,-\": \"x1\" is neither d<device>f<function> nor \"-\""}},
      // the whole map applied as the walk applies it: an empty token is refused where it stands
      {"empty token first", goodWith("TraversalMap=d0f0,-", "TraversalMap=,d0f0,-"),
       {"error: [UpstreamPort] TraversalMap=\",d0f0,-\": \"\" is neither d<device>f<function> nor \"-\""}},
      {"empty token inside", goodWith("TraversalMap=d0f0,-", "TraversalMap=d0f0,,-"),
       {"error: [UpstreamPort] TraversalMap=\"d0f0,,-\": \"\" is neither"}},
      {"a lone comma", goodWith("TraversalMap=d0f0,-", "TraversalMap=,"),
       {"error: [UpstreamPort] TraversalMap=\",\": \"\" is neither"}},
      {"downstream empty token first", goodWith("TraversalMap=d0f0", "TraversalMap=,d0f0"),
       {"error: [DownstreamPort1] TraversalMap=\",d0f0\": \"\" is neither"}},
      {"downstream empty token before the end", goodWith("TraversalMap=d1f0", "TraversalMap=d1f0,,"),
       {"error: [DownstreamPort2] TraversalMap=\"d1f0,,\": \"\" is neither"}},
      // labels that work out at no width: each width's walk, and the ports left without a label
      {"labels for no width", goodWith("Labels=1,2,3", "Labels=1,2,3,4,5"),
       {"Walk at x4         upstream takes \"1\", port 1 \"2\", port 2 \"3\"; \"4\" \"5\" left over",
        "Walk at x8         upstream takes \"1\" \"2\", port 1 \"3\", port 2 \"5\"; the last port's lanes pass",
        "Walk at x16        upstream takes \"1\" \"2\" \"3\" \"4\", port 1 \"5\", port 2 gets no label (not looked at);"
        " the last port's lanes pass the end of the labels",
        "Walk at x1         upstream takes no label, port 1 \"1\", port 2 \"1\"; \"1\" \"2\" \"3\" \"4\" \"5\" left over"}},
   };
   // The cases write to one and the same file, so each replaces the text of the one before and
   // nothing has to be cleaned up between them.
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      system.setDescription(kModule, c.text);
      const tRun run = runChecker("\"" + moduleFile(system) + "\"");
      // Whether the database refuses the file or takes it and initialize fails later, the exit
      // code is the same 1. The messages of the case tell the two apart.
      EXPECT_EQ(run.exitCode, 1u) << run.out;
      for (const std::string& message : c.messages)
         EXPECT_TRUE(hasText(run, message)) << message << "\n" << run.out;
      EXPECT_TRUE(hasText(run, "1 files: 0 valid, 1 invalid")) << run.out;
   }

   // the folder names the refused file, and its exit code says that a file is left out
   system.setDescription(kModule, goodWith("Labels=1,2,3", ""));
   // Without a path, --folder checks the registered folders. The Labels line is gone here, so the
   // reader refuses the file, and in a folder that means the database leaves it out.
   tRun run = runChecker("--folder");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   // The two lines are searched as one text, which proves that the refusal stands directly below
   // the name of its file and not below that of another one.
   EXPECT_TRUE(hasText(run, moduleFile(system) + "\r\n  refused: -313322 kZqDtErrNotFound")) << run.out;
   EXPECT_TRUE(hasText(run, "error: [ModuleParams] Labels is missing")) << run.out;
   EXPECT_TRUE(hasText(run, "verdict: left out by the database; a module it describes is not found")) << run.out;
   // The four numbers add up to the files listed: one valid, none faulty, the embedded controller
   // as another kind, and the refused one.
   EXPECT_TRUE(hasText(run, "3 files: 1 link module descriptions valid, 0 faulty, 1 of another kind, 1 left out"))
      << run.out;

   // a repeated vendor and model: the first file listed wins, the other is left out
   system.setDescription(kModule, kGoodModule);
   // The copy wins although its name is longer: in "ZQ PXIe-4410 copy.ini" a blank stands where
   // "ZQ PXIe-4410.ini" has its dot, and the blank sorts first. The message therefore names the
   // copy as the one in use.
   system.setDescription("ZQ PXIe-4410 copy", kGoodModule);
   // The folder is given here by path, while the runs before and after take it from the registry.
   run = runChecker("--folder \"" + system.path("rm\\PXIe System Modules") + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "left out: \"Zequora\" / \"ZQ PXIe-4410\" is already described by " +
                               system.path("rm\\PXIe System Modules\\ZQ PXIe-4410 copy.ini") +
                               " (the first file listed wins)"))
      << run.out;

   // the sample's own folder: every file used, the embedded controller as what it is
   system.use("one-chassis");
   run = runChecker("--folder");
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, "a PXIe embedded controller description (\"Zequora\" / \"ZQ PXIe-8840\"): used as one"))
      << run.out;
   // Three files again and none left out, so use has also taken away the copy made above.
   EXPECT_TRUE(hasText(run, "3 files: 2 link module descriptions valid, 0 faulty, 1 of another kind, 0 left out"))
      << run.out;
   EXPECT_FALSE(hasText(run, "not checked")) << run.out;
   // This line is about the sample's other link module, which has four labels and one port. At x8
   // upstream takes two and the port the other two, so nothing remains.
   EXPECT_TRUE(hasText(run, "Walk at x8         upstream takes \"1\" \"2\", port 1 \"3\"; every label used")) << run.out;
   // at x16 the host would get the module without its port
   EXPECT_TRUE(hasText(run, "Walk at x16        upstream takes \"1\" \"2\" \"3\" \"4\", port 1 gets no label (not"
                            " looked at); every label used, but the host is told of the module with 0 of its 1 ports"))
      << run.out;
   // The width x16 is not among them, although every label is used there: upstream alone takes all
   // four and the port gets none. Using up the labels is not enough; every port needs one too.
   EXPECT_TRUE(hasText(run, "Widths             the labels work out with bridges at x8;")) << run.out;
   EXPECT_TRUE(hasText(run, "warning: [ModuleParams] PossibleLinkTypes names x4, at which the labels do not work out"))
      << run.out;
   const std::vector<std::string> lines = zqtest::splitLines(run.out);
   const int at = zqtest::firstWithPrefix(lines, system.path("rm\\PXIe System Modules\\ZQ PXIe-4410.ini"));
   // The search gives a negative index when no line starts with the path. Stopping here keeps the
   // iterator arithmetic below inside the list.
   ASSERT_GE(at, 0) << run.out;
   // The block compared next is the twelve lines after the file name, so the list must reach at
   // least to index at + 12.
   ASSERT_GE(lines.size(), static_cast<size_t>(at + 13));
   const std::vector<std::string> layout(lines.begin() + at + 1, lines.begin() + at + 13);
   // The whole block is compared, which fixes the order of the lines and leaves no room for an
   // extra one. At x8 the three labels make 12 lanes: upstream takes 8 of them, port 1 starts at
   // "3" with 4 left, and so its lanes pass the end.
   EXPECT_EQ(layout, (std::vector<std::string>{
                        "  Vendor             \"Zequora\"", "  Model              \"ZQ PXIe-4410\"",
                        "  UpstreamMap        \"d0f0,-\"", "  DownstreamMaps     \"d0f0\" \"d1f0\"",
                        "  Labels             \"1\" \"2\" \"3\"", "  LinkWidthPerLabel  4",
                        "  Walk at x1         upstream takes no label, port 1 \"1\", port 2 \"1\"; \"1\" \"2\" \"3\" left"
                        " over: on bridges at this width the walk fails (initialize -388801)",
                        "  Walk at x4         upstream takes \"1\", port 1 \"2\", port 2 \"3\"; every label used",
                        "  Walk at x8         upstream takes \"1\" \"2\", port 1 \"3\", port 2 gets no label (not looked"
                        " at); the last port's lanes pass the end of the labels: on bridges at this width the walk fails (initialize -388801)",
                        "  Walk at x16        upstream takes \"1\" \"2\" \"3\", ports 1 and 2 get no label (not looked at);"
                        " the last port's lanes pass the end of the labels: on bridges at this width the walk fails"
                        " (initialize -388801)",
                        "  Widths             the labels work out with bridges at x4; the live bridges decide (see"
                        " --system)",
                        "  verdict: valid"}));

   // checked as files, the embedded controller is a valid description too
   run = runChecker("\"" + system.path("rm\\PXIe System Modules\\ZQ PXIe-8840.ini") + "\" \"" +
                    system.path("rm\\PXIe System Modules\\ZQ PXIe-4410.ini") + "\"");
   // The folder check counts the embedded controller as another kind, but as a named file it is a
   // valid description, and the count says 2 of 2.
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, "2 files: 2 valid, 0 invalid")) << run.out;
}

// The link widths come from the bridges: a file is valid when its labels
// work out at some width, and PossibleLinkTypes (which discovery never reads)
// gives a warning at most.
TEST(ZqDescCheck, FileModeSaysAtWhichWidthsTheLabelsWorkOut)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // These files are all valid: PossibleLinkTypes is compared with the widths at which the labels
   // work out, and a difference is a warning. With LinkWidthPerLabel=8 one label covers eight
   // lanes, so the same three labels work out at x8 and the x4 that the file names is what is
   // warned of.
   struct
   {
      const char* name;
      std::string text;
      std::vector<std::string> messages;
   } cases[] = {
      {"x8 named, x4 labels", goodWith("PossibleLinkTypes=KVX-x4", "PossibleLinkTypes=KVX-x8"),
       {"Widths             the labels work out with bridges at x4;",
        "warning: [ModuleParams] PossibleLinkTypes names x8, at which the labels do not work out"}},
      {"x1 named", goodWith("PossibleLinkTypes=KVX-x4", "PossibleLinkTypes=KVX-x1"),
       {"PossibleLinkTypes names x1, at which"}},
      {"x16 named", goodWith("PossibleLinkTypes=KVX-x4", "PossibleLinkTypes=KVX-x16"),
       {"PossibleLinkTypes names x16, at which"}},
      {"one item with two types", goodWith("PossibleLinkTypes=KVX-x4", "PossibleLinkTypes=KVX-x4;KVX-x8"),
       {"PossibleLinkTypes names x8, at which"}},
      {"a type without a width first", goodWith("PossibleLinkTypes=KVX-x4", "PossibleLinkTypes=Copper,KVX-x8,KVX-x8x"),
       {"PossibleLinkTypes names x8, at which"}},
      {"labels for x8 links", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=8"),
       {"Walk at x8         upstream takes \"1\", port 1 \"2\", port 2 \"3\"; every label used",
        "Widths             the labels work out with bridges at x8;",
        "PossibleLinkTypes names x4, at which"}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      system.setDescription(kModule, c.text);
      const tRun run = runChecker("\"" + moduleFile(system) + "\"");
      // A warning alone leaves the exit code at 0.
      EXPECT_EQ(run.exitCode, 0u) << run.out;
      EXPECT_TRUE(hasText(run, "verdict: valid")) << run.out;
      for (const std::string& message : c.messages)
         EXPECT_TRUE(hasText(run, message)) << message << "\n" << run.out;
      // a width named twice, or by a type that names none, is warned of once
      EXPECT_EQ(zqtest::countPrefix(zqtest::splitLines(run.out), moduleFile(system) + ":7: warning:"), 1u) << run.out;
   }
   // The same width twice in the list still gives one warning, since the warning is about the
   // width and not about the item.
   system.setDescription(kModule, goodWith("PossibleLinkTypes=KVX-x4", "PossibleLinkTypes=KVX-x8,KVX-x8"));
   EXPECT_EQ(zqtest::countPrefix(zqtest::splitLines(runChecker("\"" + moduleFile(system) + "\"").out),
                                 moduleFile(system) + ":7: warning:"),
             1u);
}

// Causes named where they lie, and what the plug-in quietly does without:
// each case's messages, and its exit code (warnings alone pass).
TEST(ZqDescCheck, CausesAreNamedAsWrittenAndQuietLossesAreWarned)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // Built by hand and not with utf16, because that puts the mark in front. Here the zero in every
   // second byte is the one sign of the encoding.
   std::string noMark;
   for (char c : std::string(kGoodModule))
   {
      noMark += c;
      noMark += '\0';
   }
   // Has neither a vendor nor the sections of a link module. The missing vendor must be named as
   // the cause, without asking for ModuleStyle=Remote, since the style says what kind of file this
   // is.
   const std::string embedded = "[ModuleId]\nModel=ZQ PXIe-8840\n[ModuleParams]\nModuleStyle=Embedded\n";
   struct
   {
      const char* name;
      std::string text;
      // Differs from case to case: a blank in a port item breaks the name of a section and is an
      // error, while a blank in a label is passed on to the host as written and is a warning.
      unsigned exitCode;
      std::vector<std::string> messages;
      // Texts that would send the reader the wrong way, such as "it belongs in" for a key that
      // stands where it should, or "cannot be opened" for a file that was opened and refused for
      // its encoding.
      std::vector<std::string> absent;
   } cases[] = {
      {"port item with a blank", goodWith("DownstreamPorts=1,2", "DownstreamPorts=1, 2"), 1,
       {":8: error: [ModuleParams] DownstreamPorts item \" 2\" names the section [DownstreamPort 2], which the file"
        " does not have [list-item]",
        "note: items are taken exactly as written, blanks included: write DownstreamPorts=1,2"},
       {"it belongs in"}},
      {"empty port item", goodWith("DownstreamPorts=1,2", "DownstreamPorts=1,,2"), 1,
       {"error: [ModuleParams] DownstreamPorts item \"\" names the section [DownstreamPort]",
        "note: an empty item (two commas in a row, or one at the start) names the section [DownstreamPort]; write"
        " DownstreamPorts=1,2"},
       {"it belongs in"}},
      {"port items naming nothing", goodWith("DownstreamPorts=1,2", "DownstreamPorts=a,b"), 1,
       {"error: [ModuleParams] DownstreamPorts item \"a\" names the section [DownstreamPorta]",
        "note: the file's port sections are [DownstreamPort1], [DownstreamPort2]"},
       {"it belongs in"}},
      {"port item with a leading zero", goodWith("DownstreamPorts=1,2", "DownstreamPorts=01,2"), 1,
       {"error: [ModuleParams] DownstreamPorts item \"01\" names the section [DownstreamPort01]",
        "note: the file has [DownstreamPort1]; the item names [DownstreamPort01]: write DownstreamPorts=1,2"}},
      {"UTF-16 without a mark", noMark, 1,
       {"error: the file looks like UTF-16 text without a byte-order mark (every other byte is zero, little-endian);"
        " descriptions must be UTF-8 or 8-bit text: save it as UTF-8 [file-encoding]"},
       {"no section"}},
      {"UTF-16 with a mark", utf16(kGoodModule), 1,
       {"refused: -313316 kZqDtErrFileOpen: the reader refuses the file's encoding",
        "error: the file is UTF-16 text (byte-order mark FF FE)"},
       {"cannot be opened", "it was opened"}},
      {"embedded controller without vendor", embedded, 1,
       {"ModuleStyle=\"Embedded\": read as a PXIe embedded controller description (type 256), which refuses it",
        ":1: error: [ModuleId] Vendor is missing [key-missing]"},
       {"expected exactly \"Remote\""}},
      {"optional key in another case", goodWith("DownstreamPorts=1,2", "DownStreamPorts=1,2"), 1,
       {":8: warning: [ModuleParams] DownstreamPorts is not there, but \"DownStreamPorts\" is: names are"
        " case-sensitive, so the module is reported without ports [key-case]",
        ":4: error: [ModuleParams] DownstreamPorts is missing: the module is handed out without ports, and the"
        " file's [DownstreamPort1], [DownstreamPort2] are never read [ports-dropped]"}},
      {"blanks in labels", goodWith("Labels=1,2,3", "Labels = 1, 2, 3"), 0,
       {":9: warning: [ModuleParams] Labels item \" 2\" keeps its blanks: the host is given the label \" 2\""
        " [list-blank]"}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      system.setDescription(kModule, c.text);
      const tRun run = runChecker("\"" + moduleFile(system) + "\"");
      EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
      for (const std::string& message : c.messages)
         EXPECT_TRUE(hasText(run, message)) << message << "\n" << run.out;
      // The report must name the right cause and also keep quiet about the wrong ones, so the
      // unwanted texts are searched in the same output.
      for (const std::string& message : c.absent)
         EXPECT_FALSE(hasText(run, message)) << message << "\n" << run.out;
   }
}

// What the real plug-in makes of the installed file: its initialize code, and
// the link module's port count when it reports the module (-1 when not).
struct tOutcome
{
   // Holds 0 for success, the negative code that the host program prints, or 1 when the program
   // failed without printing one.
   int code = 0;
   // Kept apart from 0, which means that the module is reported but has no ports.
   // VerdictAgreesWithInitialize needs that difference for a file that describes none.
   int ports = -1;
};

// Runs the host program as a process of its own on whatever is installed at that moment, so each
// call sees the current files and registry and carries nothing over from an earlier one.
tOutcome initializeWith()
{
   const tRun run = zqtest::runProgram("kvxmanager.exe --json", false);
   tOutcome outcome;
   if (run.exitCode != 0)
   {
      // The marker is eight characters long, so the number starts at its position plus 8. The
      // conversion takes the minus sign and stops at the first character that is no digit.
      const size_t at = run.err.find("failed: ");
      // Without the marker the outcome still has to be a failure; 1 can be mistaken neither for
      // success nor for one of the negative codes.
      outcome.code = at == std::string::npos ? 1 : std::stoi(run.err.substr(at + 8));
      // The port count stays at -1, as a host that failed to start has reported no module.
      return outcome;
   }
   const auto doc = nlohmann::json::parse(run.out);
   for (const auto& device : doc["devices"])
      if (device["model"] == kModule)
         outcome.ports = static_cast<int>(device["ports"].size());
   return outcome;
}

// Files and folders named on the command line that are not there or cannot
// be read (exit 3), and files the database never lists.
TEST(ZqDescCheck, NamedFilesTheDatabaseNeverReadsAreSaid)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // Ends with a backslash, so file names can be appended directly.
   const std::string folder = system.path("rm\\PXIe System Modules\\");

   // Exit code 3 is for a path that cannot be read at all. It is kept apart from 1, which says
   // that a file was read and found at fault, and so the word "refused" must not appear.
   tRun run = runChecker("\"" + system.path("nothere.ini") + "\"");
   EXPECT_EQ(run.exitCode, 3u) << run.out;
   EXPECT_TRUE(hasText(run, system.path("nothere.ini") + ": error: no such file [file-missing]")) << run.out;
   EXPECT_FALSE(hasText(run, "refused")) << run.out;

   // A folder without --folder or --recursive is not searched on its own; the message names the
   // two options that would do it.
   run = runChecker("\"" + system.path("rm") + "\"");
   EXPECT_EQ(run.exitCode, 3u) << run.out;
   EXPECT_TRUE(hasText(run, "error: a folder, not a file (--folder checks a folder, --recursive every *.ini file below it)"
                            " [file-unreadable]")) << run.out;

   // a given folder that does not exist is no failure of initialize
   run = runChecker("--folder \"" + system.path("nowhere") + "\"");
   EXPECT_EQ(run.exitCode, 3u) << run.out;
   EXPECT_FALSE(hasText(run, "initialize")) << run.out;

   // good text in the registered folder that its listing does not take:
   // warned, still valid
   for (const std::string& name : {folder + "x.txt", folder + "x.ini.bak"})
   {
      SCOPED_TRACE(name);
      // The text is good, so anything the checker says is about the name of the file and not about
      // its contents.
      zqtest::writeFile(name, kGoodModule);
      run = runChecker("\"" + name + "\"");
      // The same file once more with warnings counted as errors. Both runs have to come before the
      // deletion below.
      const tRun strict = runChecker("--quiet --warnings-as-errors \"" + name + "\"");
      // Removed before the results are looked at, so the file cannot turn up in the next pass or
      // in the later checks of this folder.
      DeleteFileA(name.c_str());
      EXPECT_EQ(run.exitCode, 0u) << run.out;
      EXPECT_TRUE(hasText(run, name + ": warning: the database lists its folder as \"*.ini\"")) << run.out;
      EXPECT_TRUE(hasText(run, "it never reads this file [file-not-listed]")) << run.out;
      // The one warning turns the exit code from 0 to 1 under this option, which shows that the
      // message is a real warning and not a note.
      EXPECT_EQ(strict.exitCode, 1u) << strict.out;
   }
   // The counterpart: a file with a proper name in its own folder gets neither of the two messages
   // about names.
   run = runChecker("\"" + moduleFile(system) + "\"");
   EXPECT_FALSE(hasText(run, "[file-not-listed]")) << run.out;
   EXPECT_FALSE(hasText(run, "[file-near-name]")) << run.out;

   // a good file in a source tree: the CI command passes it, and a note says
   // where the plug-in reads it from
   const std::string draft = system.path("draft.ini");
   zqtest::writeFile(draft, kGoodModule);
   // Even with warnings counted as errors the run passes, so the remark about the folder has to be
   // a note. Only then can a build check descriptions that are not installed yet.
   run = runChecker("--quiet --warnings-as-errors \"" + draft + "\"");
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, draft + ": note: not in the registered folder of its kind (module, \"" + folder +
                               "\"): the plug-in reads it once it is installed there [file-outside-folder]"))
      << run.out;
   EXPECT_FALSE(hasText(run, "[file-not-listed]")) << run.out;
   DeleteFileA(draft.c_str());

   // a folder named like a description in the registered folder: the
   // listing takes it and the database leaves it out, and the plug-in works
   CreateDirectoryA((folder + "sub.ini").c_str(), nullptr);
   // The folder named sub.ini must still exist during this run and the next call, because its
   // being in the listing is what is tested.
   run = runChecker("--folder --kind module");
   // The real host program has to start with the same folder in place; that is the ground for
   // letting the checker answer with a warning.
   const tOutcome withFolder = initializeWith();
   const tRun asFolder = runChecker("--folder \"" + moduleFile(system) + "\"");
   // All three results are taken by now, so the folder can go before they are compared.
   RemoveDirectoryA((folder + "sub.ini").c_str());
   EXPECT_EQ(withFolder.code, 0);
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, folder + "sub.ini: warning: a folder named like a description: the database's listing"
                               " takes it for a file, cannot open it"))
      << run.out;
   // --folder given a file
   EXPECT_EQ(asFolder.exitCode, 3u) << asFolder.out;
   EXPECT_TRUE(hasText(asFolder, "error: a file, not a folder (give it without --folder to check the file)"))
      << asFolder.out;

   // a path longer than the description reader opens
   std::string deep = system.path("d");
   CreateDirectoryA(deep.c_str(), nullptr);
   // Each step adds a backslash and 30 characters, so the loop ends between 200 and 230. That
   // stays below the 248 characters at which Windows stops making folders with plain paths.
   while (deep.size() < 200)
   {
      deep += "\\" + std::string(30, 'x');
      CreateDirectoryA(deep.c_str(), nullptr);
   }
   // The name is filled up so that the sum is the same whatever length the loop reached: the
   // folder, 1 backslash, 253 minus the folder's length, and 4 for ".ini" give 258. That is above
   // the reader's 255 and below the limit of Windows, so the file can exist while the reader
   // cannot open it.
   const std::string longName = deep + "\\" + std::string(253 - deep.size(), 'y') + ".ini";  // 258 characters
   zqtest::writeFile(longName, kGoodModule);
   run = runChecker("\"" + longName + "\"");
   // Taken away before the results are compared, because so deep a tree would stay in the sample
   // folder for the tests that follow.
   zqtest::removeTree(system.path("d"));
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "characters long, and the description reader opens paths of at most 255")) << run.out;
}

// The forms a build uses: compiler-style lines with the key's line (or its
// section's), --quiet, --version, --warnings-as-errors.
TEST(ZqDescCheck, OutputFormsForABuild)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string file = moduleFile(system);

   system.setDescription(kModule, goodWith("Integrated=No", "Integrated=yes"));
   tRun run = runChecker("\"" + file + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   // The error and its note are matched as one text, so the note must follow directly. Both carry
   // the same file, line and rule.
   EXPECT_TRUE(hasText(run, file + ":6: error: [ModuleParams] Integrated=\"yes\"; expected exactly \"No\" or \"Yes\""
                               " (or no key: No) [value-invalid]\r\n" +
                               file + ":6: note: write \"Yes\": \"Yes\" and \"No\" are case-sensitive [value-invalid]\r\n"))
      << run.out;

   // a missing key points at its section's header
   system.setDescription(kModule, goodWith("ModuleStyle=Remote", "moduleStyle=Remote"));
   run = runChecker("--quiet \"" + file + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_EQ(run.out, file + ":4: error: [ModuleParams] ModuleStyle is missing [key-missing]\r\n" + file +
                         ":4: note: the section has \"moduleStyle\": section and key names are case-sensitive"
                         " [key-missing]\r\n"
                         "zqdesccheck: 1 files checked, 0 valid; 1 errors, 0 warnings\r\n");

   // the JSON document: the file's verdict and its finding with every field
   const tRun json = zqtest::runProgram("zqdesccheck.exe --json \"" + file + "\"", false);
   const nlohmann::json doc = nlohmann::json::parse(json.out);
   // Fatal, as the lines below read the first entry of this list.
   ASSERT_EQ(doc["files"].size(), 1u);
   EXPECT_EQ(doc["files"][0]["verdict"], "refused");
   EXPECT_EQ(doc["files"][0]["kind"], "module");
   // The text form prints an error and a note for this fault. In the document it is one finding,
   // and the note is its "hint".
   ASSERT_EQ(doc["files"][0]["findings"].size(), 1u);
   const nlohmann::json& finding = doc["files"][0]["findings"][0];
   EXPECT_EQ(finding["rule"], "key-missing");
   EXPECT_EQ(finding["line"], 4);
   EXPECT_EQ(finding["section"], "ModuleParams");
   EXPECT_EQ(finding["key"], "ModuleStyle");
   // The hint is the bare text: the word "note:" and the rule at the end belong to the text form.
   EXPECT_EQ(finding["hint"], "the section has \"moduleStyle\": section and key names are case-sensitive");

   // a refused map's finding holds the map as written; the embedded
   // controller of the sample's folder is a valid file of type 256
   system.setDescription(kModule, goodWith("TraversalMap=d1f0", "TraversalMap=d1f0,,"));
   // The map ends in two commas, which leaves an empty token. The database takes the file and the
   // walk would fail on it, hence "faulty" where the missing key above gave "refused".
   const nlohmann::json mapDoc =
      nlohmann::json::parse(zqtest::runProgram("zqdesccheck.exe --json \"" + file + "\"", false).out);
   EXPECT_EQ(mapDoc["files"][0]["verdict"], "faulty");
   EXPECT_EQ(mapDoc["files"][0]["findings"][0]["rule"], "map-token");
   // The value is the whole map as written and not the empty token alone, which could not be found
   // again in the file.
   EXPECT_EQ(mapDoc["files"][0]["findings"][0]["value"], "d1f0,,");
   EXPECT_EQ(mapDoc["files"][0]["findings"][0]["line"], 16);
   // The good text has to be back before the folder is checked, or the folder's document would
   // show the fault made above.
   system.setDescription(kModule, kGoodModule);
   const nlohmann::json folderDoc =
      nlohmann::json::parse(zqtest::runProgram("zqdesccheck.exe --json --folder --kind module", false).out);
   ASSERT_EQ(folderDoc["files"].size(), 3u) << folderDoc.dump(1);
   // Searched by path, since the place of the file in the listing is no matter here. The flag
   // stays false when the file is not listed at all.
   bool embedded = false;
   for (const auto& each : folderDoc["files"])
      if (each["path"].get<std::string>().find("ZQ PXIe-8840.ini") != std::string::npos)
         embedded = each["verdict"] == "valid" && each["type"] == 256 && each["model"] == "ZQ PXIe-8840";
   EXPECT_TRUE(embedded) << folderDoc.dump(1);

   // a warning counts only when asked
   system.setDescription(kModule, goodWith("PossibleLinkTypes=KVX-x4", "PossibleLinkTypes=KVX-x8"));
   run = runChecker("\"" + file + "\"");
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   // The same file and the same warning as in the run before; the option alone decides between 0
   // and 1.
   run = runChecker("--warnings-as-errors \"" + file + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "1 warnings (warnings count as errors)")) << run.out;
   const tRun valid = zqtest::runProgram("zqdesccheck.exe --json \"" + file + "\"", false);
   // The widths are worked out from the labels and not read from PossibleLinkTypes: the file names
   // x8, and the list still holds 4 alone.
   EXPECT_EQ(nlohmann::json::parse(valid.out)["files"][0]["widths"], nlohmann::json::array({4}));

   const tRun version = runChecker("--version");
   const tRun host = zqtest::runProgram("kvxmanager.exe --version", true);
   EXPECT_EQ(version.exitCode, 0u);
   // "kvxmanager " has 11 characters, so the version starts there and runs up to the CR; the
   // length is the position of the CR less those 11.
   const std::string release = host.out.substr(std::string("kvxmanager ").size(), host.out.find('\r') - 11);
   EXPECT_EQ(version.out.find("zqdesccheck " + release + "\r\n"), 0u) << version.out << host.out;
   // The two output forms exclude each other, which is also why runChecker does not repeat a quiet
   // run with --json.
   EXPECT_EQ(runChecker("--json --quiet x.ini").exitCode, 2u);
}

// A byte outside UTF-8 (a file saved in an 8-bit code page, an overlong
// form, a surrogate) is shown escaped in the text and kept in the JSON
// document as {"text":...,"utf8":false}, one code point per byte.
TEST(ZqDescCheck, TextsThatAreNotUtf8KeepEveryByteInTextAndJson)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string file = moduleFile(system);
   // The bytes are followed through both forms. 0xE9 is shown as "\xe9" in the text; in the
   // document it becomes the code point U+00E9, which UTF-8 writes as C3 A9.
   struct tCase
   {
      const char* line;
      const char* replacement;
      // Says where to look: "vendor" is a field of the file, since the vendor is accepted as it
      // is, while "value" is found in the finding about the bad ModuleStyle.
      const char* key;      // where the bytes show in the document
      const char* shown;    // as the text output shows them
      const char* points;   // the "text" of the flagged form
   };
   const tCase cases[] = {
      {"Vendor=Zequora", "Vendor=Z\xe9quora", "vendor", "Z\\xe9quora", "Z\xc3\xa9quora"},
      {"ModuleStyle=Remote", "ModuleStyle=R\xc0\xafmote", "value", "R\\xc0\\xafmote", "R\xc3\x80\xc2\xafmote"},
      {"ModuleStyle=Remote", "ModuleStyle=R\xed\xa0\x80mote", "value", "R\\xed\\xa0\\x80mote",
       "R\xc3\xad\xc2\xa0\xc2\x80mote"},
   };
   for (const tCase& c : cases)
   {
      SCOPED_TRACE(c.replacement);
      system.setDescription(kModule, goodWith(c.line, c.replacement));
      // Started directly and not through runChecker, whose shape check accepts a text or null for
      // a vendor or value. The flagged form is an object and would fail there.
      const tRun text = zqtest::runProgram("zqdesccheck.exe \"" + file + "\"", true);
      const tRun json = zqtest::runProgram("zqdesccheck.exe --json \"" + file + "\"", false);
      EXPECT_EQ(json.exitCode, text.exitCode) << json.out << json.err;
      const nlohmann::json doc = nlohmann::json::parse(json.out, nullptr, false);
      ASSERT_FALSE(doc.is_discarded()) << json.out << json.err;
      // The whole object is compared, so both members must match and a third one would fail.
      const nlohmann::json flagged = {{"text", c.points}, {"utf8", false}};
      bool found = false;
      if (std::string(c.key) == "vendor")
         found = doc["files"][0]["vendor"] == flagged;
      // Findings are searched for every case. For the vendor case the flag is already decided, and
      // the condition keeps it.
      for (const auto& f : doc["files"][0]["findings"])
         found = found || f["value"] == flagged;
      EXPECT_TRUE(found) << doc.dump(1);
      // The escaped form is asked for where a finding quotes the value. For the vendor case the
      // document alone is tested.
      if (std::string(c.key) == "value") {
         EXPECT_TRUE(hasText(text, c.shown)) << text.out;
      }
      // None of the raw bytes may get through to either output. The document's own sequences, such
      // as C3 A9 or C3 AD, hold none of these three, so the test does not mistake them for the bad
      // bytes.
      for (const char b : text.out + json.out)
         EXPECT_FALSE(b == '\xe9' || b == '\xc0' || b == '\xed') << text.out << json.out;
   }
}

// A null pointer deletes the value. For a text the size counts the ending zero, so the empty text
// has size 1. The key is opened and not created, so the sample has to have registered it before.
void setPath(DWORD type, const void* data, DWORD size)
{
   HKEY key = nullptr;
   // The 32-bit view is named outright, as this is the view that the messages of the checker speak
   // of. A failed assertion leaves this helper and not the test that called it.
   ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", 0,
                           KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
             ERROR_SUCCESS);
   if (data == nullptr)
      RegDeleteValueA(key, "Path");
   else
      RegSetValueExA(key, "Path", 0, type, static_cast<const BYTE*>(data), size);
   RegCloseKey(key);
}

TEST(ZqDescCheck, RegistryProblemsNameKeyValueTypeAndWhatIsNeeded)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string where = "HKLM\\SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion (32-bit view), value \"Path\": error: ";
   const std::string needed = "it must be a text (REG_SZ or REG_EXPAND_SZ) naming the resource manager's folder, ending"
                              " with a backslash";
   // Kept in a variable because the table stores a pointer to the data.
   const DWORD number = 7;
   // The rows are raw registry contents: type, bytes and size. The same empty text stands in two
   // rows, since two different lines of the report speak of it.
   struct
   {
      const char* name;
      DWORD type;
      const void* data;
      DWORD size;
      std::string problem;
   } cases[] = {
      {"empty", REG_SZ, "", 1, where + "is registered as an empty text; " + needed},
      {"empty, as the plug-in reads it", REG_SZ, "", 1, "  ResourceManager    not usable: the value is empty"},
      {"number", REG_DWORD, &number, sizeof number, where + "is REG_DWORD, not a text; " + needed},
      {"missing", REG_SZ, nullptr, 0, where + "is missing (-52006: not found (registry value or key missing)); " + needed},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Each row overwrites or deletes the same value, so no reset is needed between them; the
      // sample is registered again after the loop.
      setPath(c.type, c.data, c.size);
      const tRun run = runChecker("--folder");
      EXPECT_EQ(run.exitCode, 1u) << run.out;
      EXPECT_TRUE(hasText(run, c.problem)) << run.out;
      // One bad value does not stop the report: the chassis folder comes from another key and is
      // still shown.
      EXPECT_TRUE(hasText(run, "  ChassisDescription \"" + system.path("chassis\\") + "\"")) << run.out;
   }
   system.use("one-chassis");  // registers the folder again for the programs after this one

   // the chassis description folder unregistered: said, and no failure, as the
   // plug-in never reads it
   HKEY key = nullptr;
   ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\PXISA\\CurrentVersion", 0,
                           KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
             ERROR_SUCCESS);
   RegDeleteValueA(key, "ChassisDescriptionFilePath");
   RegCloseKey(key);
   // Run while the value is gone. The sample is registered again directly after it, before the
   // results are compared.
   tRun unregistered = runChecker("--folder");
   system.use("one-chassis");
   // The missing value is a warning here and the run passes, unlike the missing "Path" above,
   // without which initialize cannot find its descriptions.
   EXPECT_EQ(unregistered.exitCode, 0u) << unregistered.out;
   EXPECT_TRUE(hasText(unregistered, "HKLM\\SOFTWARE\\PXISA\\CurrentVersion (32-bit view), value"
                                     " \"ChassisDescriptionFilePath\": warning: is missing"))
      << unregistered.out;
   EXPECT_TRUE(hasText(unregistered, "Chassis descriptions\r\n  not checked: the chassis description folder is not"
                                     " usable (above)"))
      << unregistered.out;
   EXPECT_TRUE(hasText(unregistered, "1 files: 1 used, 0 faulty, 0 left out")) << unregistered.out;  // PXIe chassis

   // a folder without its link module folder: the listing fails, as initialize does
   zqtest::removeTree(system.path("rm\\PXIe System Modules"));
   // The folder was removed just before, while the registry still names it. This gives the failure
   // of the listing itself and not one of the registry messages above.
   const tRun run = runChecker("--folder");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "Listing failed: -313327 kZqDtErrSearchFailed: the folder cannot be listed (does it exist?)"
                            " (initialize fails with -388801)"))
      << run.out;
}

// The bridge widths at which the checker says a file's labels work out.
std::set<unsigned> widthsOf(const tRun& run)
{
   // Stays empty when the report has no such line, as for a refused file, so a question about any
   // width is then answered with no.
   std::set<unsigned> widths;
   for (const std::string& line : zqtest::splitLines(run.out))
   {
      // The label with its padding is 21 characters long. Comparing all of them keeps out the
      // "Walk at" lines, which hold widths as well.
      if (line.compare(0, 21, "  Widths             ") != 0)
         continue;
      // The widths stand before the semicolon; the text behind it is about the live bridges.
      const size_t end = line.find(';');
      // The wording before the widths holds no other "x", so each one found starts a width. For
      // "at x4 and so on" the number is read up to the first character that is no digit.
      for (size_t x = line.find('x'); x < end; x = line.find('x', x + 1))
         widths.insert(static_cast<unsigned>(std::stoul(line.substr(x + 1))));
   }
   return widths;
}

// The checker says a file is valid exactly when the plug-in, with that file
// installed, initializes and reports the module with the ports the file
// describes; the sample's bridges run at the width the file names, so the file
// decides every case.
TEST(ZqDescCheck, VerdictAgreesWithInitialize)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // The third member is what the file describes and not what the host should get. Without the
   // DownstreamPorts line the file still describes two ports and the host gets none, so that file
   // must not pass.
   struct
   {
      const char* name;
      std::string text;
      int described;  // the downstream ports the file describes
   } cases[] = {
      {"valid", kGoodModule, 2},
      {"UTF-8 mark and CR LF", "\xEF\xBB\xBF" + crlf(kGoodModule), 2},
      // port sections that no DownstreamPorts item names: the host gets none of them
      {"no downstream ports", goodWith("DownstreamPorts=1,2", ""), 2},
      {"no downstream ports and no port sections",
       "[ModuleId]\nVendor=Zequora\nModel=ZQ PXIe-4410\n[ModuleParams]\nModuleStyle=Remote\nLabels=1,2,3\n"
       "LinkWidthPerLabel=4\n[UpstreamPort]\nTraversalMap=d0f0,-\n",
       0},
      {"optional keys absent", goodWith("Integrated=No", ""), 2},
      {"integrated yes", goodWith("Integrated=No", "Integrated=Yes"), 2},
      {"map not parsed", goodWith("TraversalMap=d1f0", "TraversalMap=port two"), 2},
      {"upstream map not parsed", goodWith("TraversalMap=d0f0,-", "TraversalMap=up"), 2},
      {"labels not used up", goodWith("Labels=1,2,3", "Labels=1,2,3,4,5,6,7"), 2},
      {"one label too many", goodWith("Labels=1,2,3", "Labels=1,2,3,4"), 2},
      {"width 8 for x4 links", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=8"), 2},
      {"width 1", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=1"), 2},
      {"few labels", goodWith("Labels=1,2,3", "Labels=1,2"), 2},
      {"width not a number", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=4x"), 2},
      {"width negative", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=-4"), 2},
      {"width 2", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=2"), 2},
      {"no width", goodWith("LinkWidthPerLabel=4", ""), 2},
      {"labels empty", goodWith("Labels=1,2,3", "Labels=\"\""), 2},
      {"labels removed", goodWith("Labels=1,2,3", ""), 2},
      {"UTF-16", utf16(kGoodModule), 2},
      {"section case", goodWith("[ModuleId]", "[Moduleid]"), 2},
      {"key case", goodWith("ModuleStyle=Remote", "moduleStyle=Remote"), 2},
      {"style case", goodWith("ModuleStyle=Remote", "ModuleStyle=remote"), 2},
      {"integrated case", goodWith("Integrated=No", "Integrated=no"), 2},
      {"vendor empty", goodWith("Vendor=Zequora", "Vendor="), 2},
      {"vendor quoted empty", goodWith("Vendor=Zequora", "Vendor=\"\""), 2},
      {"no link types", goodWith("PossibleLinkTypes=KVX-x4", ""), 2},
      {"no upstream map", goodWith("TraversalMap=d0f0,-", ""), 2},
      {"no port section", goodWith("TraversalMap=d1f0", ""), 2},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      system.setDescription(kModule, c.text);
      // The plug-in is asked first and the checker afterwards, both on the file just installed.
      // Neither changes it, so the two answers are about the same text.
      const tOutcome outcome = initializeWith();
      // Success alone is not enough: the module must also come with every port described. A file
      // without ports is used when it is reported with 0, which differs from the -1 of a module
      // not reported.
      const bool pluginUsesIt = outcome.code == 0 && outcome.ports == c.described;
      const tRun run = runChecker("\"" + moduleFile(system) + "\"");
      // the sample's bridges run at x4: a file valid at other widths only is
      // not used there; one without downstream ports walks nothing
      const bool atX4 = c.described == 0 || widthsOf(run).count(4) > 0;
      // Compared as equality, so the checker may be neither too strict nor too lenient. With
      // LinkWidthPerLabel=8 the file is valid but works at x8 alone: the left side becomes false
      // at the sample's x4, and the plug-in fails there too.
      EXPECT_EQ(run.exitCode == 0 && atX4, pluginUsesIt)
         << "initialize " << outcome.code << ", module ports " << outcome.ports << "\n" << run.out;
      if (run.exitCode != 0)
      {
         EXPECT_FALSE(pluginUsesIt) << run.out;
      }
   }
}

// The live system, on every sample and on one whose slot-1 module has no
// description.
TEST(ZqDescCheck, LiveSystemSaysWhyAModuleIsOrIsNotFound)
{
   plugintest::tPluginSystem system;
   struct
   {
      const char* sample;
      unsigned exitCode;
      // The order matters at the end of each list: the last entry is searched again in the run
      // without arguments, so it must be a line of the live report.
      std::vector<std::string> lines;
   } cases[] = {
      {"one-chassis", 0,
       {"Chassis 1 slot 1: \"Zequora\" / \"ZQ PXIe-4410\" at 03:00.0",
        "  description: " + system.path("rm\\PXIe System Modules\\ZQ PXIe-4410.ini"),
        "    upstream  \"d0f0,-\": bridge found, x4, link value none, takes \"1\"",
        "    port 1    \"d0f0\": bridge found, x4, port value 0x1, label \"2\" (covers \"2\")",
        "    port 2    \"d1f0\": bridge found, x4, port value 0x2, label \"3\" (covers \"3\")",
        "Devices the plug-in reports: 2", "  1 \"ZQ PCIe-4410\" at 02:00.0, type 10, link value none, upstream path not supported (-388804)"}},
      {"two-chassis", 0,
       {"Chassis with a device in slot 1: 2", "Chassis 1 slot 1: \"Zequora\" / \"ZQ PXIe-4410\" at 20:00.0",
        "Chassis 2 slot 1: \"Zequora\" / \"ZQ PXIe-4410\" at 10:00.0", "Devices the plug-in reports: 3",
        "  2 \"ZQ PCIe-4410\" at 0f:00.0, type 10"}},
      {"finder-items", 0,
       {"Finder items of kind 0xF000 (link devices with their ports): 1", "\"ZQ PCIe-4430\": kept",
        "\"PXI-KVX-3B\": kept",
        "\"PXI-KVX-4\": left out: items of this model are no link devices of their own",
        "    upstream  \"d0f0,-\": bridge found, x8, link value 0x2A, takes \"1\" \"2\"",
        "    port 1    \"d0f0\": bridge found, x8, port value 0x5, label \"3\" (covers \"3\" \"4\")",
        "Devices the plug-in reports: 3"}},
      {"empty", 0, {"Chassis with a device in slot 1: 0", "Devices the plug-in reports: 0"}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.sample);
      system.use(c.sample);
      // The details of each bridge are printed only with --verbose, and some of the expected lines
      // are such details.
      const tRun run = runChecker("--system --verbose");
      EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
      for (const std::string& line : c.lines)
         EXPECT_TRUE(hasText(run, line)) << line << "\n" << run.out;
      // without --verbose a sound chassis is one line
      const tRun brief = runChecker("--system");
      EXPECT_EQ(brief.exitCode, c.exitCode) << brief.out;
      EXPECT_FALSE(hasText(brief, "    upstream  ")) << brief.out;
      // Compares two answers and not a fixed one: the short form must name the device in slot 1
      // exactly when the long form does. For the sample without chassis both must be silent.
      EXPECT_EQ(hasText(brief, " slot 1: \"Zequora\" / "), hasText(run, " slot 1: \"Zequora\" / ")) << brief.out;
      // without arguments: the folder check, then the same live report
      const tRun both = runChecker("--verbose");
      // The folder check comes first in this run and must not change the result of a sound system.
      EXPECT_EQ(both.exitCode, c.exitCode) << both.out;
      EXPECT_TRUE(hasText(both, "Link module descriptions in")) << both.out;
      EXPECT_TRUE(hasText(both, c.lines.back())) << both.out;
   }

   // the slot-1 module without a description: not reported, and said why
   system.use("one-chassis");
   zqtest::removeTree(moduleFile(system));
   DeleteFileA(moduleFile(system).c_str());
   tRun run = runChecker("--system");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "Chassis 1 slot 1: \"Zequora\" / \"ZQ PXIe-4410\" at 03:00.0\r\n  no description matches:"))
      << run.out;
   // The count falls from 2 to 0: with the module in slot 1 not found, the host card "ZQ
   // PCIe-4410" is not reported either.
   EXPECT_TRUE(hasText(run, "Devices the plug-in reports: 0")) << run.out;

   // described in another letter case
   system.setDescription(kModule, goodWith("Vendor=Zequora", "Vendor=ZEQUORA"));
   // Just the letter case of the vendor differs, and that is enough to leave the device without a
   // description.
   run = runChecker("--system");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "note: the file names \"ZEQUORA\" / \"ZQ PXIe-4410\", the device is \"Zequora\" /"
                            " \"ZQ PXIe-4410\": vendor and model are compared byte for byte"))
      << run.out;

   // labels the bridges cannot use up: the walk says where it ends
   system.setDescription(kModule, goodWith("Labels=1,2,3", "Labels=1,2,3,4"));
   // Four labels and three links at x4: each link takes one, "4" is left over, and the walk ends
   // in a failure.
   run = runChecker("--system");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "    walk failed: -388801 kKvxManErrSoftwareFault")) << run.out;
   EXPECT_TRUE(hasText(run, "Initialization fails: -388801 kKvxManErrSoftwareFault")) << run.out;
   EXPECT_FALSE(hasText(run, "software fault")) << run.out;

   // the same labels on bridges at x8 work out before port 2: the host is not
   // told of it, and that is said
   nlohmann::json x8 = system.system();
   // The upstream bridge of the slot-1 module, five levels down in the simulated PCI tree. It is
   // taken by reference, so the changes below land in x8, which setSystem then installs.
   nlohmann::json& module = x8["pci"][0]["bridges"][0]["bridges"][0]["bridges"][0]["bridges"][0];
   // Upstream and both ports have to change together. At x8 a link takes two of the four labels:
   // upstream "1" "2", port 1 "3" "4", and none is left for port 2.
   module["width"] = 8;
   for (auto& port : module["bridges"])
      port["width"] = 8;
   system.setSystem(x8);
   run = runChecker("--system");
   // The host starts and gets the module, only without port 2, so this is a warning and the exit
   // code stays 0. The last line of the test shows that it counts when warnings are asked to.
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, moduleFile(system) + ":9: warning: the labels are used up by the link widths of the"
                                                 " bridges before port 2 (\"d1f0\"): the host is not told of it"
                                                 " [system-unlabelled-ports]"))
      << run.out;
   EXPECT_EQ(runChecker("--system --warnings-as-errors").exitCode, 1u);
}

// Every failure of the live system has its cause, with whose code it is.
TEST(ZqDescCheck, LiveFailuresNameTheirCause)
{
   plugintest::tPluginSystem system;
   // The same bridge that the test above reaches step by step, written as a JSON pointer so that a
   // change can use it in one expression.
   const std::string moduleUpstream = "/pci/0/bridges/0/bridges/0/bridges/0/bridges/0";
   struct
   {
      const char* name;
      const char* sample;
      // Gets a copy of the sample's system and puts one fault into it. The loop writes the result
      // back, so a change needs no access to the test system itself.
      std::function<void(nlohmann::json&)> change;
      std::vector<std::string> messages;
   } cases[] = {
      {"a port label the finder does not give", "finder-items",
       [](nlohmann::json& s) { s["finder"][0]["ports"][1]["label"] = nullptr; },
       {"\"ZQ PCIe-4430\": kept, but port 2 has no label (the finder gives no text)",
        "system: error: the finder's item", "(kind 0xF000): port 2 has no label (the finder gives no text):"
        " initialize fails with -388801 [system-finder-item]"}},
      {"a link value the finder cannot read", "finder-items",
       [](nlohmann::json& s) { s["finder"][1]["errors"] = {{"0x1F010", -55099}}; },
       {"\"PXI-KVX-3B\" (kind 0x1): its link value cannot be read: -55099: the finder's own code"}},
      {"a bridge width the driver cannot read", "one-chassis",
       [&](nlohmann::json& s) {
          // The fault is tied to this one bridge and this one attribute, so other reads still
          // succeed and the message has to name the exact place of the failure.
          s[nlohmann::json::json_pointer(moduleUpstream)]["errors"] = {{"0x20000b00", -313005}};
       },
       {"error: the walk fails at the upstream port's bridge (map \"d0f0,-\" from 03:00.0): -313005: the PCI bridge"
        " driver's GetAttributeU32 returned it (a code of the driver's own, which the plug-in names none for)"}},
      {"the query library missing", "one-chassis",
       [](nlohmann::json& s) { s["missing"] = nlohmann::json::array({"zqqpxi.dll"}); },
       {"system: error: the system slots cannot be read: -52005: the library \"zqqpxi.dll\" cannot be loaded:"}},
      // a failure in a step the report does not take itself: the one raised inside
      {"the host card's bridge the driver cannot give", "one-chassis",
       [](nlohmann::json& s) {
          // Appended to the list of faults, which keeps whatever the sample already has there.
          s["faults"].push_back({{"entry", "ZqPciBrd_GetBridgeParent"}, {"status", -313004}});
       },
       {"system: error: initialize fails with -388801 kKvxManErrSoftwareFault", ": -313004: the PCI bridge driver's"
        " GetBridgeParent returned it (a code of the driver's own, which the plug-in names none for) (raised as"}},
      {"the finder missing", "one-chassis",
       [](nlohmann::json& s) { s["missing"] = nlohmann::json::array({"zqkvxf.dll"}); },
       {"-52005: the library \"zqkvxf.dll\" cannot be loaded, or an entry point of it is missing"}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Starts from the unchanged sample each time, which takes the fault of the case before away.
      system.use(c.sample);
      nlohmann::json s = system.system();
      c.change(s);
      system.setSystem(s);
      const tRun run = runChecker("--system");
      EXPECT_EQ(run.exitCode, 1u) << run.out;
      for (const std::string& message : c.messages)
         EXPECT_TRUE(hasText(run, message)) << message << "\n" << run.out;
      // A code of a driver's own must be said to be one; "unknown code" would leave the reader
      // without a place to ask.
      EXPECT_FALSE(hasText(run, "unknown code")) << run.out;
      // nothing fails without its cause
      EXPECT_TRUE(hasText(run, "error: ")) << run.out;
   }
}

// Diagnosis from a capture: each fault made in a copy of one-chassis is
// captured as an integrator would capture the machine, and the checker, run on
// the replay, names the cause in what it says about the system and the slot-1
// device.
TEST(ZqDescCheck, ACaptureOfAFaultySystemIsDiagnosedOnItsReplay)
{
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   const std::string device = "Chassis 1 slot 1: \"Zequora\" / \"ZQ PXIe-4410\" at 03:00.0";
   // The first line looked for when the description does not name the device. It is followed by
   // the file most likely meant and what is wrong with it, which the texts after "meant for it?"
   // test.
   const std::string notFound = "system: error: no description matches \"Zequora\" / \"ZQ PXIe-4410\" in chassis 1"
                                " slot 1: the device is not reported [system-no-description]";
   const std::string meant = "  meant for it? ";
   struct
   {
      const char* name;
      // Changes the installed system in place, be it a description, a file or the simulated
      // hardware. It runs before the capture, so the fault reaches the checker through the
      // captured copy alone.
      std::function<void()> make;
      std::vector<std::string> messages;
   } cases[] = {
      {"key in another case",
       [&] { system.setDescription(kModule, goodWith("ModuleStyle=Remote", "moduleStyle=Remote")); },
       {notFound, meant, "error: [ModuleParams] ModuleStyle is missing [key-missing]",
        "note: the section has \"moduleStyle\""}},
      {"misnamed section", [&] { system.setDescription(kModule, goodWith("[ModuleId]", "[Moduleid]")); },
       {notFound, meant, "error: [ModuleId] Vendor is missing",
        "note: the file has a section [Moduleid]: section and key names are case-sensitive"}},
      {"labels too few", [&] { system.setDescription(kModule, goodWith("Labels=1,2,3", "Labels=1,2")); },
       {device, "error: 2 downstream ports but 2 labels: initialize fails with -388802 [labels-count]"}},
      {"labels too many", [&] { system.setDescription(kModule, goodWith("Labels=1,2,3", "Labels=1,2,3,4")); },
       {device, "error: the description against the hardware: every link trained at x4 and the labels \"1\" \"2\""
                " \"3\" \"4\" at 4 lanes each work out with links at x8 or x16 only (the bridges report upstream x4,"
                " port 1 x4, port 2 x4)"}},
      {"map that leads nowhere", [&] { system.setDescription(kModule, goodWith("TraversalMap=d1f0", "TraversalMap=d5f0")); },
       {device, "    port 2    \"d5f0\": no bridge at the path",
        "port 2's traversal map \"d5f0\" leads to no bridge (the bridges report upstream x4, port 1 x4, port 2 no"
        " bridge)"}},
      {"map with an empty token",
       [&] { system.setDescription(kModule, goodWith("TraversalMap=d0f0", "TraversalMap=,d0f0")); },
       {device, "error: the walk fails: the port 1's traversal map \",d0f0\" has the token \"\", which is neither"
                " d<device>f<function> nor \"-\" (-313325"}},
      {"width per label not allowed",
       [&] { system.setDescription(kModule, goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=2")); },
       {notFound, meant, "error: [ModuleParams] LinkWidthPerLabel=\"2\"; expected 1, 4, 8 or 16 [value-invalid]"}},
      {"vendor in another case", [&] { system.setDescription(kModule, goodWith("Vendor=Zequora", "Vendor=ZEQUORA")); },
       {notFound, meant,
        "note: the file names \"ZEQUORA\" / \"ZQ PXIe-4410\", the device is \"Zequora\" / \"ZQ PXIe-4410\": vendor"
        " and model are compared byte for byte"}},
      {"blank in the port list",
       [&] { system.setDescription(kModule, goodWith("DownstreamPorts=1,2", "DownstreamPorts=1, 2")); },
       {notFound, meant, "error: [ModuleParams] DownstreamPorts item \" 2\" names the section [DownstreamPort 2]"}},
      {"saved as UTF-16", [&] { system.setDescription(kModule, utf16(kGoodModule)); },
       {notFound, meant, "error: the file is UTF-16 text (byte-order mark FF FE)"}},
      {"no description", [&] { DeleteFileA(moduleFile(system).c_str()); }, {notFound}},
      {"bridge at another width",
       [&] {
          nlohmann::json s = system.system();
          // Index 1 of the last list is the bridge of port 2. Upstream and port 1 stay at x4, so a
          // single link differs from what the description needs.
          s["pci"][0]["bridges"][0]["bridges"][0]["bridges"][0]["bridges"][0]["bridges"][1]["width"] = 8;
          system.setSystem(s);
       },
       {device, "the link of port 2 (map \"d1f0\") trained at x8 where the description works at x4 (the bridges"
                " report upstream x4, port 1 x4, port 2 x8): the hardware is not as described; initialize fails with"
                " -388801 [system-walk]"}},
      {"query library missing",
       [&] {
          nlohmann::json s = system.system();
          s["missing"] = nlohmann::json::array({"zqqpxi.dll"});
          system.setSystem(s);
       },
       {"system: error: the system slots cannot be read: -52005: the library \"zqqpxi.dll\" cannot be loaded"}},
   };
   // Gives each capture a folder of its own, so no case can read files left by another.
   int n = 0;
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      // This also leads back from the replay folder of the case before to the live sample. The
      // good text is then installed, and only after that is the fault made.
      system.use("one-chassis");
      system.setDescription(kModule, kGoodModule);
      c.make();
      const std::string captured = scratch.path("capture-" + std::to_string(++n));
      const tRun capture = zqtest::runProgram("zqsyscapture.exe --out \"" + captured + "\" --no-machine-name", false);
      // An exit code of 1 is accepted as well, since the system captured is at fault by design.
      // Anything higher ends the test, as there may be nothing to replay.
      ASSERT_LE(capture.exitCode, 1u) << capture.out << capture.err;
      // From here on the checker sees the captured folder and not the system it was taken from.
      system.useFolder(captured);
      const tRun run = runChecker("--system");
      EXPECT_EQ(run.exitCode, 1u) << run.out;
      for (const std::string& message : c.messages)
         EXPECT_TRUE(hasText(run, message)) << message << "\n" << run.out;
      EXPECT_FALSE(hasText(run, "unknown code")) << run.out;
      EXPECT_FALSE(hasText(run, "software fault")) << run.out;
   }
}

// The registry value the plug-in reads the description folders from, written
// as a field machine has it: in a view, of a type (nullptr data: deleted).
void setPathIn(REGSAM view, DWORD type, const std::string* text)
{
   // The key is created where it is missing, because a case writes to the 64-bit view, where the
   // sample need not have made it. The view is passed in, and the same helper serves both.
   HKEY key = nullptr;
   ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", 0, nullptr, 0,
                             KEY_SET_VALUE | view, nullptr, &key, nullptr),
             ERROR_SUCCESS);
   // A null text deletes the value, whatever the type given with it. For a text the size written
   // counts the ending zero.
   if (text == nullptr)
      RegDeleteValueA(key, "Path");
   else
      RegSetValueExA(key, "Path", 0, type, reinterpret_cast<const BYTE*>(text->c_str()),
                     static_cast<DWORD>(text->size() + 1));
   RegCloseKey(key);
}

// Takes the CR off each line, so a whole line can be compared with a text of the JSON document. A
// report with fewer lines gives a shorter list and no filler, and the caller has to test the size
// first.
std::vector<std::string> firstLines(const tRun& run, size_t count)
{
   std::vector<std::string> lines = zqtest::splitLines(run.out);
   for (std::string& line : lines)
      if (!line.empty() && line.back() == '\r')
         line.pop_back();
   if (lines.size() > count)
      lines.resize(count);
   return lines;
}

// Field faults, one case per kind: each built for real (the Wine registry, the
// folders, the simulated platform), then checked live, or captured as an
// integrator would capture the machine and checked on the replay. The report
// starts with the cause: what the host sees, the cause, the fix; and the checker
// never says success where the host fails.
TEST(ZqDescCheck, TheCauseOfAFieldFaultComesFirst)
{
   plugintest::tPluginSystem system;
   zqtest::tScratch scratch;
   const std::string pathValue = "HKLM\\SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion (32-bit view), value \"Path\": "
                                 "initialize fails with -388801: ";
   // Reads the simulated system, lets the caller change the copy and writes it back; without the
   // last step the change would have no effect.
   auto editSystem = [&](const std::function<void(nlohmann::json&)>& change) {
      nlohmann::json s = system.system();
      change(s);
      system.setSystem(s);
   };
   // The return type is spelled out as a reference. Left to deduction the lambda would hand back a
   // copy, and an edit through it would be lost.
   auto moduleBridge = [](nlohmann::json& s) -> nlohmann::json& {
      return s["pci"][0]["bridges"][0]["bridges"][0]["bridges"][0]["bridges"][0];
   };
   const std::string moduleFolder = "rm\\PXIe System Modules\\";
   // A case with no headlines expects success: exit code 0 and no cause in front. Cases about the
   // registry are checked in place and not on a replay, since a replay folder is registered anew
   // with values of its own form.
   struct
   {
      const char* name;
      const char* sample;
      const char* arguments;  // the checker's
      bool replay;            // captured and checked on the replay (else checked here)
      // Runs when the sample and its descriptions are already in place, so it has to make just the
      // fault.
      std::function<void()> make;
      std::vector<std::string> headlines;  // the first lines, each as a part of its line
      std::string detail;                  // a line of the detail
      std::vector<std::string> notSaid;    // texts the report must not hold (no candidates that are not near)
   } cases[] = {
      // the platform's libraries
      {"a platform library that refuses to load, no arguments", "one-chassis", "", true,
       [&] { editSystem([](nlohmann::json& s) { s["missing"] = nlohmann::json::array({"zqqpxi.dll"}); }); },
       {"\"zqqpxi.dll\": initialize fails with -388801: it cannot be loaded: it refused to load (its start failed)"
        " (Windows error 1114); fix: install the platform's driver software"},
       "system: error: the platform library \"zqqpxi.dll\" cannot be loaded"},
      // the registry
      {"REG_EXPAND_SZ with an environment reference", "one-chassis", "--system", false,
       [&] {
          // the variable is set where the checker runs: the plug-in does not expand it all the same
          SetEnvironmentVariableA("ZQ_FIELD_FOLDER", system.path("").c_str());
          const std::string value = "%ZQ_FIELD_FOLDER%rm\\";
          setPathIn(KEY_WOW64_32KEY, REG_EXPAND_SZ, &value);
       },
       {pathValue + "is REG_EXPAND_SZ \"%ZQ_FIELD_FOLDER%rm\\\": the plug-in takes it as it stands, without"
                    " expanding its environment references, and looks in \"%ZQ_FIELD_FOLDER%rm\\PXIe System"
                    " Modules\\\", which does not exist; fix: write the folder itself as REG_SZ: \"" +
                    system.path("rm\\") + "\""},
       "note: the link module descriptions cannot be read: the registry value"},
      {"REG_EXPAND_SZ naming a variable that is not set", "one-chassis", "--system", false,
       [&] {
          const std::string value = "%ZQ_NO_SUCH_VARIABLE%\\rm\\";
          setPathIn(KEY_WOW64_32KEY, REG_EXPAND_SZ, &value);
       },
       {pathValue + "is REG_EXPAND_SZ \"%ZQ_NO_SUCH_VARIABLE%\\rm\\\": the plug-in takes it as it stands, without"
                    " expanding its environment references, and looks in \"%ZQ_NO_SUCH_VARIABLE%\\rm\\PXIe System"
                    " Modules\\\", which does not exist; fix: write the folder itself as REG_SZ, ending with a"
                    " backslash"},
       ""},
      {"a folder without its final backslash", "one-chassis", "--system", false,
       [&] {
          // Names are joined to the folder as plain text, so "...\rm" and "PXIe System Modules\"
          // give "...\rmPXIe System Modules\", the path that the message must show.
          const std::string value = system.path("rm");
          setPathIn(KEY_WOW64_32KEY, REG_SZ, &value);
       },
       {pathValue + "is REG_SZ \"" + system.path("rm") + "\", without its final backslash: file names are appended"
                    " to it as it stands, so the plug-in looks in \"" + system.path("rmPXIe System Modules\\") +
                    "\"; fix: add the final backslash: \"" + system.path("rm\\") + "\""},
       ""},
      {"the value in the 64-bit view only", "one-chassis", "--system", false,
       [&] {
          const std::string value = system.path("rm\\");
          // The value is taken out of the 32-bit view and put into the other one, so it exists on
          // the machine but not where the plug-in reads it.
          setPathIn(KEY_WOW64_32KEY, REG_SZ, nullptr);
          setPathIn(KEY_WOW64_64KEY, REG_SZ, &value);
       },
       {pathValue + "is missing from the 32-bit view, which the plug-in reads; only the 64-bit view holds it (\"" +
        system.path("rm\\") + "\"); fix: write it in the 32-bit view"},
       ""},
      {"a folder that does not exist", "one-chassis", "", false,
       [&] {
          const std::string value = system.path("no-such-folder\\");
          setPathIn(KEY_WOW64_32KEY, REG_SZ, &value);
       },
       {pathValue + "is REG_SZ \"" + system.path("no-such-folder\\") + "\", a folder that does not exist; fix:"},
       ""},
      // the description folders
      {"the link module folder deleted", "one-chassis", "--system", true,
       [&] { zqtest::removeTree(system.path("rm\\PXIe System Modules")); },
       {"PXIe System Modules\\\": initialize fails with -388801: the folder does not exist: -313327"},
       "error: the link module descriptions cannot be read: the folder does not exist"},
      // the system description and the drivers
      {"a query library call that fails", "one-chassis", "--system", true,
       [&] { system.addFault({{"entry", "zqqpxi_openPXISession"}, {"status", -380797}}); },
       {"the PXI system description (\"zqqpxi.dll\"): initialize fails with -388801: the query library fails opening"
        " a session (zqqpxi_openPXISession): -380797: the query library's own code (the plug-in names none for"
        " it)"},
       ""},
      {"a PCI bridge session that does not open", "one-chassis", "--system", true,
       [&] { system.addFault({{"entry", "ZqPciBrd_OpenSession"}, {"status", -313005}}); },
       {"chassis 1 slot 1 \"ZQ PXIe-4410\": initialize fails with -388801: the PCI bridge driver's session does not"
        " open, so no bridge can be read: -313005: the PCI bridge driver's OpenSession returned it"},
       ""},
      // the hardware against the description
      {"a link trained at x1", "one-chassis", "--system", true,
       [&] { editSystem([&](nlohmann::json& s) { moduleBridge(s)["bridges"][1]["width"] = 1; }); },
       {"chassis 1 slot 1 \"ZQ PXIe-4410\": initialize fails with -388801: the link of port 2 (map \"d1f0\") trained"
        " at x1 where the description works at x4 (the bridges report upstream x4, port 1 x4, port 2 x1): the"
        " hardware is not as described; fix: check the cable, its seating and the module"},
       ""},
      // places the plug-in does not look
      {"the module in slot 2", "one-chassis", "--system", true,
       [&] {
          editSystem([](nlohmann::json& s) {
             // Both devices move up by one slot, so that no two share a slot and slot 1 is left
             // empty.
             s["chassis"][0]["devices"][0]["slot"] = 2;
             s["chassis"][0]["devices"][1]["slot"] = 3;
          });
       },
       {"chassis 1 slot 2 \"ZQ PXIe-4410\": not found (the host is not told of it): the link module sits in slot 2;"
        " the plug-in reads slot 1 (the system slot) of each chassis only; fix: move it to slot 1 of chassis 1"},
       ""},
      {"finder items of another kind", "finder-items", "--system", true, [] {}, {},
       "  00:04.0 \"ZQ PCI-1000\" of kind 0x7: not read"},
      // near misses
      {"a dash missing from the model", "one-chassis", "--system", true,
       [&] {
          // A near miss of the right vendor. The file written next to it has the right model and
          // another vendor, and must not be offered as the nearest.
          system.setDescription(kModule, goodWith("Model=ZQ PXIe-4410", "Model=ZQ PXIe4410"));
          // another vendor's module of that name is no candidate
          zqtest::writeFile(system.path(moduleFolder + "Acme.ini"),
                            goodWith("Vendor=Zequora", "Vendor=Acme Instruments"));
       },
       {"chassis 1 slot 1 \"ZQ PXIe-4410\": not found (the host is not told of it): no description names"
        " \"Zequora\" / \"ZQ PXIe-4410\"; nearest: " + moduleFile(system) + ":3 Model=\"ZQ PXIe4410\" (a dash"
        " missing); fix: write Model=ZQ PXIe-4410 in [ModuleId]"},
       "", {"Acme.ini", "ZQ PXIe-8840.ini", "ZQ PXIe-4411.ini"}},
      {"a suffix on the model", "one-chassis", "--system", false,
       [&] { system.setDescription(kModule, goodWith("Model=ZQ PXIe-4410", "Model=ZQ PXIe-4410B")); },
       {"; nearest: " + moduleFile(system) + ":3 Model=\"ZQ PXIe-4410B\" (a suffix more)"},
       "", {"ZQ PXIe-8840.ini"}},
      {"a no-break space in the model", "one-chassis", "--system", false,
       [&] { system.setDescription(kModule, goodWith("Model=ZQ PXIe-4410", "Model=ZQ\xC2\xA0PXIe-4410")); },
       {"; nearest: " + moduleFile(system) + ":3 Model=\"ZQ\xC2\xA0PXIe-4410\" (blanks differ)"},
       ""},
      {"an editor's backup the listing takes", "one-chassis", "--system", false,
       [&] {
          system.setDescription(kModule, goodWith("Model=ZQ PXIe-4410", "Model=ZQ PXIe4410"));
          // The new name ends in "~" and is still taken by the listing "*.ini". The message must
          // therefore point into this file and may not say that the database never lists it.
          MoveFileA(moduleFile(system).c_str(), (moduleFile(system) + "~").c_str());
       },
       {"; nearest: " + moduleFile(system) + "~:3 Model=\"ZQ PXIe4410\" (a dash missing); fix: write"
        " Model=ZQ PXIe-4410 in [ModuleId]"},
       "", {"which the database never lists"}},
      {"a section misspelt", "one-chassis", "--system", false,
       [&] { system.setDescription(kModule, goodWith("[ModuleId]", "[ModulId]")); },
       {"; nearest: " + moduleFile(system) + ":1 [ModulId] (the section [ModuleId] misspelt); fix: name the section"
        " [ModuleId]"},
       ""},
      {"a key misspelt", "one-chassis", "--system", true,
       [&] { system.setDescription(kModule, goodWith("Labels=1,2,3", "Lables=1,2,3")); },
       {"nearest: " + moduleFile(system) + ":9 Lables=1,2,3 (the key Labels misspelt); fix: write Labels for Lables"
        " in [ModuleParams]"},
       ""},
      {"the file in a subfolder", "one-chassis", "--system", false,
       [&] {
          // The file keeps its contents and its name; only the folder is wrong, and the listing
          // does not go down into it.
          CreateDirectoryA(system.path(moduleFolder + "new").c_str(), nullptr);
          MoveFileA(moduleFile(system).c_str(), system.path(moduleFolder + "new\\" + kModule + ".ini").c_str());
       },
       {"nearest: " + system.path(moduleFolder + "new\\") + "ZQ PXIe-4410.ini:3 Model=\"ZQ PXIe-4410\" (in " +
        system.path(moduleFolder + "new\\") + ", which the database does not read for link modules); fix: move it"
        " to " + moduleFile(system)},
       ""},
      {"the file in another kind's folder", "one-chassis", "--system", true,
       [&] {
          MoveFileA(moduleFile(system).c_str(), system.path("rm\\PXIe Chassis\\" + std::string(kModule) + ".ini").c_str());
       },
       {"nearest: " + system.path("rm\\PXIe Chassis\\") + "ZQ PXIe-4410.ini:3 Model=\"ZQ PXIe-4410\" (in " +
        system.path("rm\\PXIe Chassis\\") + ", which the database does not read for link modules)"},
       ""},
      {"an older copy that shadows the file meant", "one-chassis", "--system", true,
       [&] {
          // "ZQ PXIe-4410 (old).ini" is listed before "ZQ PXIe-4410.ini", a blank sorting before a
          // dot. Its fourth label makes initialize fail although the other file is good.
          zqtest::writeFile(system.path(moduleFolder + kModule + " (old).ini"),
                            goodWith("Labels=1,2,3", "Labels=1,2,3,4"));
       },
       {"; the description used is " + system.path(moduleFolder + kModule + " (old).ini") + ", listed before " +
        moduleFile(system) + ", which names the same module and is left out"},
       "note: remove or rename the copy that is not meant to be used"},
      {"a copy the class refuses shadows nothing", "one-chassis", "--system --verbose", false,
       [&] {
          // Listed first like the old copy above, but refused for its style, so it takes the place
          // of no other file and the report must not say that it does.
          zqtest::writeFile(system.path(moduleFolder + kModule + " (broken).ini"),
                            goodWith("ModuleStyle=Remote", "ModuleStyle=Bogus"));
       },
       {}, "", {"also names it", "also describes", "listed before"}},
      // the report's order
      {"two chassis, both failing", "two-chassis", "--system", true,
       [&] { system.setDescription(kModule, goodWith("Labels=1,2,3", "Labels=1,2,3,4")); },
       {"chassis 1 slot 1 \"ZQ PXIe-4410\": initialize fails with -388801: every link trained at x4 and the labels",
        "chassis 2 slot 1 \"ZQ PXIe-4410\": initialize fails with -388801: every link trained at x4 and the labels",
        "(-388801 kKvxManErrSoftwareFault is the code the host is given for any failure inside discovery"},
       ""},
   };
   int n = 0;
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      // One case writes the 64-bit view. It is cleared by hand before each case so that the value
      // cannot last into the cases after it.
      setPathIn(KEY_WOW64_64KEY, REG_SZ, nullptr);
      system.use(c.sample);
      // Puts the good text in place as the common start. For two samples it is not their own,
      // which is why use is called once more below.
      system.setDescription(kModule, kGoodModule);
      if (std::string(c.sample) == "two-chassis" || std::string(c.sample) == "finder-items")
         system.use(c.sample);  // its own descriptions
      // The fault goes in last, after every step that writes descriptions or registry values, as
      // those would undo it.
      c.make();
      if (c.replay)
      {
         const std::string captured = scratch.path("capture-" + std::to_string(++n));
         const tRun capture = zqtest::runProgram("zqsyscapture.exe --out \"" + captured + "\" --no-machine-name", false);
         ASSERT_LE(capture.exitCode, 1u) << capture.out << capture.err;
         system.useFolder(captured);
      }
      // The real host program runs on the same state as the checker, live or replayed. Its exit
      // code is the measure for the rule below.
      const tRun host = zqtest::runProgram("kvxmanager.exe --json", false);
      const tRun run = runChecker(c.arguments);
      // where the host fails or misses a module, so does the check
      EXPECT_EQ(run.exitCode, c.headlines.empty() ? 0u : 1u) << run.out;
      // The rule goes one way: where the host fails the checker has to fail too. The checker may
      // also report faults, such as a module not found, with which the host starts all the same.
      if (host.exitCode != 0) {
         EXPECT_EQ(run.exitCode, 1u) << host.err << run.out;
      }
      const std::vector<std::string> lines = firstLines(run, c.headlines.size());
      // Fatal, because the loop reads as many lines as there are headlines and the report may have
      // been shorter.
      ASSERT_EQ(lines.size(), c.headlines.size()) << run.out;
      for (size_t k = 0; k < c.headlines.size(); ++k)
         EXPECT_NE(lines[k].find(c.headlines[k]), std::string::npos) << c.headlines[k] << "\n" << run.out;
      if (!c.detail.empty()) {
         EXPECT_TRUE(hasText(run, c.detail)) << c.detail << "\n" << run.out;
      }
      for (const std::string& text : c.notSaid)
         EXPECT_FALSE(hasText(run, text)) << text << "\n" << run.out;
      // the document holds the same causes
      const nlohmann::json doc =
         nlohmann::json::parse(zqtest::runProgram("zqdesccheck.exe --json " + std::string(c.arguments), false).out,
                               nullptr, false);
      ASSERT_TRUE(doc.is_object());
      // A case without headlines has no cause to compare. A first line that merely explains the
      // code -388801 would not be one either and is passed over.
      if (!c.headlines.empty() && c.headlines[0].find("-388801 kKvxManErrSoftwareFault is") == std::string::npos)
      {
         ASSERT_FALSE(doc["causes"].empty()) << doc.dump(1);
         // The full line is compared, not a part of it, so text and document cannot drift apart in
         // their wording.
         EXPECT_EQ(doc["causes"][0]["line"].get<std::string>(), lines[0]);
      }
      // the meaning of -388801 once
      const size_t said = run.out.find("the code the host is given");
      // The second search starts one character after the first hit. With two chassis failing by
      // the same code the explanation may still appear once only.
      EXPECT_TRUE(said == std::string::npos || run.out.find("the code the host is given", said + 1) == std::string::npos)
         << run.out;
      EXPECT_FALSE(hasText(run, "unknown code")) << run.out;
      EXPECT_FALSE(hasText(run, "(map \"\")")) << run.out;
   }
   // The 64-bit value and the environment variable outlive this test, the first in the registry
   // and the second in the test process and the programs it starts. Both are removed, and the
   // sample is registered again.
   setPathIn(KEY_WOW64_64KEY, REG_SZ, nullptr);
   SetEnvironmentVariableA("ZQ_FIELD_FOLDER", nullptr);
   system.use("one-chassis");
}

// Link module variants as hurried hands make them, for the property test:
// keys missing, empty, in another case or section; odd maps, labels and
// widths; encodings and line ends; repeated keys and sections. A map is
// changed into one that leads to the same bridge, one that does not parse, or
// one that parses and leads nowhere (which only the live bridges can tell);
// vendor and model keep their values.
std::vector<std::string> moduleVariants(unsigned count)
{
   // A fixed seed gives the same variants on every run, so a failure can be repeated. The numbers
   // are used with % and not through a standard distribution, whose results may differ between
   // libraries. Changing a pool or the order of the draws changes the variants that follow.
   std::mt19937 random(20270103);
   // Draws one number from the same generator as everything else here, so each call moves the
   // sequence on.
   auto pick = [&](const std::vector<std::string>& pool) { return pool[random() % pool.size()]; };
   // values a key of the good module may be given instead
   const struct
   {
      const char* section;
      const char* key;
      std::vector<std::string> values;
   } pools[] = {
      {"UpstreamPort", "TraversalMap",
       {"d0f0,-", "d0f0,-,", "d5f2,-", "", ",d0f0,-", "d0f0,,-", ",", "x", "d0f0 ,-", "d0f0", "-"}},
      {"DownstreamPort1", "TraversalMap", {"d0f0", "d0f0,", "d0f0,d3f0,-", ",d0f0", "d0f0,,", "d0f0x", "\"\"", "d5f0"}},
      {"DownstreamPort2", "TraversalMap", {"d1f0", "d1f0,", "d1f0,,", ",", "d7f7", "d0f9"}},
      {"ModuleParams", "Labels",
       {"1", "1,2", "1,2,3", "1,2,3,4", "1,2,3,4,5", "1,2,3,4,5,6,7,8", "a, b, c", "1,,3", "", "\"\""}},
      {"ModuleParams", "LinkWidthPerLabel", {"1", "2", "4", "8", "16", "0", "x", "-4", " 4"}},
      {"ModuleParams", "DownstreamPorts", {"1", "2", "1,2", "2,1", "1, 2", "1,1", "", "1,2,3", "01,2"}},
      {"ModuleParams", "PossibleLinkTypes", {"KVX-x4", "KVX-x8", "KVX-x16,KVX-x1", "", "Copper"}},
   };
   std::vector<std::string> variants;
   for (unsigned v = 0; v < count; ++v)
   {
      std::vector<std::string> lines = zqtest::splitLines(kGoodModule);
      // the value of a key in a section, where the variant still has both
      auto setValue = [&](const std::string& section, const std::string& key, const std::string& value) {
         // Changes the first matching key in the section with exactly this name. If an earlier
         // change dropped the key or altered the letter case of either name, nothing matches and
         // the variant stays as it is.
         bool inSection = false;
         for (std::string& line : lines)
         {
            if (!line.empty() && line[0] == '[')
               inSection = line == "[" + section + "]";
            else if (inSection && line.compare(0, key.size() + 1, key + "=") == 0)
            {
               line = key + "=" + value;
               // Stops at the first hit, so a key that was repeated by another change keeps its
               // second line.
               return;
            }
         }
      };
      // Between one and three changes, so faults also come in combination and can hide or undo one
      // another.
      const unsigned changes = 1 + random() % 3;
      // The encoding is only noted here and applied once the lines are joined, since the other
      // changes need plain text to work on.
      bool utf16Text = false, crlfText = false, markText = false;
      for (unsigned c = 0; c < changes; ++c)
      {
         const size_t at = random() % lines.size();
         std::string& line = lines[at];
         const size_t equals = line.find('=');
         // as often a value from a pool as every other change together
         const unsigned kind = random() % 12;
         // Of the twelve draws, 4 and 6 to 10 lead to a pool value, which is six in twelve. The
         // numbers 0, 1, 2, 3 and 5 stand for one change each, and 11 falls through to the
         // encodings.
         switch (kind >= 6 && kind <= 10 ? 4 : kind)
         {
         case 0:  // a line dropped
            // A dropped line is emptied and not erased, so it remains as a blank line and the
            // others keep their numbers.
            if (line.compare(0, 7, "Vendor=") != 0 && line.compare(0, 6, "Model=") != 0)
               line.clear();
            break;
         case 1:  // a value emptied
            if (equals != std::string::npos)
               line = line.substr(0, equals + 1);
            break;
         case 2:  // a key or section name in another case
            // A key loses its capital, "Labels" becoming "labels"; in a section header the second
            // letter of the name is raised, "[ModuleId]" becoming "[MOduleId]". Blank lines are
            // too short for either and stay.
            if (equals != std::string::npos)
               line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
            else if (line.size() > 2)
               line[2] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[2])));
            break;
         case 3:  // a key moved to another section
            if (equals != std::string::npos)
            {
               lines.push_back("[Elsewhere]");
               lines.push_back(line);
               lines[at].clear();
            }
            break;
         case 4:  // a value from a key's pool
         {
            const auto& pool = pools[random() % (sizeof pools / sizeof pools[0])];
            // Goes by the section and key of the pool and not by the line drawn above, which plays
            // no part in this kind of change.
            setValue(pool.section, pool.key, pick(pool.values));
            break;
         }
         case 5:  // a key or a section again, with another value
            // A repeated key goes directly below the first, so it is in the same section, and its
            // value 9 is the one the reader keeps. A repeated header goes to the end and opens its
            // section again without keys.
            if (equals != std::string::npos && line.compare(0, 7, "Vendor=") != 0 && line.compare(0, 6, "Model=") != 0)
               lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, line.substr(0, equals + 1) + "9");
            else if (equals == std::string::npos)
               lines.push_back(line);
            break;
         default:  // encoding and line ends
            switch (random() % 3)
            {
            case 0: utf16Text = true; break;
            case 1: crlfText = true; break;
            default: markText = true; break;
            }
         }
      }
      std::string text;
      for (const std::string& line : lines)
         text += line + "\n";
      // The order of these three steps matters: line ends first, while a character is still one
      // byte, then the UTF-8 mark, and UTF-16 last, as it widens whatever it is given.
      if (crlfText)
         text = crlf(text);
      if (markText)
         text = "\xEF\xBB\xBF" + text;
      // When a variant drew both marks, the three bytes EF BB BF are widened like any others and
      // stand behind FF FE.
      if (utf16Text)
         text = utf16(text);
      variants.push_back(text);
   }
   return variants;
}

// Whether the plug-in, initialized in this process on the system file given,
// reports the link module with `ports` ports; the initialize code into `code`.
bool pluginReportsModule(const std::string& systemFile, const std::string& eventLog, size_t ports, int32_t& code)
{
   // Has to come before initialize, which reads the system the simulator points at. Working inside
   // the test process spares a program start for each of the 1280 calls that 320 variants at four
   // widths make.
   zqtest::pointSimulatorAt(systemFile.c_str(), eventLog.c_str());
   code = kvxPlugin_initialize();
   bool found = false;
   uint32_t count = 0;
   // The devices are asked for only after a successful start; otherwise the answer stays false.
   if (code == 0 && kvxPlugin_getDeviceCount(&count) == 0)
      for (uint32_t d = 0; d < count; ++d)
      {
         // Starts at -1, so an attribute call that sets nothing cannot match a port count, not
         // even 0.
         int32_t reported = -1;
         kvxPlugin_getDeviceAttributeI32(d, kKvxManAttrPortCount, &reported);
         found = found || (plugintest::textOf(d, kKvxManAttrModel) == kModule && reported == static_cast<int32_t>(ports));
      }
   // Called after a failed start too, so that the next call begins from the same state whatever
   // happened in this one.
   kvxPlugin_finalize();
   return found;
}

// What FILE mode says decides what the host gets: a file valid on its own is
// used, initialize succeeds and the module comes with every port the file
// describes, on bridges at every width FILE mode says its labels work out at
// (and not at the others), unless its maps lead nowhere, which FILE mode
// cannot know and says so on every file with maps; a file that is not valid
// never gives the host the module as described. On copies of one-chassis
// whose module bridges run at x1, x4, x8 and x16.
TEST(ZqDescCheck, WhatFileModeSaysHoldsOnTheSystemsForEveryVariant)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // The widths at which the checker works out the labels. The loop below writes one system file
   // for each, alike but for the module's upstream bridge and its ports.
   const unsigned kWidths[] = {1, 4, 8, 16};
   for (unsigned width : kWidths)
   {
      nlohmann::json at = system.system();
      nlohmann::json& module = at["pci"][0]["bridges"][0]["bridges"][0]["bridges"][0]["bridges"][0];
      module["width"] = width;
      for (auto& port : module["bridges"])
         port["width"] = width;
      zqtest::writeFile(system.path("system" + std::to_string(width) + ".json"), at.dump(1));
   }
   zqtest::tScratch scratch;
   // The limits at the end of the test are set for this number; with fewer variants a group may
   // become too small to pass them.
   const std::vector<std::string> variants = moduleVariants(320);

   // FILE mode over every variant, a batch a run
   std::vector<nlohmann::json> said(variants.size());
   // 320 files make four runs. The batch keeps the command line, which carries one quoted path for
   // each file, within what Windows accepts.
   const size_t batch = 80;
   for (size_t first = 0; first < variants.size(); first += batch)
   {
      std::string arguments;
      for (size_t v = first; v < variants.size() && v < first + batch; ++v)
      {
         const std::string file = scratch.path("v" + std::to_string(v) + ".ini");
         zqtest::writeFile(file, variants[v]);
         arguments += " \"" + file + "\"";
      }
      const tRun run = zqtest::runProgram("zqdesccheck.exe --json" + arguments, false);
      const nlohmann::json doc = nlohmann::json::parse(run.out);
      expectDocumentShape(doc, "variants");
      // The entry at place k belongs to variant first + k, so this relies on the document listing
      // the files in the order they were given.
      for (size_t k = 0; k < doc["files"].size(); ++k)
         said[first + k] = doc["files"][k];
   }

   unsigned valid = 0, refused = 0, nowhere = 0;
   for (size_t v = 0; v < variants.size(); ++v)
   {
      SCOPED_TRACE("variant " + std::to_string(v) + ":\n" + variants[v] + "\n" + said[v].dump(1));
      const std::string verdict = said[v]["verdict"];
      // The number of ports the file describes, taken from the checker's own reading. A document
      // entry without maps counts as 0.
      const size_t described = said[v].value("downstreamMaps", nlohmann::json::array()).size();
      bool noted = false;  // FILE mode says the maps are the live bridges' to judge
      for (const auto& f : said[v]["findings"])
         noted = noted || f["rule"] == "maps-not-walked";
      // Maps can be followed only on live bridges, so a file that has some must carry this note,
      // even one that is valid.
      if (described > 0) {
         EXPECT_TRUE(noted);
      }
      // Installed once for each variant; the four systems then differ in their bridges alone and
      // share this description.
      system.setDescription(kModule, variants[v]);
      bool usedAtAWidthItWorks = false, failedAtAWidthItWorks = false;
      for (unsigned width : kWidths)
      {
         int32_t code = 0;
         const bool used = pluginReportsModule(system.path("system" + std::to_string(width) + ".json"),
                                               system.path("events.log"), described, code);
         if (verdict != "valid")
         {
            // A refused file may never lead to the module as described. For other files that are
            // not valid the test needs described ports, because a module without any could be
            // reported with 0 ports and match by that.
            EXPECT_FALSE(used && verdict == "refused") << "x" << width << ": initialize " << code;
            EXPECT_FALSE(used && described > 0) << "x" << width << ": initialize " << code;
            continue;
         }
         // Without walks there are no labels to use up, so the module has to work at every width.
         // Otherwise the widths that the checker lists decide.
         bool works = !said[v].contains("walks");  // no ports: nothing is walked
         for (const auto& w : said[v].value("widths", nlohmann::json::array()))
            works = works || w == width;
         // where the labels do not work out the host never gets the module as described
         if (!works) {
            EXPECT_FALSE(code == 0 && used) << "x" << width << ": initialize " << code;
         }
         // Results are gathered over the widths at which the labels work out; the other widths
         // have had their own test above.
         usedAtAWidthItWorks = usedAtAWidthItWorks || (works && used);
         failedAtAWidthItWorks = failedAtAWidthItWorks || (works && !used);
      }
      // maps that lead nowhere fail at every width; maps that lead to the
      // bridges give the module wherever the labels work out
      if (verdict == "valid" && described > 0)
      {
         // Where a map leads does not depend on the link width. A variant that works at one
         // suitable width and fails at another would show a fault in the width list.
         EXPECT_FALSE(usedAtAWidthItWorks && failedAtAWidthItWorks);
         // Counts valid files whose maps lead to no bridge, the one kind of failure that a check
         // of the file alone cannot see.
         nowhere += failedAtAWidthItWorks ? 1 : 0;
      }
      valid += verdict == "valid" ? 1 : 0;
      refused += verdict == "refused" ? 1 : 0;
   }
   // the variants reach every side
   EXPECT_GT(valid, 30u);
   // Without these limits the test could pass although nearly all variants fell on one side, for
   // instance when a change to the pools makes every file bad.
   EXPECT_GT(refused, 30u);
   EXPECT_GT(nowhere, 5u);
   // The simulator setting belongs to the process and would otherwise still name the last of the
   // width files.
   zqtest::pointSimulatorAt(system.path("system.json").c_str(), system.path("events.log").c_str());
}

// A PXI remote controller: an internal bridge with an external bridge behind
// device 1 and a device behind device 2.
const char* const kGoodController =
   "[Controller]\nType=Bridge\nVendor=Zequora\nModel=ZQ PXI-8370\nRequireUserID=No\nIntegrated=No\n"
   "PossibleLinkTypes=KVX-x4\n"
   "[Bridge]\nFunctionList=0\n"
   "[Function0]\nType=InternalBridge\nManufCode=0x1A2B\nModelCode=0x8724\nDeviceList=1,2\n"
   "[Function0Device1]\nFunctionList=0\n"
   "[Function0Device1Function0]\nType=ExternalBridge\nManufCode=0x1A2B\nModelCode=0x8725\n"
   "[Function0Device2]\nFunctionList=0\n"
   "[Function0Device2Function0]\nType=Device\nManufCode=0x1A2B\nModelCode=0x4410\n"
   "SubsystemManufCode=0x1A2B\nSubsystemModelCode=0x0001\n";

// The smallest of the controller texts: an embedded controller has no tree of components, just the
// section [Embedded] with its slot path.
const char* const kGoodEmbedded =
   "[Controller]\nType=Embedded\nVendor=Zequora\nModel=ZQ PXI-8110\n[Embedded]\nPCISlotPath=MR00:F8\n";

// Section names are built from the lists. [Bridge] FunctionList=0 leads to [Function0], its
// DeviceList=0 to [Function0Device0], and the FunctionList=0 there to [Function0Device0Function0].
// InterfaceToHost picks the type: "PXIe" gives 64, "PXI1" gives 32 and needs a TopologyDepth, and
// any other text gives 128.
const char* const kGoodUpstream =
   "[UpstreamKVX]\nVendor=Zequora\nModel=ZQ PCIe-4410\nInterfaceToHost=PXIe\nIsController=No\n"
   "PossibleLinkTypes=KVX-x4\nDownstreamPortId=1\n"
   "[Bridge]\nFunctionList=0\n"
   "[Function0]\nType=InternalBridge\nManufCode=0x1A2B\nModelCode=0x8724\nDeviceList=0\n"
   "SubsystemManufCode=0x1A2B\nSubsystemModelCode=0x0003\n"
   "[Function0Device0]\nFunctionList=0\n"
   "[Function0Device0Function0]\nType=Device\nManufCode=0x1A2B\nModelCode=0x4410\n"
   "SubsystemManufCode=0x1A2B\nSubsystemModelCode=0x0002\n";

// Read from the PXIe chassis folder as type 16. It has the section name [Chassis] in common with
// kGoodChassis, so the folder or --kind has to say which of the two kinds is meant.
const char* const kGoodPxieChassis = "[Chassis]\nVendor=Zequora\nModel=ZQ PXIe-1084\nSupportsSysMon=1\n";

// With its star timing list this is filed as type 1024; a chassis without one is type 2048. Names
// of sections and keys are matched without regard to case in this kind, unlike in the others.
const char* const kGoodChassis =
   "[Chassis]\nVendor=Zequora\nModel=ZQ PXIe-1084\nStarSystemTimingSetList=1\nTriggerBusList=1\n"
   "[TriggerBus1]\nSlotList=1,2,3,4\n";

// The text with the first `from` replaced by `to`.
std::string edited(const std::string& text, const std::string& from, const std::string& to)
{
   // Unlike goodWith this replaces any part of the text and not a full line, so the line end stays
   // unless it is named. The first match counts, and calls can be nested to make several changes.
   std::string out = text;
   const size_t at = out.find(from);
   // A text that is not found would leave a good file in a case meant to fail, so it is reported
   // here.
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos)
      out.replace(at, from.size(), to);
   return out;
}

// Each kind's registered folder in the sample, created when missing.
std::string kindFolder(const plugintest::tPluginSystem& system, const std::string& kind)
{
   // Knows three kinds by name and takes any other one for a chassis. It must not be called for
   // link modules, whose folder is that of moduleFile.
   std::string folder;
   if (kind == "controller")
   {
      // The outer folder has to come first, since CreateDirectoryA makes one level at a time.
      CreateDirectoryA(system.path("rm\\Hardware Descriptions").c_str(), nullptr);
      folder = system.path("rm\\Hardware Descriptions\\Controllers");
   }
   else if (kind == "upstream")
      folder = system.path("rm\\UpstreamKVX");
   else if (kind == "pxie-chassis")
      folder = system.path("rm\\PXIe Chassis");
   else
      folder = system.path("chassis");
   // The call fails when the folder is already there, which does no harm here. The sample has no
   // controller folder, so tests that need it missing must not ask for it.
   CreateDirectoryA(folder.c_str(), nullptr);
   return folder + "\\";
}

// A good and bad files of every kind other than link modules, each installed
// into its registered folder (which chooses the kind) and checked as a file:
// the type it is used as, or the section and key that refuse it and, in a
// tree of components, the list entries that lead there.
TEST(ZqDescCheck, EveryKindOfDescriptionIsUsedOrRefusedWithItsCause)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // One level more than the class allows, so the tree is refused for its depth and for nothing
   // else. The expected message names the limit as 256, so a change to kMaxLevels has to be made
   // there as well.
   const std::string tooDeep = chainText(nZqKvxManagerPxiPlugin_15_0::cKvxComponentNode::kMaxLevels + 1,
                                                     "0");
   struct
   {
      const char* name;
      // Selects the folder the file is written to. No --kind is passed, so the folder is what
      // tells the checker how to read it.
      const char* kind;
      std::string text;
      unsigned exitCode;
      std::vector<std::string> messages;
      std::vector<std::string> absent;  // hints that would mislead
   } cases[] = {
      {"remote controller", "controller", kGoodController, 0,
       {"read as controller: the registered folder it lies in", "used as type 4 kPxi1RemoteControllerNoUserId",
        "  Model              \"ZQ PXI-8370\"", "  PossibleLinkTypes  \"KVX-x4\"",
        "  Components         1 in [Bridge] FunctionList",
        "    [Function0] InternalBridge 1A2B:8724",
        "      [Function0Device1Function0] ExternalBridge 1A2B:8725",
        "      [Function0Device2Function0] Device 1A2B:4410, subsystem 1A2B:0001", "verdict: valid"}},
      {"remote controller with user id", "controller", edited(kGoodController, "RequireUserID=No", "RequireUserID=Yes"),
       0, {"used as type 8 kPxi1RemoteControllerUserId"}},
      {"complex bridge", "controller",
       edited(edited(kGoodController, "Type=Bridge", "Type=ComplexBridge"), "[Bridge]", "[ComplexBridge]"), 0,
       {"Components         1 in [ComplexBridge] FunctionList"}},
      {"embedded controller", "controller", kGoodEmbedded, 0, {"used as type 2 kPxi1EmbeddedController"}},
      {"no user id", "controller", edited(kGoodController, "RequireUserID=No\n", ""), 1,
       {"  Vendor             \"Zequora\"", "  Model              \"ZQ PXI-8370\"",
        "    [Function0] InternalBridge 1A2B:8724",
        "error: [Controller] RequireUserID is missing: the database lists a PXI remote controller as type 4 only with"
        " RequireUserID=No and as type 8 only with RequireUserID=Yes",
        "verdict: left out by the database"}},
      {"user id key case", "controller", edited(kGoodController, "RequireUserID=No", "requireUserID=No"), 1,
       {"error: [Controller] RequireUserID is missing",
        "note: the section has \"requireUserID\": section and key names are case-sensitive"}},
      {"user id case", "controller", edited(kGoodController, "RequireUserID=No", "RequireUserID=yes"), 1,
       {"error: [Controller] RequireUserID=\"yes\"; expected exactly \"No\" or \"Yes\"",
        "\"Yes\" and \"No\" are case-sensitive"}},
      {"controller type", "controller", edited(kGoodController, "Type=Bridge", "Type=Remote"), 1,
       {"refused: -313320 kZqDtErrReadFailed",
        "error: [Controller] Type=\"Remote\"; expected exactly \"Bridge\" or \"ComplexBridge\""}},
      {"component type deep in the tree", "controller", edited(kGoodController, "Type=Device", "Type=Bridge"), 1,
       {"error: [Function0Device2Function0] Type=\"Bridge\"; expected exactly \"InternalBridge\", \"ExternalBridge\""
        " or \"Device\"",
        "where: [Bridge] FunctionList lists 0 > [Function0] DeviceList lists 2 > [Function0Device2] FunctionList lists"
        " 0"}},
      {"code above 16 bits, the first of two", "controller", edited(kGoodController, "ManufCode=0x1A2B\nModelCode=0x8725",
                                                                    "ManufCode=0x11A2B\nModelCode=0x8725"),
       1,
       {"error: [Function0Device1Function0] ManufCode=\"0x11A2B\"; expected a hexadecimal number up to FFFF",
        "where: [Bridge] FunctionList lists 0 > [Function0] DeviceList lists 1 > [Function0Device1] FunctionList lists"
        " 0"}},
      {"device without its function list", "controller",
       edited(kGoodController, "[Function0Device2]\nFunctionList=0\n", "[Function0Device2]\n"), 1,
       {"error: [Function0Device2] FunctionList is missing",
        "where: [Bridge] FunctionList lists 0 > [Function0] DeviceList lists 2\r\n"}},
      // the keys of one tree section are in every other: the one missing is
      // not said to belong elsewhere
      {"device section missing", "controller",
       edited(kGoodController, "[Function0Device2]\nFunctionList=0\n", ""), 1,
       {"error: [Function0Device2] FunctionList is missing", "note: the file has no section [Function0Device2]",
        "where: [Bridge] FunctionList lists 0 > [Function0] DeviceList lists 2\r\n"},
       {"it belongs in"}},
      {"device section in another case", "controller",
       edited(kGoodController, "[Function0Device2]", "[function0device2]"), 1,
       {"note: the file has a section [function0device2]: section and key names are case-sensitive"}},
      {"component without its type", "controller",
       edited(kGoodController, "[Function0Device2Function0]\nType=Device\n", "[Function0Device2Function0]\n"), 1,
       {"error: [Function0Device2Function0] Type is missing"},
       {"hint:"}},
      {"device of two digits without its function list", "controller",
       edited(kGoodController, "DeviceList=1,2", "DeviceList=1,29"), 1,
       {"error: [Function0Device29] FunctionList is missing",
        "where: [Bridge] FunctionList lists 0 > [Function0] DeviceList lists 29\r\n"}},
      {"negative function without its section", "controller",
       edited(kGoodController, "[Bridge]\nFunctionList=0", "[Bridge]\nFunctionList=0,-1"), 1,
       {"error: [Function-1] Type is missing", "where: [Bridge] FunctionList lists -1\r\n"}},
      {"device list not numbers", "controller", edited(kGoodController, "DeviceList=1,2", "DeviceList=1,two"), 1,
       {"refused: -313323 kZqDtErrBadValue",
        "error: [Function0] DeviceList=\"1,two\"; expected a comma list of decimal numbers",
        "where: [Bridge] FunctionList lists 0\r\n"}},
      {"tree too deep", "controller", tooDeep, 1,
       {"refused: -313320 kZqDtErrReadFailed", "error: the components below [Function0",
        "are nested deeper than 256 levels",
        "where: [Bridge] FunctionList lists 0 > [Function0] DeviceList lists 0 > [Function0Device0] FunctionList lists"
        " 0 > (",
        "more entries) > [Function0Device0Function..."}},
      {"embedded without vendor", "controller", edited(kGoodEmbedded, "Vendor=Zequora\n", ""), 1,
       {"error: [Controller] Vendor is missing"}},
      {"IDSEL out of range", "controller", std::string(kGoodEmbedded) + "IDSELList=1,99\n", 1,
       {"error: [Embedded] IDSELList=\"1,99\"; expected a comma list of IDSEL numbers, each from 0 to 31"}},
      {"embedded slot path", "controller", edited(kGoodEmbedded, "MR00:F8", "MR00:ZZ"), 1,
       {"error: [Embedded] PCISlotPath=\"MR00:ZZ\"; expected a PCI slot path"}},
      {"upstream module", "upstream", kGoodUpstream, 0,
       {"read as upstream: the registered folder it lies in", "InterfaceToHost    \"PXIe\"",
        "Subsystem ids      1A2B:0003", "      [Function0Device0Function0] Device 1A2B:4410, subsystem 1A2B:0002",
        "used as type 64 kUpstreamKvxPxie"}},
      {"upstream PXI1", "upstream", edited(kGoodUpstream, "InterfaceToHost=PXIe", "InterfaceToHost=PXI1\nTopologyDepth=2"),
       0, {"used as type 32 kUpstreamKvxPxi1"}},
      {"upstream other case", "upstream", edited(kGoodUpstream, "InterfaceToHost=PXIe", "InterfaceToHost=pxie"), 0,
       {"used as type 128 kUpstreamKvxOther",
        "warning: [UpstreamKVX] InterfaceToHost=\"pxie\" is not \"PXIe\": values are case-sensitive, so a request for"
        " type 64 does not find it"}},
      {"PXI1 without depth", "upstream", edited(kGoodUpstream, "InterfaceToHost=PXIe", "InterfaceToHost=PXI1"), 1,
       {"error: [UpstreamKVX] TopologyDepth is missing",
        "note: a module with InterfaceToHost=\"PXI1\" needs [UpstreamKVX] TopologyDepth"}},
      {"PXIe depth not a number", "upstream", edited(kGoodUpstream, "InterfaceToHost=PXIe", "InterfaceToHost=PXIe\nTopologyDepth=x"), 0,
       {"used as type 64 kUpstreamKvxPxie"}, {"TopologyDepth"}},
      // another kind's file in a kind's folder: which --kind reads it, and no
      // key of its own sections said to belong in the kind's
      {"link module as upstream", "upstream", kGoodModule, 1,
       {"error: [UpstreamKVX] Vendor is missing", "note: the file has no section [UpstreamKVX]",
        "note: the file looks like a link module description ([ModuleParams]): check it with --kind module"},
       {"it belongs in"}},
      {"link module in lower case as upstream", "upstream", edited(kGoodModule, "[ModuleParams]", "[moduleparams]"), 1,
       {"note: the file looks like a link module description ([ModuleParams]): check it with --kind module"}},
      {"upstream module as a controller", "controller", kGoodUpstream, 1,
       {"error: [Controller] Type is missing",
        "note: the file looks like an upstream KVX module description ([UpstreamKVX]): check it with --kind upstream"}},
      {"controller as a chassis", "chassis", kGoodController, 1,
       {"error: [Chassis] TriggerBusList is missing",
        "note: the file looks like a PXI controller description ([Controller]): check it with --kind controller"}},
      {"chassis as a PXIe chassis, in lower case", "pxie-chassis", "[chassis]\nvendor=Zequora\nmodel=ZQ PXIe-1084\n", 1,
       {"note: the file has a section [chassis]: section and key names are case-sensitive"}, {"looks like"}},
      {"is controller", "upstream", edited(kGoodUpstream, "IsController=No", "IsController=maybe"), 1,
       {"refused: -313323 kZqDtErrBadValue",
        "error: [UpstreamKVX] IsController=\"maybe\"; expected exactly \"No\" or \"Yes\""}},
      {"no module list", "upstream", edited(kGoodUpstream, "[Bridge]\nFunctionList=0\n", "[Bridge]\n"), 1,
       {"error: [Bridge] FunctionList is missing"}},
      {"subsystem code above 16 bits, the second", "upstream",
       edited(kGoodUpstream, "SubsystemModelCode=0x0002", "SubsystemModelCode=0x10002"), 1,
       {"error: [Function0Device0Function0] SubsystemModelCode=\"0x10002\"; expected a hexadecimal number up to FFFF",
        "where: [Bridge] FunctionList lists 0 > [Function0] DeviceList lists 0 > [Function0Device0] FunctionList lists"
        " 0"}},
      {"PXIe chassis", "pxie-chassis", kGoodPxieChassis, 0,
       {"read as pxie-chassis: the registered folder it lies in", "used as type 16 kPxieChassis"}},
      {"PXIe chassis key case", "pxie-chassis", edited(kGoodPxieChassis, "Model=", "model="), 1,
       {"error: [Chassis] Model is missing",
        "note: the section has \"model\": section and key names are case-sensitive"}},
      {"PXIe chassis model in another section", "pxie-chassis",
       edited(kGoodPxieChassis, "Model=ZQ PXIe-1084\n", "") + "[Other]\nModel=ZQ PXIe-1084\n", 1,
       {"error: [Chassis] Model is missing", "note: \"Model\" is in section [Other]; it belongs in [Chassis]"}},
      {"chassis", "chassis", kGoodChassis, 0,
       {"read as chassis: the registered folder it lies in", "used as type 1024 kChassisDescStarTiming"}},
      {"chassis in lower case, no star timing", "chassis",
       "[chassis]\nvendor=Zequora\nmodel=ZQ PXIe-1084\ntriggerbuslist=1\n", 0,
       {"used as type 2048 kChassisDescNoStarTiming"}},
      // names match without regard to case in chassis descriptions, also in the hints
      {"chassis in lower case, trigger buses empty", "chassis",
       "[chassis]\nvendor=Zequora\nmodel=ZQ PXIe-1084\ntriggerbuslist=\n", 1,
       {"note: the file writes TriggerBusList= with an empty value, which counts as missing"}},
      {"chassis in lower case without trigger buses", "chassis", "[chassis]\nvendor=Zequora\nmodel=ZQ PXIe-1084\n", 1,
       {"error: [Chassis] TriggerBusList is missing"}, {"case-sensitive"}},
      {"chassis without trigger buses", "chassis", edited(kGoodChassis, "TriggerBusList=1\n", ""), 1,
       {"error: [Chassis] TriggerBusList is missing: chassis descriptions of both types"}},
      {"chassis trigger buses elsewhere", "chassis",
       edited(kGoodChassis, "TriggerBusList=1\n", "") + "[Other]\nTriggerBusList=1\n", 1,
       {"note: \"TriggerBusList\" is in section [Other]; it belongs in [Chassis]"}},
      {"chassis without vendor", "chassis", edited(kGoodChassis, "Vendor=Zequora\n", ""), 1,
       {"error: [Chassis] Vendor is missing; the database cannot file the description: its request for type 1024"
        " fails with -313322 kZqDtErrNotFound",
        "verdict: faulty"}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      // One file name for all cases, in the folder of the kind under test.
      const std::string file = kindFolder(system, c.kind) + "checked.ini";
      zqtest::writeFile(file, c.text);
      const tRun run = runChecker("\"" + file + "\"");
      // Removed before the results are compared, so that a later case of the same kind meets no
      // second file with its vendor and model.
      DeleteFileA(file.c_str());
      EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
      for (const std::string& message : c.messages)
         EXPECT_TRUE(hasText(run, message)) << message << "\n" << run.out;
      for (const std::string& message : c.absent)
         EXPECT_FALSE(hasText(run, message)) << message << "\n" << run.out;
      // The count is derived from the exit code, which makes the summary and the code agree in
      // every case.
      EXPECT_TRUE(hasText(run, c.exitCode == 0 ? "1 files: 1 valid, 0 invalid" : "1 files: 0 valid, 1 invalid"))
         << run.out;
   }
}

// --kind reads a file of any folder as its kind; without it a file outside the
// registered folders is a link module description.
TEST(ZqDescCheck, KindIsNamedOrTakenFromTheFolder)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string file = system.path("draft.ini");
   zqtest::writeFile(file, kGoodUpstream);
   // The file lies outside the registered folders, so the option alone tells the checker to read
   // it as an upstream module.
   tRun run = runChecker("--kind upstream \"" + file + "\"");
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, "used as type 64 kUpstreamKvxPxie")) << run.out;
   // The words appear where the kind was taken from the folder. A kind that was named needs no
   // explanation.
   EXPECT_FALSE(hasText(run, "read as")) << run.out;

   // The same file without the option is read as a link module and fails, and the note has to lead
   // back to the right kind.
   run = runChecker("\"" + file + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "error: [ModuleParams] ModuleStyle is missing")) << run.out;
   EXPECT_TRUE(hasText(run, "note: the file looks like an upstream KVX module description ([UpstreamKVX]): check it"
                            " with --kind upstream"))
      << run.out;

   // named, the kind wins over the folder's
   const std::string installed = kindFolder(system, "upstream") + "draft.ini";
   zqtest::writeFile(installed, kGoodUpstream);
   // The folder would say upstream. Read as a chassis the file lacks its trigger buses, which
   // proves that the option was followed.
   run = runChecker("--kind chassis \"" + installed + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "error: [Chassis] TriggerBusList is missing")) << run.out;

   // the folder check, after the link modules, walks every registered folder:
   // the missing controller folder is said, the refused file named; a second
   // file of the same type, vendor and model is left out
   zqtest::writeFile(kindFolder(system, "upstream") + "second.ini", kGoodUpstream);
   // Now three files lie in the folder: draft.ini is listed first and used, second.ini repeats its
   // vendor and model, and third.ini is refused for its value. This makes the "1 used, 0 faulty, 2
   // left out" expected below.
   zqtest::writeFile(kindFolder(system, "upstream") + "third.ini",
                     edited(kGoodUpstream, "IsController=No", "IsController=maybe"));
   run = runChecker("--folder");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   const std::vector<std::string> lines = zqtest::splitLines(run.out);
   const int modules = zqtest::firstWithPrefix(lines, "3 files: 2 link module descriptions valid");
   const int controllers = zqtest::firstWithPrefix(lines, "Controller descriptions in");
   // Both indexes are negative when a line is missing. Since controllers must be greater than a
   // modules that is at least 0, this tests the presence of the two as well as their order.
   EXPECT_TRUE(modules >= 0 && controllers > modules) << run.out;
   // In a check of all folders a missing controller folder is only mentioned. Asked for by its
   // kind, further down, the same folder is a failure.
   EXPECT_TRUE(hasText(run, "Controller descriptions in \"" + system.path("rm\\Hardware Descriptions\\Controllers\\") +
                               "\"\r\n  no such folder (the plug-in never reads these descriptions)\r\n"))
      << run.out;
   EXPECT_TRUE(hasText(run, "left out: \"Zequora\" / \"ZQ PCIe-4410\" is already described by " + installed +
                               " (the first file listed wins)"))
      << run.out;
   EXPECT_TRUE(hasText(run, "error: [UpstreamKVX] IsController=\"maybe\"")) << run.out;
   EXPECT_TRUE(hasText(run, "3 files: 1 used, 0 faulty, 2 left out")) << run.out;
   EXPECT_TRUE(hasText(run, "Chassis descriptions in \"" + system.path("chassis\\") + "\"")) << run.out;

   // one kind's folder, registered or given
   run = runChecker("--folder --kind pxie-chassis");
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, "1 files: 1 used, 0 faulty, 0 left out")) << run.out;
   EXPECT_FALSE(hasText(run, "Link module descriptions in")) << run.out;
   for (const char* kind : {" --kind upstream", ""})  // named, or the registered folder's
   {
      // Both passes must give the same result: the kind is named in the first and taken from the
      // registered folder in the second.
      run = runChecker("--folder \"" + system.path("rm\\UpstreamKVX") + "\"" + kind);
      EXPECT_EQ(run.exitCode, 1u) << run.out;
      EXPECT_TRUE(hasText(run, "Upstream KVX module descriptions in")) << run.out;
      EXPECT_TRUE(hasText(run, "3 files: 1 used, 0 faulty, 2 left out")) << run.out;
   }
   run = runChecker("--folder --kind controller");
   // The folder was asked for by name this time, so that it cannot be listed counts.
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, "Listing failed: -313327 kZqDtErrSearchFailed")) << run.out;
   // a folder given that cannot be listed fails, whatever its kind
   run = runChecker("--folder \"" + system.path("rm\\nowhere") + "\" --kind upstream");
   // A folder given by path and not found is exit code 3, like a file that is not there. The
   // registered folder just above gave 1.
   EXPECT_EQ(run.exitCode, 3u) << run.out;
   EXPECT_TRUE(hasText(run, system.path("rm\\nowhere") + ": error: no such folder [file-missing]")) << run.out;
}

// The database's listing "*.ini" also takes "X.ini~" and "X.inix": FILE mode
// says so, and names the backup that the database uses in place of the file
// (the first file listed wins), as the plug-in's initialize shows.
TEST(ZqDescCheck, FileModeListsAsTheDatabaseListsAndNamesAShadowingBackup)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string folder = system.path("rm\\PXIe System Modules\\");
   // the fixed file under a new name, and the editor's backup of the old one,
   // which still has two labels: the listing gives the backup first
   DeleteFileA(moduleFile(system).c_str());
   const std::string fixed = folder + "ZQ PXIe-4410_v2.ini";
   const std::string backup = folder + "ZQ PXIe-4410.ini~";
   const std::string backupName = "ZQ PXIe-4410.ini~";
   zqtest::writeFile(fixed, kGoodModule);
   // Two labels for three links: if the database takes this file, initialize fails with -388802.
   // The code thus tells which of the two files is in use.
   zqtest::writeFile(backup, goodWith("Labels=1,2,3", "Labels=1,2"));
   std::vector<std::string> listed;
   WIN32_FIND_DATAA found;
   HANDLE search = FindFirstFileA((folder + "*.ini").c_str(), &found);
   // The listing is taken with the same pattern "*.ini" that the database uses. Windows also
   // matches longer extensions that begin with these letters, which lets the backup in.
   ASSERT_NE(search, INVALID_HANDLE_VALUE);
   do
      listed.push_back(found.cFileName);
   while (FindNextFileA(search, &found));
   FindClose(search);
   ASSERT_GE(listed.size(), 2u);
   // The rest of the test depends on this order, and the order comes from the file system. If it
   // differs the test stops here with the reason and not later with a puzzling message.
   ASSERT_EQ(listed[0], backupName) << "the backup is listed first";
   ASSERT_EQ(initializeWith().code, -388802) << "the plug-in uses the backup";
   // The file itself is good, yet the run fails, because the host would never get to use it.
   tRun run = runChecker("\"" + fixed + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, fixed + ": error: left out: the database uses \"" + backup +
                               "\" for \"Zequora\" / \"ZQ PXIe-4410\" (listed before this file; the first file listed"
                               " wins) [db-shadowed]"))
      << run.out;
   EXPECT_TRUE(hasText(run, "is a backup or near name that the listing \"*.ini\" takes: remove it")) << run.out;
   const nlohmann::json doc =
      nlohmann::json::parse(zqtest::runProgram("zqdesccheck.exe --json \"" + fixed + "\"", false).out);
   // The file was readable and has no fault of its own, so its verdict is "left-out" and neither
   // "refused" nor "faulty".
   EXPECT_EQ(doc["files"][0]["verdict"], "left-out") << doc.dump(1);

   // The same pair seen from the other side: the backup is checked, and it must be said that the
   // database does use it.
   run = runChecker("\"" + backup + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_FALSE(hasText(run, "never reads")) << run.out;
   EXPECT_TRUE(hasText(run, backup + ": warning: \"" + backupName + "\" does not end with \".ini\", but the"
                                     " database's listing \"*.ini\" takes it"))
      << run.out;
   EXPECT_TRUE(hasText(run, backup + ": error: this file is the one the database uses for \"Zequora\" / \"ZQ"
                                     " PXIe-4410\": \"ZQ PXIe-4410_v2.ini\", listed after it, is left out [db-shadowed]"))
      << run.out;
   // listed after the file, the backup is the one left out
   DeleteFileA(backup.c_str());
   // With the backup gone the good file is the one in use, which shows that the failure before
   // came from the backup.
   EXPECT_EQ(initializeWith().code, 0);
   const std::string later = folder + "ZQ PXIe-4410_v2.inix";
   zqtest::writeFile(later, goodWith("Labels=1,2,3", "Labels=1,2"));
   // Still 0 although the new file has too few labels: it is listed after the good one and left
   // out.
   EXPECT_EQ(initializeWith().code, 0);
   run = runChecker("\"" + later + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasText(run, later + ": error: left out: the database uses \"" + fixed + "\"")) << run.out;
   run = runChecker("\"" + fixed + "\"");
   // The file in use passes here, with just a note about the one it shadows. Checked by itself,
   // the file left out is an error.
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, fixed + ": note: this file is the one the database uses for \"Zequora\" / \"ZQ PXIe-4410\":"
                              " \"ZQ PXIe-4410_v2.inix\", listed after it, is left out [db-shadowed]"))
      << run.out;
   DeleteFileA(later.c_str());

   // a near name of another module: listed and read, so said, and valid
   const std::string nearFile = folder + "ZQ PXIe-9999.inix";
   // The model is changed as well, so no other file is shadowed and the unusual extension is all
   // there is to say.
   zqtest::writeFile(nearFile, goodWith("Model=ZQ PXIe-4410", "Model=ZQ PXIe-9999"));
   run = runChecker("\"" + nearFile + "\"");
   DeleteFileA(nearFile.c_str());
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasText(run, "\"ZQ PXIe-9999.inix\" does not end with \".ini\", but the database's listing")) << run.out;
   EXPECT_FALSE(hasText(run, "[file-not-listed]")) << run.out;
}

// FILE:LINE points at the line whose value the reader keeps, and notes the
// lines it overrode; a "[]" line makes no section and a bare "Key=" is where
// the key is missing.
TEST(ZqDescCheck, FindingsPointAtTheLineTheReaderKeeps)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string file = moduleFile(system);
   struct
   {
      const char* name;
      std::string text;
      // An empty list means that the file must be valid. That is the case for "ModuleStyle=Remote"
      // followed by a bare "ModuleStyle=", since an empty value does not replace the first one.
      std::vector<std::string> lines;  // each "LINE: severity: text" after the file name
   } cases[] = {
      {"repeated key", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=4\nLinkWidthPerLabel=2"),
       {":11: error: [ModuleParams] LinkWidthPerLabel=\"2\"; expected 1, 4, 8 or 16 [value-invalid]",
        ":10: note: [ModuleParams] LinkWidthPerLabel=\"4\" here is overridden: the reader keeps the value of line 11"
        " [key-overridden]"}},
      {"repeated section", goodWith("[UpstreamPort]", "[ModuleParams]\nIntegrated=maybe\n[UpstreamPort]"),
       {":12: error: [ModuleParams] Integrated=\"maybe\"", ":6: note: [ModuleParams] Integrated=\"No\" here is"
        " overridden: the reader keeps the value of line 12 [key-overridden]"}},
      {"[] line", goodWith("[UpstreamPort]", "[]\nIntegrated=maybe\n[UpstreamPort]"),
       {":12: error: [ModuleParams] Integrated=\"maybe\""}},
      {"bare key", goodWith("ModuleStyle=Remote", "ModuleStyle=Remote\nModuleStyle="),
       {}},
      {"bare key alone", goodWith("ModuleStyle=Remote", "ModuleStyle="),
       {":5: error: [ModuleParams] ModuleStyle is missing [key-missing]"}},
      {"blank lines, comments and CR LF", crlf(";head\n\n" + goodWith("Integrated=No", "  Integrated = yes")),
       {":8: error: [ModuleParams] Integrated=\"yes\""}},
      // line ends as the reader counts them: CR alone, LF CR as one, CR CR as two
      {"CR line ends", [] {
          std::string text = goodWith("Integrated=No", "Integrated=yes");
          // Every LF becomes a CR, so the text has no LF at all. The line must still be 6, as for
          // the file with ordinary line ends.
          for (char& c : text)
             c = c == '\n' ? '\r' : c;
          return text;
       }(), {":6: error: [ModuleParams] Integrated=\"yes\""}},
      {"LF CR line ends, and CR CR", [] {
          std::string text;
          for (char c : goodWith("Integrated=No", "\rIntegrated=yes"))
             text += c == '\n' ? std::string("\n\r") : std::string(1, c);
          return text;
       }(), {":7: error: [ModuleParams] Integrated=\"yes\""}},
      {"no line end after the last line", [] {
          std::string text = goodWith("TraversalMap=d1f0", "TraversalMap=d1f0,,");
          // Takes the last line end away, so the faulty map stands at the very end of the file.
          // Its line number must not change.
          text.pop_back();
          return text;
       }(), {":16: error: [DownstreamPort2] TraversalMap=\"d1f0,,\""}},
      {"a section in another case has no line", goodWith("[ModuleId]", "[Moduleid]"),
       {": error: [ModuleId] Vendor is missing [key-missing]"}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      system.setDescription(kModule, c.text);
      const tRun run = runChecker("\"" + file + "\"");
      for (const std::string& line : c.lines)
         EXPECT_TRUE(hasText(run, file + line)) << line << "\n" << run.out;
      // With no line to look for, the exit code is what is left to test.
      if (c.lines.empty()) {
         EXPECT_EQ(run.exitCode, 0u) << run.out;
      }
      // every line named holds what the finding says
      // the lines as an INI reader counts them: CR, LF, CR LF or LF CR ends one
      std::vector<std::string> text(1);
      // Splits the text independently of the checker, so that the line numbers in the document are
      // compared with a count of the test's own.
      for (size_t k = 0; k < c.text.size(); ++k)
      {
         const char ch = c.text[k];
         if (ch != '\r' && ch != '\n')
         {
            text.back() += ch;
            continue;
         }
         // Two different end characters in a row are one line end and the second is skipped. Two
         // equal ones are two ends, which gives a blank line between them.
         if (k + 1 < c.text.size() && (c.text[k + 1] == '\r' || c.text[k + 1] == '\n') && c.text[k + 1] != ch)
            ++k;
         text.emplace_back();
      }
      const nlohmann::json doc =
         nlohmann::json::parse(zqtest::runProgram("zqdesccheck.exe --json \"" + file + "\"", false).out);
      // A missing key is left out of this comparison, as its finding points at a section header
      // where the key cannot stand.
      for (const auto& f : doc["files"][0]["findings"])
         if (f["line"].is_number() && f["key"].is_string() && f["rule"] != "key-missing" && f["section"] != f["key"])
         {
            // Findings count lines from 1 and the list from 0. The checked access throws if a
            // finding names a line beyond the end.
            const std::string held = text.at(f["line"].get<size_t>() - 1);
            EXPECT_NE(held.find(f["key"].get<std::string>()), std::string::npos) << f.dump() << "\n" << held;
            // The value must be on that same line too. For a key written twice, this catches a
            // finding that quotes one line and points at the other.
            if (f["value"].is_string()) {
               EXPECT_NE(held.find(f["value"].get<std::string>()), std::string::npos) << f.dump() << "\n" << held;
            }
         }
   }

   // chassis descriptions are read ignoring the case of names: [chassis] is
   // the section a finding about [Chassis] points at
   zqtest::tScratch scratch;
   const std::string chassis = scratch.path("chassis.ini");
   zqtest::writeFile(chassis, "; a chassis\n[chassis]\nVendor=Zequora\nModel=ZQ PXIe-1088\nNumberOfSlots=8\n");
   const tRun run = runChecker("--kind chassis \"" + chassis + "\"");
   EXPECT_TRUE(hasText(run, chassis + ":2: error: [Chassis] TriggerBusList is missing")) << run.out;
}

// The host's view decides: a module the host would get without the ports its
// file describes is an error, at every width and when DownstreamPorts is
// empty or missing beside port sections.
TEST(ZqDescCheck, AModuleTheHostGetsWithoutItsPortsIsAnError)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   // In all three cases the host may start without an error, yet it does not get the two ports.
   // The test wants that treated as an error and not as a warning.
   struct
   {
      const char* name;
      std::string text;
      std::string message;
   } cases[] = {
      {"four labels for two ports at x16", goodWith("Labels=1,2,3", "Labels=1,2,3,4"),
       "error: at no link width (x1, x4, x8, x16) do the labels give every port one"},
      {"DownstreamPorts empty", goodWith("DownstreamPorts=1,2", "DownstreamPorts="),
       "error: [ModuleParams] DownstreamPorts is missing: the module is handed out without ports, and the file's"
       " [DownstreamPort1], [DownstreamPort2] are never read [ports-dropped]"},
      {"DownstreamPorts missing", goodWith("DownstreamPorts=1,2", ""),
       "are never read [ports-dropped]"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      system.setDescription(kModule, c.text);
      const tRun run = runChecker("\"" + moduleFile(system) + "\"");
      EXPECT_EQ(run.exitCode, 1u) << run.out;
      EXPECT_TRUE(hasText(run, c.message)) << run.out;
      // Any count but 2 will do, be it -1 after a failed start or 0 for a module handed out bare.
      EXPECT_NE(initializeWith().ports, 2) << "the host gets the module without its ports";
   }
   system.setDescription(kModule, goodWith("Labels=1,2,3", "Labels=1,2,3,4"));
   // Four labels of four lanes are 16 lanes, just what an upstream link at x16 takes. Nothing is
   // left over, which looks right, but both ports end up without a label, and so the width does
   // not count as one that works.
   const tRun run = runChecker("\"" + moduleFile(system) + "\"");
   EXPECT_TRUE(hasText(run, "Walk at x16        upstream takes \"1\" \"2\" \"3\" \"4\", ports 1 and 2 get no label (not"
                            " looked at); every label used, but the host is told of the module with 0 of its 2 ports"))
      << run.out;
}

// Rules turned off are neither shown nor counted; --enable turns one on
// again; SARIF and GitHub forms parse.
TEST(ZqDescCheck, RulesCanBeTurnedOffAndFindingsTakeTheFormsCIReads)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string file = moduleFile(system);
   // Chosen because too few labels give a single error. With that rule off nothing is left to
   // find, and the exit code turns to 0.
   system.setDescription(kModule, goodWith("Labels=1,2,3", "Labels=1,2"));
   EXPECT_EQ(runChecker("\"" + file + "\"").exitCode, 1u);
   tRun run = runChecker("--disable labels-count \"" + file + "\"");
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_FALSE(hasText(run, "[labels-count]")) << run.out;
   // Both options name the same rule and the later one decides.
   run = runChecker("--disable labels-count --enable labels-count \"" + file + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   // An unknown rule is a usage error and is not passed over, so a misspelt name cannot go
   // unnoticed in a build script.
   EXPECT_EQ(runChecker("--disable no-such-rule \"" + file + "\"").exitCode, 2u);
   EXPECT_EQ(runChecker("--format xml \"" + file + "\"").exitCode, 2u);

   // GitHub annotations: one command a line on standard output, the summary on standard error
   system.setDescription(kModule, goodWith("Integrated=No", "Integrated=yes"));
   run = zqtest::runProgram("zqdesccheck.exe --format github \"" + file + "\"", false);
   EXPECT_EQ(run.exitCode, 1u);
   bool error = false;
   for (const std::string& line : zqtest::splitLines(run.out))
   {
      // Standard output may hold nothing but annotations, each starting with two colons. A summary
      // line printed here would fail.
      EXPECT_EQ(line.compare(0, 2, "::"), 0) << line;
      // The form is "::error file=...,line=6,...::message". The command ends at the first blank,
      // and the message begins behind the next pair of colons, searched from position 2 to pass
      // over the first pair.
      const size_t space = line.find(' '), body = line.find("::", 2);
      ASSERT_NE(body, std::string::npos) << line;
      const std::string command = line.substr(2, space - 2);
      EXPECT_TRUE(command == "error" || command == "warning" || command == "notice") << line;
      std::map<std::string, std::string> properties;
      std::string list = line.substr(space + 1, body - space - 1);
      // Cuts the properties at their commas. The last one has no comma after it, so the end of the
      // list is taken instead, and the step beyond it ends the loop.
      for (size_t at = 0; at < list.size();)
      {
         const size_t comma = std::min(list.find(',', at), list.size());
         const std::string item = list.substr(at, comma - at);
         properties[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
         at = comma + 1;
      }
      if (command == "error")
      {
         error = true;
         // A colon inside a property is written as "%3A", as in the drive letter of the path, and
         // has to be turned back before the path can be compared.
         std::string path = properties["file"];
         for (size_t k; (k = path.find("%3A")) != std::string::npos;)
            path.replace(k, 3, ":");
         EXPECT_EQ(path, file);
         EXPECT_EQ(properties["line"], "6");
         EXPECT_EQ(properties["col"], "1");
         EXPECT_EQ(properties["title"], "value-invalid");
         EXPECT_NE(line.find("::[ModuleParams] Integrated=\"yes\"; expected exactly"), std::string::npos) << line;
      }
   }
   // Without this the test would also pass on an empty output, as the loop would have nothing to
   // look at.
   EXPECT_TRUE(error) << run.out;
   EXPECT_NE(run.err.find("zqdesccheck: 1 files checked, 0 valid; 1 errors"), std::string::npos) << run.err;

   // SARIF 2.1.0: parsed here, and validated by the SARIF validator
   run = zqtest::runProgram("zqdesccheck.exe --format sarif \"" + file + "\"", false);
   // The exit code means the same as in the other forms. These runs bypass runChecker, because
   // adding --json to a --format option is a usage error.
   EXPECT_EQ(run.exitCode, 1u);
   const nlohmann::json log = nlohmann::json::parse(run.out);
   EXPECT_EQ(log["version"], "2.1.0");
   const nlohmann::json& results = log["runs"][0]["results"];
   ASSERT_GE(results.size(), 1u) << log.dump(1);
   EXPECT_EQ(results[0]["ruleId"], "value-invalid");
   EXPECT_EQ(results[0]["level"], "error");
   EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["region"]["startLine"], 6);
   const std::string uri = results[0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"];
   EXPECT_EQ(uri.compare(0, 8, "file:///"), 0) << uri;
   // (the SARIF validator reads the log in the test zqdesccheck.sarif)
}

// Every refusal of a file in one run, each at its own line: the class is
// made to read on past each one.
TEST(ZqDescCheck, EveryRefusalInOneRun)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string file = moduleFile(system);
   // None of the four edits changes the number of lines, so the positions expected below are those
   // of the good module.
   std::string text = goodWith("Integrated=No", "Integrated=yes");
   text.replace(text.find("LinkWidthPerLabel=4"), 19, "LinkWidthPerLabel=2");
   text.replace(text.find("[UpstreamPort]\nTraversalMap=d0f0,-\n"), 34, "[UpstreamPort]\n");
   text.replace(text.find("ModuleStyle=Remote"), 18, "ModuleStyle=embedded");
   system.setDescription(kModule, text);
   const tRun run = runChecker("--quiet \"" + file + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   for (const std::string& line :
        {file + ":5: error: [ModuleParams] ModuleStyle=\"embedded\"; expected exactly \"Remote\" (a link module) or"
                " \"Embedded\" (a PXIe embedded controller) [value-invalid]",
         file + ":5: note: write \"Embedded\": \"Remote\" and \"Embedded\" are case-sensitive [value-invalid]",
         file + ":6: error: [ModuleParams] Integrated=\"yes\"; expected exactly \"No\" or \"Yes\"",
         file + ":10: error: [ModuleParams] LinkWidthPerLabel=\"2\"; expected 1, 4, 8 or 16 [value-invalid]",
         file + ":11: error: [UpstreamPort] TraversalMap is missing [key-missing]"})
      EXPECT_TRUE(hasText(run, line + "\r\n") || hasText(run, line)) << line << "\n" << run.out;
   // Notes do not count: ModuleStyle has an error and a note but adds one to the number.
   EXPECT_TRUE(hasText(run, "4 errors")) << run.out;
}

// Many files in one call: patterns expanded as the system matches them,
// folders walked with --recursive, and a response file of any length.
TEST(ZqDescCheck, ManyFilesInOneCall)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   zqtest::tScratch scratch;
   const std::string top = scratch.path("tree");
   CreateDirectoryA(top.c_str(), nullptr);
   CreateDirectoryA((top + "\\sub").c_str(), nullptr);
   CreateDirectoryA((top + "\\sub\\deeper").c_str(), nullptr);
   zqtest::writeFile(top + "\\a.ini", kGoodModule);
   // The one faulty file of the tree. A run that takes it in ends with exit code 1, and one that
   // does not ends with 0.
   zqtest::writeFile(top + "\\b.ini", goodWith("Labels=1,2,3", "Labels=1,2"));
   zqtest::writeFile(top + "\\notes.txt", "not a description");
   zqtest::writeFile(top + "\\sub\\c.ini", kGoodModule);
   zqtest::writeFile(top + "\\sub\\deeper\\d.ini", kGoodModule);

   // Gathers the names without their folders in a set, so the order of the files does not matter.
   // A file checked twice would not show here.
   auto checked = [](const tRun& run) {
      std::set<std::string> names;
      const nlohmann::json doc = nlohmann::json::parse(run.out);
      for (const auto& file : doc["files"])
      {
         const std::string path = file["path"];
         names.insert(path.substr(path.find_last_of('\\') + 1));
      }
      return names;
   };
   tRun run = zqtest::runProgram("zqdesccheck.exe --json \"" + top + "\\*.ini\"", false);
   EXPECT_EQ(run.exitCode, 1u) << run.out;  // b.ini has too few labels
   // The pattern stays in its own folder: c.ini and d.ini lie further down and must not appear.
   // With --recursive, below, they do.
   EXPECT_EQ(checked(run), (std::set<std::string>{"a.ini", "b.ini"})) << run.out;

   run = zqtest::runProgram("zqdesccheck.exe --json --recursive \"" + top + "\"", false);
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_EQ(checked(run), (std::set<std::string>{"a.ini", "b.ini", "c.ini", "d.ini"})) << run.out;
   run = runChecker("\"" + top + "\"");
   // Without the option a folder is not searched, even though it holds descriptions, and the
   // message says which option would do it.
   EXPECT_EQ(run.exitCode, 3u) << run.out;
   EXPECT_TRUE(hasText(run, "--recursive every *.ini file below it")) << run.out;

   run = runChecker("\"" + top + "\\*.xml\"");
   // A pattern that matches nothing counts as a missing file and not as a run over no files, which
   // would look like success.
   EXPECT_EQ(run.exitCode, 3u) << run.out;
   EXPECT_TRUE(hasText(run, top + "\\*.xml: error: no file matches the pattern [file-missing]")) << run.out;

   // 3,000 paths, far beyond what a command line holds
   std::string list;
   // The paths go round three good files and leave out b.ini. The summary must still say 3000, so
   // a path named again is checked again and not dropped.
   for (int k = 0; k < 3000; ++k)
      list += "\"" + top + (k % 3 == 0 ? "\\a.ini" : k % 3 == 1 ? "\\sub\\c.ini" : "\\sub\\deeper\\d.ini") + "\"\r\n";
   // Makes sure that the list is longer than the 32,767 characters a Windows command line can
   // hold, so that it has to go through the response file.
   ASSERT_GT(list.size(), 48000u);
   zqtest::writeFile(scratch.path("list.txt"), list);
   run = zqtest::runProgram("zqdesccheck.exe --quiet \"@" + scratch.path("list.txt") + "\"", false);
   EXPECT_EQ(run.exitCode, 0u) << run.out.substr(0, 2000);
   EXPECT_TRUE(hasText(run, "zqdesccheck: 3000 files checked, 3000 valid; 0 errors")) << run.out.substr(0, 2000);
   // A response file that is not there gives 3, like any other path that cannot be read.
   EXPECT_EQ(runChecker("\"@" + scratch.path("nolist.txt") + "\"").exitCode, 3u);
}

TEST(ZqDescCheck, HelpAndUsageErrors)
{
   const tRun help = runChecker("--help");
   EXPECT_EQ(help.exitCode, 0u);
   // The usage has to be at the very start of the output, hence the position 0 and not a mere
   // search.
   EXPECT_EQ(help.out.find("Usage: zqdesccheck [[--kind KIND] [--recursive] PATH... | --folder [DIR] [--kind KIND] |"
                           " --system]"),
             0u)
      << help.out;
   // Options that need a value and lack it, values that do not exist, and options that exclude
   // each other. They must be refused before anything is checked, so the files named need not
   // exist.
   for (const char* wrong : {"--bogus", "--system x.ini", "--kind", "--kind bus x.ini", "--kind upstream",
                             "--system --kind chassis", "--format xml x.ini", "--format", "--disable x.ini",
                             "--enable no-such-rule x.ini", "--recursive --system", "--format sarif --quiet x.ini",
                             "--json --format github x.ini", "--folder --verbose", "--verbose x.ini"})
   {
      // Runs once for each entry, as runChecker does not repeat a run that ended with 2.
      const tRun run = runChecker(wrong);
      EXPECT_EQ(run.exitCode, 2u) << wrong;
      EXPECT_TRUE(hasText(run, "zqdesccheck: ")) << run.out;
   }
}

}  // namespace
