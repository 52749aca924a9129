// The checker's repairs and drafts, held against the real plug-in: a faulty
// file repaired by --fix must give the host what the good file gives, and
// differ from the good file only where the fault was; a draft written from the
// live system must give the module's ports as its own description does.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/source/tDeviceList.h"
#include "tests/source/tPluginSystem.h"
#include "tests/support/tRunProgram.h"
#include "tests/support/tScratch.h"

namespace {

using zqtest::tRun;

// The trailing backslash lets a file name be appended directly. It has to be cut off again when
// the folder itself goes on a command line in quotes.
const char* const kModules = "rm\\PXIe System Modules\\";

tRun runChecker(const std::string& arguments)
{
   return zqtest::runProgram("zqdesccheck.exe " + arguments, true);
}

bool hasText(const tRun& run, const std::string& text)
{
   return run.out.find(text) != std::string::npos;
}

// The quotes keep a path with blanks one argument. The path must not end in a backslash, because
// Windows argument parsing reads a backslash before a quote as a literal quote and the argument
// would run on.
std::string quotedPath(const std::string& path)
{
   return "\"" + path + "\"";
}

// True for a folder as well as a file. A failed query of whatever cause counts as absent, which is
// enough for the .bak checks here.
bool exists(const std::string& path)
{
   return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What the host is told: every device line, or the initialize code.
std::string hostAnswer(const plugintest::tPluginSystem& system)
{
   // The simulator is pointed at this system before initialize, so that the plug-in starts up on
   // the right files. Each call runs a whole initialize and finalize cycle, so a description
   // changed between two calls is read by a fresh start. The result is one string, "initialize 0"
   // followed by a line per device, which two calls can compare with ==.
   zqtest::pointSimulatorAt(system.path("system.json").c_str(), system.path("events.log").c_str());
   const int32_t code = kvxPlugin_initialize();
   std::string answer = "initialize " + std::to_string(code);
   if (code == 0)
      for (const std::string& line : plugintest::deviceList())
         answer += "\n" + line;
   kvxPlugin_finalize();
   return answer;
}

// The same without the port labels: model, address, port count and values.
std::string portsAnswer(const plugintest::tPluginSystem& system)
{
   zqtest::pointSimulatorAt(system.path("system.json").c_str(), system.path("events.log").c_str());
   const int32_t code = kvxPlugin_initialize();
   std::string answer = "initialize " + std::to_string(code);
   uint32_t count = 0;
   // When initialize or the count fails, the loop is skipped and the answer is the initialize line
   // alone.
   if (code == 0 && kvxPlugin_getDeviceCount(&count) == 0)
      for (uint32_t d = 0; d < count; ++d)
      {
         // Starts at zero so that a device whose port count cannot be read is listed with "ports
         // 0:" and no values, instead of looping over an unset number.
         int32_t ports = 0;
         kvxPlugin_getDeviceAttributeI32(d, kKvxManAttrPortCount, &ports);
         answer += "\n" + plugintest::textOf(d, kKvxManAttrModel) + " bus " +
                   plugintest::numberOf(d, kKvxManAttrBusNumber) + " link " +
                   plugintest::numberOf(d, kKvxManAttrLinkValue) + " ports " + std::to_string(ports) + ":";
         // The port index is or-ed into the attribute code, so port 0 asks for
         // kKvxManAttrPortValue itself and port 2 for that code with 2 in its low bits.
         for (int32_t p = 0; p < ports; ++p)
            answer += " " + plugintest::numberOf(d, kKvxManAttrPortValue | p);
      }
   kvxPlugin_finalize();
   return answer;
}

// Changes the first match only, so callers put a newline or the section header in front of a key
// to hit the right line: "\nLabels=" cannot match inside LinkWidthPerLabel. A missing text fails
// the test without ending it, and the input comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
   const size_t at = text.find(from);
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos)
      text.replace(at, from.size(), to);
   return text;
}

// Widens every byte with a zero byte, which is right for ASCII text only: "A" becomes 41 00 in
// little endian and 00 41 in big endian. A byte of 0x80 or more would turn into a different
// character than its UTF-8 sequence means.
std::string utf16(const std::string& text, bool bigEndian, bool mark)
{
   std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
   for (char c : text)
   {
      // The zero byte is built by count, because a string made from the literal "\0" would be
      // empty and the pair would lose its second byte.
      const std::string pair = bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
      out += pair;
   }
   return out;
}

// Expects text with bare LF line ends; text that already has CR LF would come out as CR CR LF.
std::string crlf(const std::string& text)
{
   std::string out;
   for (char c : text)
      out += c == '\n' ? std::string("\r\n") : std::string(1, c);
   return out;
}

// One kind of fault a repair mends: the faulty text made from the good one,
// the text --fix must give back, and the arguments the checker is run with.
struct tFault
{
   // Names the row in the printed table and in the failure trace.
   const char* kind;
   // Gets the good text with LF line ends and returns the complete faulty file, not just the
   // changed line.
   std::function<std::string(const std::string&)> make;
   std::function<std::string(const std::string&)> fixed;  // null: the good text itself
   // These faults are in the vendor or model value, where the right spelling comes from the live
   // device and not from the file. The checker is then run without a path, and modules outside
   // slot 1 are left out.
   bool system = false;                                   // repaired by --system --fix
};

// Turns "1,2,3" into "1, 2, 3" in one list only. If neither list has a comma the good text comes
// back unchanged, and the test then fails for want of a "fixed" note, so a sample needs at least
// two items in one of the two lists.
std::string listWithBlanks(const std::string& good)
{
   // ", " in the first list of several items: DownstreamPorts, else Labels
   for (const char* key : {"\nDownstreamPorts=", "\nLabels="})
   {
      // The key begins with a newline, so the search for the end of the line starts one further
      // on; from the same position it would find that first newline and give an empty line. A key
      // that is looked up must be present, since substr throws for a position of npos.
      const size_t at = good.find(key);
      const size_t end = good.find('\n', at + 1);
      const std::string line = good.substr(at, end - at);
      if (line.find(',') == std::string::npos)
         continue;
      std::string spaced;
      for (char c : line)
         spaced += c == ',' ? std::string(", ") : std::string(1, c);
      return replaced(good, line, spaced);
   }
   return good;
}

// The model in other case between quoted blanks: Model=" zq pxie-4410 ".
std::string modelWithBlanks(const std::string& good)
{
   // 7 is the length of "\nModel=", newline included, so the position is the first character of
   // the value. The key has to be in the text: the sum would wrap round for npos and cut at a
   // wrong place.
   const size_t at = good.find("\nModel=") + 7;
   const size_t end = good.find('\n', at);
   std::string model = good.substr(at, end - at);
   // The cast to unsigned char is needed because tolower is undefined for negative values, which a
   // plain char above 0x7F can have.
   for (char& c : model)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   return good.substr(0, at) + "\" " + model + " \"" + good.substr(end);
}

// The expected result for the model row: from Model=" zq pxie-4410 " the repair takes the blanks
// and the lower case but leaves the quotes, giving Model="ZQ PXIe-4410".
std::string modelQuoted(const std::string& good)
{
   const size_t at = good.find("\nModel=") + 7;
   const size_t end = good.find('\n', at);
   return good.substr(0, at) + "\"" + good.substr(at, end - at) + "\"" + good.substr(end);
}

// Each row starts from the good text, so rows do not build on each other and their order is free.
// "Lables" swaps two neighbouring letters, which counts as one edit here, and "PosibleLinkType"
// lacks two letters. A row that seeks a "\n" key and also changes line ends or encoding must
// replace first, as the CR LF row does. A file with a UTF-16 mark is expected back with the UTF-8
// mark EF BB BF, one without a mark as plain text.
const tFault kFaults[] = {
   {"section case", [](const std::string& t) { return replaced(t, "[ModuleParams]", "[moduleparams]"); }, nullptr},
   {"key case", [](const std::string& t) { return replaced(t, "\nModuleStyle=", "\nmoduleStyle="); }, nullptr},
   {"key 1 edit", [](const std::string& t) { return replaced(t, "\nLabels=", "\nLables="); }, nullptr},
   {"key 2 edits", [](const std::string& t) { return replaced(t, "\nPossibleLinkTypes=", "\nPosibleLinkType="); },
    nullptr},
   {"upstream map key", [](const std::string& t) { return replaced(t, "[UpstreamPort]\nTraversalMap=",
                                                                    "[UpstreamPort]\nTraversalmap="); },
    nullptr},
   {"list blanks", listWithBlanks, nullptr},
   {"CR LF, key case", [](const std::string& t) { return crlf(replaced(t, "\nVendor=", "\nvendor=")); },
    [](const std::string& t) { return crlf(t); }},
   {"UTF-16 LE mark", [](const std::string& t) { return utf16(t, false, true); },
    [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
   {"UTF-16 BE mark", [](const std::string& t) { return utf16(crlf(t), true, true); },
    [](const std::string& t) { return "\xEF\xBB\xBF" + crlf(t); }},
   {"UTF-16 LE bare", [](const std::string& t) { return utf16(t, false, false); }, nullptr},
   {"UTF-16 BE bare", [](const std::string& t) { return utf16(t, true, false); }, nullptr},
   {"vendor case", [](const std::string& t) { return replaced(t, "\nVendor=Zequora", "\nVendor=ZEQUORA"); }, nullptr,
    true},
   {"vendor no-break sp", [](const std::string& t) { return replaced(t, "\nVendor=Zequora", "\nVendor=Zequora\xC2\xA0"); },
    nullptr, true},
   // the quotes stay: only the value inside them is the fault
   {"model blanks", modelWithBlanks, modelQuoted, true},
};

// Takes the file name without ".ini" as the model name, so it holds only for descriptions named
// after their model. Slot 1 of any chassis in the system counts.
bool inSlot1(const plugintest::tPluginSystem& system, const std::string& model)
{
   const nlohmann::json file = system.system();
   for (const auto& chassis : file["chassis"])
      for (const auto& device : chassis["devices"])
         if (device["slot"] == 1 && device["model"] == model)
            return true;
   return false;
}

// Every module description of every sample, each fault in turn: --fix gives
// back the good file byte for byte (a transcoding: the same text as UTF-8,
// the byte-order mark kept as one) and the host's answer with the good file.
TEST(ZqDescRepair, EveryRepairGivesTheHostWhatTheGoodFileGives)
{
   plugintest::tPluginSystem system;
   std::string table = "repair kind        sample/module                fixed  host equal\n";
   for (const char* sample : {"one-chassis", "two-chassis", "finder-items"})
   {
      system.use(sample);
      std::vector<std::string> modules;
      WIN32_FIND_DATAA found;
      // The names are collected before any file is written, so the listing cannot be disturbed by
      // the rewriting that follows. FindNextFileA is reached only after a valid first find.
      HANDLE find = FindFirstFileA(system.path(std::string(kModules) + "*.ini").c_str(), &found);
      for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found))
         modules.push_back(found.cFileName);
      if (find != INVALID_HANDLE_VALUE)
         FindClose(find);
      for (const std::string& module : modules)
      {
         const std::string path = system.path(kModules + module);
         const std::string good = zqtest::readFile(path);
         if (good.find("ModuleStyle=Remote") == std::string::npos)
            continue;  // the embedded controller beside them
         // Taken once per module while the good file is still in place; every fault below is
         // measured against this answer.
         const std::string answer = hostAnswer(system);
         for (const tFault& fault : kFaults)
         {
            SCOPED_TRACE(std::string(sample) + " " + module + ": " + fault.kind);
            // The last four characters cut off are ".ini".
            if (fault.system && !inSlot1(system, module.substr(0, module.size() - 4)))
               continue;  // no live device to take the name from
            const std::string faulty = fault.make(good);
            // Writes the whole file from the good text, so whatever the previous fault left there
            // is gone.
            zqtest::writeFile(path, faulty);
            // Without --no-backup the first repair would leave a .bak beside the file, and the
            // checker refuses to repair a file whose .bak exists, so the second fault would fail.
            const tRun run = runChecker(fault.system ? std::string("--system --fix --no-backup")
                                                     : "--fix --no-backup " + quotedPath(path));
            const std::string text = zqtest::readFile(path);
            const std::string wanted = fault.fixed ? fault.fixed(good) : good;
            const bool fixed = text == wanted;
            // The host is asked again with the repaired file in place, so a repair that looks
            // right in bytes is also proved through the plug-in.
            const bool equal = hostAnswer(system) == answer;
            EXPECT_TRUE(fixed) << run.out << "\n---\n" << text;
            EXPECT_TRUE(equal) << run.out;
            EXPECT_TRUE(hasText(run, ": note: fixed: ")) << run.out;
            char row[160];
            std::snprintf(row, sizeof row, "%-18s %-28s %-6s %s\n", fault.kind,
                          (std::string(sample) + "/" + module.substr(0, module.size() - 4)).c_str(),
                          fixed ? "yes" : "NO", equal ? "yes" : "NO");
            table += row;
            // a second --fix finds nothing more to do
            const tRun again = runChecker(fault.system ? std::string("--system --fix") : "--fix " + quotedPath(path));
            EXPECT_FALSE(hasText(again, "fixed: ")) << again.out;
            EXPECT_FALSE(exists(path + ".bak"));
            EXPECT_EQ(zqtest::readFile(path), text);
         }
         // The next module is tested with the whole folder in view of the plug-in and of --system,
         // so this one must be back in its good state first.
         zqtest::writeFile(path, good);
      }
   }
   std::printf("%s", table.c_str());
}

const char* const kGood =
   "; a comment that stays\r\n"
   "[ModuleId]\r\nVendor=Zequora\r\nModel=ZQ PXIe-4410\r\n\r\n"
   "[ModuleParams]\r\nModuleStyle=Remote\r\nPossibleLinkTypes=KVX-x4\r\n"
   "DownstreamPorts=1,2\r\nLabels=1,2,3\r\nLinkWidthPerLabel=4\r\n"
   "[UpstreamPort]\r\nTraversalMap=d0f0,-\r\n"
   "[DownstreamPort1]\r\nTraversalMap=d0f0\r\n"
   "[DownstreamPort2]\r\nTraversalMap=d1f0\r\n";

// Where a repair would not have one sound result, nothing is changed.
TEST(ZqDescRepair, OnlyRepairsWithOneSoundResultAreMade)
{
   zqtest::tScratch scratch;
   const std::string path = scratch.path("module.ini");
   // The text is a std::string because some cases hold zero bytes; their literals carry an
   // explicit length for the same reason. "Lables" and "Labeles" are each one edit from "Labels",
   // so neither wins, while "Lxbxlz" differs in three letters. The bytes 00 D8 are the high
   // surrogate D800 in little endian, alone or followed by an "A". The UTF-32 mark FF FE 00 00
   // begins with the UTF-16 one.
   struct
   {
      const char* name;
      std::string text;
   } cases[] = {
      {"two sections in other cases", replaced(kGood, "[ModuleParams]", "[moduleparams]") + "[MODULEPARAMS]\r\n"},
      {"two keys as close", replaced(kGood, "Labels=1,2,3", "Lables=1,2,3\r\nLabeles=1,2,3")},
      {"three edits away", replaced(kGood, "Labels=", "Lxbxlz=")},
      {"the required key is there", replaced(kGood, "Labels=1,2,3", "Labels=1,2,3\r\nLables=1,2,3")},
      {"a port section named with its blank",
       replaced(replaced(kGood, "DownstreamPorts=1,2", "DownstreamPorts=1, 2"), "[DownstreamPort2]",
                "[DownstreamPort 2]")},
      {"an item of blanks only", replaced(kGood, "Labels=1,2,3", "Labels=1,2, ,3")},
      {"two ports folding to one section",
       replaced(replaced(replaced(kGood, "DownstreamPorts=1,2", "DownstreamPorts=a,A"), "[DownstreamPort1]",
                         "[downstreamporta]"),
                "[DownstreamPort2]", "[DownstreamPortB]")},
      {"an embedded controller", replaced(replaced(kGood, "ModuleStyle=Remote", "ModuleStyle=Embedded"), "Labels=",
                                          "Lables=")},
      {"UTF-16 with an unpaired surrogate", utf16(kGood, false, true) + std::string("\x00\xD8", 2)},
      {"UTF-16 with a high surrogate before a letter", utf16(kGood, false, true) + std::string("\x00\xD8\x41\x00", 4)},
      {"UTF-32", std::string("\xFF\xFE\0\0", 4) + utf16(kGood, false, false)},
      {"a valid file", kGood},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Removed before each case so that a .bak found afterwards can only come from this run.
      DeleteFileA((path + ".bak").c_str());
      zqtest::writeFile(path, c.text);
      // Backups stay on, so that an unwanted write would show twice, in the bytes of the file and
      // in a .bak.
      const tRun run = runChecker("--fix " + quotedPath(path));
      EXPECT_FALSE(hasText(run, "fixed: ")) << run.out;
      EXPECT_FALSE(hasText(run, "more repairs are left")) << run.out;
      EXPECT_EQ(zqtest::readFile(path), c.text);
      EXPECT_FALSE(exists(path + ".bak"));
   }
   // every port section in another case, in one run
   zqtest::writeFile(path, replaced(replaced(kGood, "[DownstreamPort1]", "[downstreamport1]"), "[DownstreamPort2]",
                                    "[DOWNSTREAMPORT2]"));
   // Both headers are repaired in a single run, and the byte comparison below shows that the CR LF
   // line ends survive.
   const tRun ports = runChecker("--fix --no-backup " + quotedPath(path));
   EXPECT_TRUE(hasText(ports, "module.ini:14: note: fixed: [downstreamport1] renamed [DownstreamPort1]")) << ports.out;
   EXPECT_TRUE(hasText(ports, "module.ini:16: note: fixed: [DOWNSTREAMPORT2] renamed [DownstreamPort2]")) << ports.out;
   EXPECT_EQ(zqtest::readFile(path), kGood);
   // "PossibleLinkTypesX" is one edit from PossibleLinkTypes and far from
   // every other key: it is repaired.
   zqtest::writeFile(path, replaced(kGood, "PossibleLinkTypes=", "PossibleLinkTypesX="));
   EXPECT_TRUE(hasText(runChecker("--fix --no-backup " + quotedPath(path)), "fixed: "));
   EXPECT_EQ(zqtest::readFile(path), kGood);
}

// The file's own bytes outside the repaired lines, --diff writing nothing,
// the backup, and files that cannot be written.
TEST(ZqDescRepair, NothingIsLostAndNothingIsWrittenUnasked)
{
   zqtest::tScratch scratch;
   const std::string path = scratch.path("module.ini");
   // comments, blank lines, LF CR and a NUL line end, an 8-bit comment
   const std::string faulty = replaced(replaced(std::string(kGood) + "; fin \xE9\n\r", "Labels=", "Lables="),
                                       "[UpstreamPort]\r\n", "[UpstreamPort]" + std::string(1, '\0'));
   // Made from the faulty text and not from kGood, so the odd line ends and the 8-bit byte are
   // part of what the repaired file must still contain.
   const std::string good = replaced(faulty, "Lables=", "Labels=");
   zqtest::writeFile(path, faulty);

   const tRun diff = runChecker("--diff " + quotedPath(path));
   EXPECT_TRUE(hasText(diff, ":10: note: can be fixed: [ModuleParams] Lables renamed Labels")) << diff.out;
   EXPECT_TRUE(hasText(diff, "@@ line 10 @@")) << diff.out;
   EXPECT_TRUE(hasText(diff, "-Lables=1,2,3")) << diff.out;
   EXPECT_TRUE(hasText(diff, "+Labels=1,2,3")) << diff.out;
   EXPECT_EQ(zqtest::readFile(path), faulty);
   EXPECT_FALSE(exists(path + ".bak"));

   // With backups on, the repaired text goes to the file and the former bytes go to the .bak
   // beside it.
   const tRun fix = runChecker("--fix " + quotedPath(path));
   EXPECT_TRUE(hasText(fix, "module.ini:10: note: fixed: [ModuleParams] Lables renamed Labels")) << fix.out;
   EXPECT_EQ(fix.exitCode, 0) << fix.out;  // valid now (outside the registered folder: a warning only)
   EXPECT_EQ(zqtest::readFile(path), good);
   EXPECT_EQ(zqtest::readFile(path + ".bak"), faulty);

   // a backup is never overwritten: the file stays as it is
   zqtest::writeFile(path, faulty);
   // The .bak of the previous run is still there, and that alone makes the checker refuse and
   // return a nonzero code.
   const tRun again = runChecker("--fix " + quotedPath(path));
   EXPECT_TRUE(hasText(again, ".bak exists: left as it was")) << again.out;
   EXPECT_NE(again.exitCode, 0);
   EXPECT_EQ(zqtest::readFile(path), faulty);
   EXPECT_EQ(zqtest::readFile(path + ".bak"), faulty);

   // a read-only file, and one another program holds open against writers,
   // are named and left untouched
   DeleteFileA((path + ".bak").c_str());
   // The .bak is gone by now, so the refusal can only come from the read-only attribute.
   SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
   const tRun readOnly = runChecker("--fix " + quotedPath(path));
   EXPECT_TRUE(hasText(readOnly, "module.ini: error: the file is read-only: left as it was")) << readOnly.out;
   EXPECT_NE(readOnly.exitCode, 0);
   // Cleared before the next step, otherwise the read-only message would come up again in place of
   // the one for a file held open.
   SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
   // Sharing for reading only lets the checker read and judge the file, while opening it for
   // writing fails as long as this handle lives.
   HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
   ASSERT_NE(held, INVALID_HANDLE_VALUE);
   const tRun locked = runChecker("--fix " + quotedPath(path));
   CloseHandle(held);
   EXPECT_TRUE(hasText(locked, "module.ini: error: the file cannot be written")) << locked.out;
   EXPECT_TRUE(hasText(locked, "[fix-not-written]")) << locked.out;
   EXPECT_EQ(zqtest::readFile(path), faulty);
   EXPECT_FALSE(exists(path + ".bak"));

   // --json carries the repairs as findings
   const tRun json = zqtest::runProgram("zqdesccheck.exe --json --diff " + quotedPath(path), false);
   // With exceptions switched off, output that is not JSON gives a discarded value, which the
   // ASSERT stops on before anything is indexed.
   const nlohmann::json doc = nlohmann::json::parse(json.out, nullptr, false);
   ASSERT_FALSE(doc.is_discarded()) << json.out;
   bool said = false;
   for (const auto& f : doc["findings"])
      said = said || (f["rule"] == "key-missing" && f["severity"] == "note" && f["line"] == 10);
   EXPECT_TRUE(said) << json.out;
}

// --folder --fix repairs every listed file of the folder; usage errors.
TEST(ZqDescRepair, FolderAndUsage)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string path = system.path(std::string(kModules) + "ZQ PXIe-4410.ini");
   const std::string good = zqtest::readFile(path);
   // Only the section header is put in the wrong case; the other descriptions of the folder stay
   // good, so the run must end with exit code 0.
   zqtest::writeFile(path, replaced(good, "[ModuleId]", "[moduleID]"));
   const tRun run = runChecker("--folder --fix --no-backup");
   EXPECT_TRUE(hasText(run, "fixed: [moduleID] renamed [ModuleId]")) << run.out;
   EXPECT_EQ(run.exitCode, 0) << run.out;
   EXPECT_EQ(zqtest::readFile(path), good);

   // Each command lacks the option it depends on: --draft without --system, --draft without a
   // folder or --into-registered, --into-registered without --draft, and --no-backup without
   // --fix. Exit code 2 stands for such usage errors.
   EXPECT_EQ(runChecker("--draft x").exitCode, 2);
   EXPECT_EQ(runChecker("--system --draft").exitCode, 2);
   EXPECT_EQ(runChecker("--system --into-registered").exitCode, 2);
   EXPECT_EQ(runChecker("--no-backup " + quotedPath(path)).exitCode, 2);
}

// The module bridges of a generated system: the slot-1 modules' upstream
// ports (the bridges named `names`) at `upstream` lanes, with one downstream
// port per width.
nlohmann::json withModuleBridges(nlohmann::json node, const std::vector<std::string>& names, uint32_t upstream,
                                 const std::vector<uint32_t>& widths)
{
   // The node is a copy, changed and returned, so the caller's tree stays as it was. The type
   // checks come before the name comparison because the recursion also passes arrays, numbers and
   // strings through here.
   bool module = false;
   if (node.is_object() && node.contains("name") && node["name"].is_string() && node.contains("bridges"))
      for (const std::string& name : names)
         module = module || node["name"] == name;
   if (module)
   {
      nlohmann::json ports = nlohmann::json::array();
      const nlohmann::json first = node["bridges"][0];
      for (size_t k = 0; k < widths.size(); ++k)
      {
         // A bridge that already exists is reused with all its other fields, and one beyond those
         // starts as an empty object. Bridges past the number of widths are dropped.
         nlohmann::json port = k < node["bridges"].size() ? node["bridges"][k] : nlohmann::json::object();
         port["name"] = k < node["bridges"].size() ? port["name"] : nlohmann::json(node["name"].get<std::string>() +
                                                                                   " port " + std::to_string(k));
         // Must agree with describedAt: entry k is device k and port k + 1 there as well. For
         // widths 4, 8, 4 the last port is device 2, port 3, width 4, described by
         // [DownstreamPort3] with d2f0.
         port["device"] = k;
         port["port"] = k + 1;
         port["width"] = widths[k];
         ports.push_back(port);
      }
      node["width"] = upstream;
      node["bridges"] = ports;
      // Returns without going deeper, so nothing below the module's own ports is searched for
      // further matches.
      return node;
   }
   // Iterating an object visits its values, so the search reaches every depth of the tree; plain
   // values fall through unchanged.
   if (node.is_object() || node.is_array())
      for (auto& child : node)
         child = withModuleBridges(child, names, upstream, widths);
   return node;
}

nlohmann::json withModuleBridges(const nlohmann::json& system, uint32_t upstream, const std::vector<uint32_t>& widths)
{
   // The address of a slot-1 device is the name its bridge carries in the "pci" tree, which is how
   // the two parts of the system file are matched. Devices in other slots keep their bridges.
   std::vector<std::string> names;
   for (const auto& chassis : system["chassis"])
      for (const auto& device : chassis["devices"])
         if (device["slot"] == 1)
            names.push_back(device["address"]);
   nlohmann::json out = system;
   out["pci"] = withModuleBridges(system["pci"], names, upstream, widths);
   return out;
}

// A description of the generated module that works at its widths: one label
// per lane.
std::string describedAt(uint32_t upstream, const std::vector<uint32_t>& widths)
{
   std::string ports, labels, sections;
   // Counts the upstream lanes and those of every downstream port. With 8 up and ports 4 and 4
   // this gives 16, so the labels run from L1 to L16, which fits LinkWidthPerLabel=1.
   uint32_t lanes = upstream;
   for (size_t k = 0; k < widths.size(); ++k)
   {
      ports += (k == 0 ? "" : ",") + std::to_string(k + 1);
      sections += "[DownstreamPort" + std::to_string(k + 1) + "]\nTraversalMap=d" + std::to_string(k) + "f0\n";
      lanes += widths[k];
   }
   for (uint32_t k = 1; k <= lanes; ++k)
      labels += (k == 1 ? "" : ",") + std::string("L") + std::to_string(k);
   return "[ModuleId]\nVendor=Zequora\nModel=ZQ PXIe-4410\n[ModuleParams]\nModuleStyle=Remote\n"
          "PossibleLinkTypes=KVX-x4\nDownstreamPorts=" + ports + "\nLabels=" + labels +
          "\nLinkWidthPerLabel=1\n[UpstreamPort]\nTraversalMap=d0f0,-\n" + sections;
}

// On every sample and on generated systems: remove the module's description,
// draft one, put it in place: the plug-in reports the module with the same
// ports as with its own description (labels aside).
TEST(ZqDescRepair, ADraftGivesTheModuleItsPorts)
{
   // One system to try, either a sample left alone or a sample whose slot-1 modules get new port
   // widths.
   struct tSystem
   {
      std::string name;
      std::string sample;
      uint32_t upstream = 0;  // 0: the sample as it is
      // One downstream port per entry, in port order; not looked at when upstream is 0.
      std::vector<uint32_t> widths;
   };
   std::vector<tSystem> systems = {{"one-chassis", "one-chassis", 0, {}},
                                   {"two-chassis", "two-chassis", 0, {}},
                                   {"finder-items", "finder-items", 0, {}}};
   // Sixteen systems, one to four ports at each of four widths, with the upstream port as wide as
   // the downstream ones. The entries after the loop add uneven widths and two chassis.
   for (uint32_t count = 1; count <= 4; ++count)
      for (uint32_t width : {1u, 4u, 8u, 16u})
         systems.push_back({std::to_string(count) + " ports x" + std::to_string(width), "one-chassis", width,
                            std::vector<uint32_t>(count, width)});
   systems.push_back({"x8 up, 2 ports x4", "one-chassis", 8, {4, 4}});
   systems.push_back({"x16 up, ports x4 x8 x4", "one-chassis", 16, {4, 8, 4}});
   systems.push_back({"x4 up, ports x1 x16", "one-chassis", 4, {1, 16}});
   systems.push_back({"2 chassis, x8", "two-chassis", 8, {8, 8}});
   systems.push_back({"2 chassis, x16 up, x4 x4", "two-chassis", 16, {4, 4}});

   plugintest::tPluginSystem system;
   std::string table = "system                      ports equal  draft\n";
   for (const tSystem& s : systems)
   {
      SCOPED_TRACE(s.name);
      system.use(s.sample);
      std::vector<std::string> modules;
      WIN32_FIND_DATAA found;
      HANDLE find = FindFirstFileA(system.path(std::string(kModules) + "*.ini").c_str(), &found);
      for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found))
         modules.push_back(found.cFileName);
      if (find != INVALID_HANDLE_VALUE)
         FindClose(find);
      if (s.upstream != 0)
      {
         // System and description are changed together: the sample's own description is written
         // for its own ports, and the comparison needs a starting answer from a description that
         // fits the new widths.
         system.setSystem(withModuleBridges(system.system(), s.upstream, s.widths));
         system.setDescription("ZQ PXIe-4410", describedAt(s.upstream, s.widths));
      }
      // Has to be taken before the descriptions are deleted, as it is the answer the drafts must
      // reproduce.
      const std::string before = portsAnswer(system);
      // every link module description of the folder goes
      for (const std::string& module : modules)
         if (zqtest::readFile(system.path(kModules + module)).find("ModuleStyle=Remote") != std::string::npos)
            DeleteFileA(system.path(kModules + module).c_str());
      const std::string drafts = system.path("drafts");
      const tRun run = runChecker("--system --draft " + quotedPath(drafts));
      EXPECT_TRUE(hasText(run, "[draft-written]")) << run.out;
      EXPECT_FALSE(hasText(run, "[draft-not-written]")) << run.out;
      unsigned written = 0;
      find = FindFirstFileA((drafts + "\\*.ini").c_str(), &found);
      for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found))
      {
         const std::string text = zqtest::readFile(drafts + "\\" + found.cFileName);
         // The draft must tell its reader about the labels on the panel, which is also why
         // portsAnswer leaves labels out of the comparison.
         EXPECT_NE(text.find("labels printed on the module's panel"), std::string::npos) << text;
         // Copied under the file name the checker chose, so the name of the draft is tested along
         // with its content.
         zqtest::writeFile(system.path(kModules + std::string(found.cFileName)), text);
         ++written;
      }
      if (find != INVALID_HANDLE_VALUE)
         FindClose(find);
      // the draft passes the checker, in its folder and on the live system
      const tRun check = runChecker("--system");
      EXPECT_EQ(check.exitCode, 0) << check.out;
      // The plug-in is started afresh and now has only the drafts to describe the link modules.
      const std::string after = portsAnswer(system);
      EXPECT_EQ(after, before) << run.out;
      char row[160];
      std::snprintf(row, sizeof row, "%-27s %-12s %u written, checker exit %d\n", s.name.c_str(),
                    after == before ? "yes" : "NO", written, static_cast<int>(check.exitCode));
      table += row;
   }
   std::printf("%s", table.c_str());
}

// Drafts go into the registered folder only when asked, and never over a file.
TEST(ZqDescRepair, DraftsNeverOverwriteAndStayOutOfTheRegisteredFolder)
{
   plugintest::tPluginSystem system;
   system.use("one-chassis");
   const std::string registered = system.path(kModules);
   const std::string own = zqtest::readFile(registered + "ZQ PXIe-4410.ini");
   // a description the device does not match (another model's name)
   zqtest::writeFile(registered + "ZQ PXIe-4410.ini", replaced(own, "Model=ZQ PXIe-4410", "Model=ZQ PXIe-4410B"));
   // The trailing backslash is cut off because it would stand right before the closing quote.
   // Naming the registered folder as the target must be refused just as a draft there without
   // --into-registered.
   const tRun refused = runChecker("--system --draft " + quotedPath(registered.substr(0, registered.size() - 1)));
   EXPECT_TRUE(hasText(refused, "drafts go there only with --into-registered")) << refused.out;
   // From here to the end of the test this result hides the helper function of the same name, so
   // exists(path) cannot be called below.
   const tRun exists = runChecker("--system --draft --into-registered");
   EXPECT_TRUE(hasText(exists, "the file exists (never overwritten)")) << exists.out;
   // The file must still hold the altered model name.
   EXPECT_NE(zqtest::readFile(registered + "ZQ PXIe-4410.ini"), own);
   // With the name free, the same command now has to succeed, and the drafted folder must pass a
   // full check of the live system.
   DeleteFileA((registered + "ZQ PXIe-4410.ini").c_str());
   const tRun into = runChecker("--system --draft --into-registered");
   EXPECT_TRUE(hasText(into, "[draft-written]")) << into.out;
   EXPECT_EQ(runChecker("--system").exitCode, 0);
}

}  // namespace
