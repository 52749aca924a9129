/*
 * Gathers the findings, causes and running text of a run, puts them out as text, JSON, SARIF or
 * GitHub workflow commands, and derives the exit code. All callers share the one report of
 * tReport::get. A file is opened with beginFile and closed with endFile; add completes a finding's
 * place, and emit counts it and prints or stores it. Text and GitHub findings go out as they come,
 * unless causesFirst holds the text back, while JSON and SARIF are written whole by finish. The
 * settings therefore belong before the first finding and finish after the last.
 */
#include "tools/zqdesccheck/judgement/tReport.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <vector>

#include "pxidrivertools/StringUtil.h"
#include "tools/common/tJsonText.h"
#include "tools/common/tToolVersion.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "tools/zqdesccheck/text/tIniLines.h"
#include "zqerr/tStatusRecord.h"
#include "zqkvxpxi.h"

namespace nZqDescCheck {

namespace {

const char* severityName(tSeverity severity)
{
   switch (severity)
   {
   case kError: return "error";
   case kWarning: return "warning";
   default: return "note";
   }
}

nlohmann::json textOrNull(const std::string& text)
{
   // JSON output shows a text that was not given as null, not as "".
   return text.empty() ? nlohmann::json() : nlohmann::json(text);
}

nlohmann::json toJson(const tFinding& f)
{
   // Every key is written for every finding, so a consumer need not test for its presence. Lines
   // and columns count from 1, and 0 means unknown. `value` goes by hasValue and not by its text,
   // since an empty value in a file is a fact of its own: "" and null differ here.
   nlohmann::json j;
   j["rule"] = f.rule;
   j["severity"] = severityName(f.severity);
   j["file"] = textOrNull(f.file);
   j["line"] = f.line > 0 ? nlohmann::json(f.line) : nlohmann::json();
   j["column"] = f.column > 0 ? nlohmann::json(f.column) : nlohmann::json();
   j["section"] = textOrNull(f.section);
   j["key"] = textOrNull(f.key);
   j["value"] = f.hasValue ? nlohmann::json(f.value) : nlohmann::json();
   j["expected"] = textOrNull(f.expected);
   j["message"] = f.message;
   j["hint"] = textOrNull(f.hint);
   return j;
}

}  // namespace

namespace {

// One row per rule. allRules and the rule list of the SARIF output are both built from this table,
// so a rule left out of it is missing from both.
struct tRuleText
{
   const char* id;
   const char* text;
};

// What each rule says, as the README's table says it.
const tRuleText kRuleTexts[] = {
   {kRuleFileMissing, "A named file, folder or pattern names nothing."},
   {kRuleUnreadable, "The file cannot be opened or read, or is a folder."},
   {kRuleEncoding, "UTF-16 or UTF-32 text, with or without a byte-order mark."},
   {kRuleNotListed, "The file lies in its kind's registered folder, but the database's listing never takes it."},
   {kRuleOutsideFolder, "The file is not in the registered folder of its kind: the plug-in reads it once installed."},
   {kRuleNearName, "A backup or near name (X.ini~, X.inix) that the listing \"*.ini\" takes as a description."},
   {kRuleOtherKind, "The file looks like another kind's description."},
   {kRuleKeyMissing, "A required key, or its section, is missing (an empty value counts as missing)."},
   {kRuleKeyCase, "An optional key written in another letter case, which the reader does not find."},
   {kRuleOverridden, "A repeated key's earlier value, which the reader replaces by the later one."},
   {kRuleValue, "A value not of the form it must have, or not one of those allowed."},
   {kRuleValueRange, "A number out of its field's range (a device beyond 31, a function beyond 7)."},
   {kRuleValueCase, "A value in another letter case that the database takes for another."},
   {kRuleListItem, "A DownstreamPorts item that, as written, names no port section."},
   {kRuleListBlank, "A list item with blanks around it, kept as written."},
   {kRuleIdEmpty, "Vendor or Model is empty: no device is ever matched."},
   {kRuleMapToken, "A traversal map token the slot path refuses."},
   {kRuleMapsNotWalked, "The maps are checked against the live bridges only: run --system."},
   {kRuleLabelCount, "Fewer labels than downstream ports plus the upstream link's."},
   {kRuleLabelWidth, "At no link width do the labels give every port one and come out even."},
   {kRulePortsDropped, "Ports the file describes that the host is never told of."},
   {kRuleLinkTypes, "PossibleLinkTypes names a width at which the labels do not work out."},
   {kRuleDuplicate, "An earlier file of the folder has the same vendor and model."},
   {kRuleShadowed, "The database uses another file of the folder for the module, or this file hides another."},
   {kRuleTypeCheck, "No type of the kind takes the file."},
   {kRuleRequestFails, "The file makes the database's whole request for its type fail."},
   {kRuleTreeDepth, "Components nested deeper than a PCI hierarchy allows."},
   {kRuleRegistry, "A registry value the plug-in cannot use."},
   {kRuleFolder, "A description folder cannot be listed."},
   {kRuleNoDescription, "A slot-1 device that no description matches."},
   {kRuleElsewhere, "A link module in a slot other than slot 1, which discovery does not read."},
   {kRuleWalk, "The walk of a module's ports fails."},
   {kRuleUnlabelled, "Ports the labels run out before: the host is not told of them."},
   {kRuleLibrary, "A platform library cannot be loaded or read."},
   {kRuleFinder, "A finder item cannot be read."},
   {kRuleInitialize, "Initialization fails."},
   {kRuleFixNotWritten, "--fix could not write the file, or an edit did not read back as meant: the file is as it was."},
   {kRuleDrafted, "--draft wrote a draft description for a slot-1 device no description matches."},
   {kRuleDraft, "--draft wrote no draft for a device, or one that does not pass."},
};

}  // namespace

const std::vector<std::string>& allRules()
{
   // Built at the first call and kept for the rest of the run, so callers may hold on to the
   // reference.
   static const std::vector<std::string> rules = [] {
      std::vector<std::string> ids;
      for (const tRuleText& rule : kRuleTexts)
         ids.push_back(rule.id);
      return ids;
   }();
   return rules;
}

tReport::tReport() = default;
tReport::~tReport() = default;

tReport& tReport::get()
{
   // Created at the first call; settings, counters and findings are shared by everyone who calls
   // get.
   static tReport report;
   return report;
}

void tReport::configure(tFormat format, bool quiet, bool warningsAsErrors)
{
   _format = format;
   _quiet = quiet;
   _warningsAsErrors = warningsAsErrors;
}

void tReport::causesFirst(bool verbose)
{
   // From here on `write` collects text in _detail, and finish prints it below the causes. Text
   // written earlier is out already and stays above them.
   _causesFirst = true;
   _verbose = verbose;
}

std::string tCause::line() const
{
   std::string text = subject + ": " + host + ": " + cause;
   if (!fix.empty())
      text += "; fix: " + fix;
   return text;
}

bool tReport::hasCause(const std::string& subject) const
{
   // The subject is the key: causes are told apart by its exact text alone.
   for (const tCause& each : _causes)
      if (each.subject == subject)
         return true;
   return false;
}

void tReport::extendCause(const std::string& subject, const std::string& more)
{
   // Adds to a cause already recorded; a subject without one is passed over in silence, so
   // addCause must come first.
   for (tCause& each : _causes)
      if (each.subject == subject)
         each.cause += more;
}

void tReport::addCause(const tCause& cause)
{
   // The first cause given for a subject stays, and later ones for it are dropped; use extendCause
   // to say more.
   if (!hasCause(cause.subject))
      _causes.push_back(cause);
}

void tReport::dropDetailSince(size_t mark)
{
   // `mark` is a length of _detail noted earlier. The test matters because resize would otherwise
   // lengthen a shorter text with null characters. When text is printed directly, _detail is empty
   // and nothing happens.
   if (mark < _detail.size())
      _detail.resize(mark);
}

void tReport::write(const std::string& text)
{
   // Noted while the text passes through, so that finish explains the code once, and only if a
   // reader has met it.
   if (text.find("-388801") != std::string::npos)
      _softwareFaultSaid = true;
   if (_causesFirst)
      _detail += text;
   else
      nZqTools::printShown(stdout, "%s", text.c_str());
}

void tReport::setRule(const std::string& rule, bool on)
{
   // Rules are on unless listed in _disabled, so a rule nobody has set is reported.
   if (on)
      _disabled.erase(rule);
   else
      _disabled.insert(rule);
}

const tIniLines& tReport::linesOf(const std::string& path)
{
   // The lines of one file are kept, as findings tend to come file by file. The reference lasts
   // only until another path is asked for: do not hold it across a call that may add a finding.
   if (!_lines || _lines->path() != path)
      _lines.reset(new tIniLines(path));
   return *_lines;
}

void tReport::say(const char* format, ...)
{
   // Running text is for the text format alone, since in the others it would break up the output.
   // `quiet` silences it here, but not the findings, which emit hands to `write` itself.
   if (_format != kFormatText || _quiet)
      return;
   va_list arguments;
   va_start(arguments, format);
   va_list again;
   // Measuring uses up `arguments`; the formatting below needs a copy of its own, taken before
   // that.
   va_copy(again, arguments);
   const int length = std::vsnprintf(nullptr, 0, format, arguments);
   va_end(arguments);
   if (length > 0)
   {
      // One byte more for the null that vsnprintf writes, taken off again afterwards: "a\n" has
      // length 2, is formatted into 3 bytes and cut back to 2. A negative length, a format error,
      // writes nothing.
      std::string text(static_cast<size_t>(length) + 1, '\0');
      std::vsnprintf(&text[0], text.size(), format, again);
      text.resize(static_cast<size_t>(length));
      write(text);
   }
   va_end(again);
}

void tReport::beginFile(const std::string& path, const std::string& kind)
{
   // Starts a fresh entry. An entry still open would be overwritten and never counted, so call
   // endFile before the next beginFile.
   _currentFile = path;
   _current = nlohmann::json::object();
   _current["path"] = path;
   _current["kind"] = kind;
   _current["findings"] = nlohmann::json::array();
   _inFile = true;
   say("%s\n", path.c_str());
}

nlohmann::json& tReport::fileFacts()
{
   // The open file's entry itself, for callers to add facts to. Do so before endFile, which stores
   // a copy and empties this one.
   return _current;
}

void tReport::endFile(const std::string& verdict, int32_t type)
{
   // Without an open file nothing is counted, so a second call in a row does no harm to the
   // totals.
   if (!_inFile)
      return;
   _current["verdict"] = verdict;
   // Type 0 stands for no type and is shown as null.
   _current["type"] = type != 0 ? nlohmann::json(type) : nlohmann::json();
   // Every entry has the documented keys: null where the file gave none.
   for (const char* key : {"vendor", "model"})
      if (!_current.contains(key))
         _current[key] = nullptr;
   ++_files;
   // Only the exact verdict "valid" counts; any other text leaves the file among those checked.
   _valid += verdict == "valid" ? 1 : 0;
   _fileList.push_back(_current);
   _current = nlohmann::json();
   // Kept for reopenLastFile, and so taken before the current name is cleared.
   _lastFile = _currentFile;
   _currentFile.clear();
   _inFile = false;
}

tFinding findingAt(const char* rule, tSeverity severity, const std::string& section, const std::string& key,
                   const std::string& message, const std::string& hint)
{
   // File, line and column are left open: add fills in the current file and looks the line up by
   // section and key.
   tFinding finding;
   finding.rule = rule;
   finding.severity = severity;
   finding.section = section;
   finding.key = key;
   finding.message = message;
   finding.hint = hint;
   return finding;
}

void tReport::reopenLastFile()
{
   if (_inFile || _fileList.empty())
      return;
   // Undoes endFile: the entry leaves the list and both counters go back, so that closing it again
   // counts the file once. With 3 files of which 2 are valid, the last among them, the totals fall
   // to 2 and 1 and return to 3 and 2.
   _current = _fileList.back();
   _fileList.erase(_fileList.size() - 1);
   --_files;
   _valid -= _current["verdict"] == "valid" ? 1 : 0;
   _currentFile = _lastFile;
   _inFile = true;
}

void tReport::addToLastFile(const tFinding& finding)
{
   reopenLastFile();
   // No file has been closed yet, so the finding is added like any other, outside the files.
   if (!_inFile)
   {
      add(finding);
      return;
   }
   // Call this after endFile, which has put verdict and type into the entry. They are copied here
   // and given back to endFile unchanged, so even an added error does not alter the verdict.
   const std::string verdict = _current["verdict"];
   const int32_t type = _current["type"].is_number() ? _current["type"].get<int32_t>() : 0;
   add(finding);
   endFile(verdict, type);
}

namespace {

// A GitHub workflow command's message, and (`property`) a property's value.
std::string githubEscaped(const std::string& text, bool property)
{
   std::string out;
   // Each character is replaced in one pass, so the % of an inserted "%0A" is not escaped again.
   // Colons and commas separate properties and are escaped only there: "C:\a,b.ini" becomes
   // "C%3A\a%2Cb.ini", while a message keeps them readable.
   for (char c : text)
      if (c == '%')
         out += "%25";
      else if (c == '\r')
         out += "%0D";
      else if (c == '\n')
         out += "%0A";
      else if (property && c == ':')
         out += "%3A";
      else if (property && c == ',')
         out += "%2C";
      else
         out += c;
   return out;
}

}  // namespace

void tReport::emit(const tFinding& finding)
{
   // Counted in every format, as the exit code depends on it; notes are not counted.
   if (finding.severity == kError)
      ++_errors;
   else if (finding.severity == kWarning)
      ++_warnings;
   if (_format == kFormatText)
   {
      // A finding that belongs to no file is shown under the tool's name.
      std::string where = finding.file.empty() ? std::string("zqdesccheck") : finding.file;
      if (finding.line > 0)
         where += ":" + std::to_string(finding.line);
      write(where + ": " + severityName(finding.severity) + ": " + finding.message + " [" + finding.rule + "]\n");
      if (!finding.hint.empty())
         write(where + ": note: " + finding.hint + " [" + finding.rule + "]\n");
   }
   else if (_format == kFormatGithub)
   {
      // ::error file=F,line=L,col=C,title=RULE::message (notes as notices)
      const char* command = finding.severity == kError ? "error" : finding.severity == kWarning ? "warning" : "notice";
      std::string properties;
      // "system" and registry keys stand in the file field without being files, so no annotation
      // may point at them.
      const bool inFile = !finding.file.empty() && finding.file != "system" && finding.file.compare(0, 5, "HKLM\\") != 0;
      if (inFile)
         properties += "file=" + githubEscaped(finding.file, true);
      if (inFile && finding.line > 0)
         properties += ",line=" + std::to_string(finding.line);
      // A column is given only along with its line, and a line only along with its file.
      if (inFile && finding.line > 0 && finding.column > 0)
         properties += ",col=" + std::to_string(finding.column);
      properties += std::string(properties.empty() ? "" : ",") + "title=" + githubEscaped(finding.rule, true);
      std::string message = finding.message;
      // With no file property to carry it, the subject goes in front of the message.
      if (!inFile && !finding.file.empty())
         message = finding.file + ": " + message;
      // The line break becomes %0A below, which keeps the command on a single line.
      if (!finding.hint.empty())
         message += "\n" + finding.hint;
      nZqTools::printShown(stdout, "::%s %s::%s\n", command, properties.c_str(), githubEscaped(message, false).c_str());
   }
   // SARIF is written as one document at the end, so the findings wait for finish.
   if (_format == kFormatSarif)
      _all.push_back(finding);
   // Being inside a file is not enough: a finding about another file or the system that turns up
   // meanwhile goes to the general list.
   if (_inFile && finding.file == _currentFile)
      _current["findings"].push_back(toJson(finding));
   else
      _otherFindings.push_back(toJson(finding));
}

void tReport::add(tFinding finding)
{
   // A disabled rule prints nothing and does not touch _errors, so it cannot change the exit code;
   // its errors are only tallied apart.
   if (!ruleOn(finding.rule))
   {
      _suppressedErrors += finding.severity == kError ? 1 : 0;
      return;
   }
   // Must come before the line is looked up, which needs the file's name.
   if (finding.file.empty())
      finding.file = _currentFile;
   std::vector<tIniLines::tPlace> overridden;
   // A line given by the caller is kept. Otherwise section and key lead to it, provided that the
   // finding is about a real file and not the system or a registry key.
   if (finding.line == 0 && !finding.section.empty() && !finding.file.empty() && finding.file != "system" &&
       finding.file.compare(0, 5, "HKLM\\") != 0)
   {
      const tIniLines& lines = linesOf(finding.file);
      // The same search fills in the column and the places of the key's earlier values, which the
      // notes below are made from.
      if (!finding.key.empty())
         finding.line = lines.keyLine(finding.section, finding.key, finding.exactCase, &overridden, &finding.column);
      // A key that is not in the file has no line of its own, so its section's header is named
      // instead.
      if (finding.line == 0)
         finding.line = lines.sectionLine(finding.section, finding.exactCase);
   }
   emit(finding);
   // The reader keeps the last value of a repeated key: the lines it replaced.
   if (!ruleOn(kRuleOverridden))
      return;
   for (const tIniLines::tPlace& earlier : overridden)
   {
      tFinding note;
      note.rule = kRuleOverridden;
      note.severity = kNote;
      note.file = finding.file;
      note.line = earlier.line;
      note.section = finding.section;
      note.key = finding.key;
      note.value = earlier.value;
      note.hasValue = true;
      note.message = "[" + finding.section + "] " + finding.key + "=\"" + earlier.value +
                     "\" here is overridden: the reader keeps the value of line " + std::to_string(finding.line);
      emit(note);
   }
}

int tReport::exitCode() const
{
   // Something missing outweighs errors: a run with both returns kExitMissing. Warnings matter
   // only when configure made them count as errors.
   if (_missing)
      return kExitMissing;
   if (_failed || _errors > 0 || (_warningsAsErrors && _warnings > 0))
      return kExitFaulty;
   return kExitValid;
}

namespace {

// A path as a URI: an absolute one ("C:\\d\\x.ini") as "file:///C:/d/x.ini",
// another with forward slashes; bytes other than letters, digits and "-._~/:"
// percent-encoded.
std::string uriOf(const std::string& path)
{
   std::string text = path;
   for (char& c : text)
      c = c == '\\' ? '/' : c;
   const bool drive = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                      text[2] == '/';
   std::string out = drive ? "file:///" : text.compare(0, 2, "//") == 0 ? "file:" : !text.empty() && text[0] == '/' ? "file://" : "";
   for (char c : text)
   {
      const unsigned char b = static_cast<unsigned char>(c);
      if (std::isalnum(b) || std::strchr("-._~/:", c) != nullptr)
         out += c;
      else
      {
         // Room for the percent sign, two hex digits and the null: a blank becomes %20.
         char escaped[4];
         std::snprintf(escaped, sizeof escaped, "%%%02X", b);
         out += escaped;
      }
   }
   return out;
}

const char* sarifLevel(tSeverity severity)
{
   // These words are fixed by SARIF, whatever severityName calls the severities elsewhere.
   return severity == kError ? "error" : severity == kWarning ? "warning" : "note";
}

}  // namespace

// "; causes: A, B" for the summary line, or empty.
std::string tReport::causesNamed() const
{
   // Two causes give "; causes: A, B", one gives "; cause: A", and none gives an empty text, so
   // the summary can append the result as it is.
   std::string named;
   for (const tCause& each : _causes)
      named += (named.empty() ? "" : ", ") + each.subject;
   return named.empty() ? named : std::string(_causes.size() > 1 ? "; causes: " : "; cause: ") + named;
}

int tReport::finish(const std::string& mode)
{
   // Worked out once, so that the number inside a JSON or SARIF document and the one returned
   // agree.
   const int code = exitCode();
   const std::string summary = "zqdesccheck: " + std::to_string(_files) + " files checked, " + std::to_string(_valid) +
                               " valid; " + std::to_string(_errors) + " errors, " + std::to_string(_warnings) +
                               " warnings" +
                               (_warningsAsErrors && _warnings > 0 ? " (warnings count as errors)" : "") +
                               causesNamed();
   if (_format == kFormatJson)
   {
      nlohmann::json doc;
      doc["tool"] = "zqdesccheck";
      doc["version"] = nZqTools::releaseVersion();
      doc["mode"] = mode;
      doc["files"] = _fileList;
      doc["findings"] = _otherFindings;
      // An empty _system is written as null, which tells a run without system facts from one whose
      // lists came out empty.
      if (!_system.empty())
      {
         // The live system's parts, empty (or null) where they could not be read.
         for (const char* key : {"finderItems", "chassis", "devices"})
            if (!_system.contains(key))
               _system[key] = nlohmann::json::array();
         if (!_system.contains("initialize"))
            _system["initialize"] = nullptr;
      }
      doc["system"] = _system.empty() ? nlohmann::json() : _system;
      nlohmann::json causes = nlohmann::json::array();
      for (const tCause& each : _causes)
         causes.push_back({{"subject", each.subject},
                           {"host", each.host},
                           {"cause", each.cause},
                           {"fix", textOrNull(each.fix)},
                           {"line", each.line()}});
      doc["causes"] = causes;
      doc["summary"] = {{"files", _files},     {"valid", _valid},  {"errors", _errors},
                        {"warnings", _warnings}, {"exitCode", code}};
      std::printf("%s\n", nZqTools::jsonDocument(std::move(doc), 2).c_str());
      return code;
   }
   if (_format == kFormatSarif)
   {
      nlohmann::json rules = nlohmann::json::array();
      // All rules are listed, also those without a result in this run.
      for (const tRuleText& rule : kRuleTexts)
         rules.push_back({{"id", rule.id}, {"shortDescription", {{"text", rule.text}}}});
      nlohmann::json results = nlohmann::json::array();
      for (const tFinding& f : _all)
      {
         nlohmann::json result;
         result["ruleId"] = f.rule;
         result["level"] = sarifLevel(f.severity);
         std::string text = nZqTools::shownLine(f.message);
         if (!f.hint.empty())
            text += "\n" + nZqTools::shownLine(f.hint);
         // The same test as for GitHub: what is not a file gets no location, and its name goes in
         // front of the message.
         const bool inFile = !f.file.empty() && f.file != "system" && f.file.compare(0, 5, "HKLM\\") != 0;
         if (!inFile && !f.file.empty())
            text = nZqTools::shownLine(f.file) + ": " + text;
         result["message"] = {{"text", text}};
         if (inFile)
         {
            nlohmann::json physical;
            physical["artifactLocation"] = {{"uri", uriOf(f.file)}};
            // SARIF counts lines from 1, so an unknown line leaves the region out and the result
            // points at the whole file.
            if (f.line > 0)
            {
               physical["region"] = {{"startLine", f.line}};
               if (f.column > 0)
                  physical["region"]["startColumn"] = f.column;
            }
            result["locations"] = nlohmann::json::array({{{"physicalLocation", physical}}});
         }
         results.push_back(result);
      }
      nlohmann::json driver = {{"name", "zqdesccheck"}, {"version", nZqTools::releaseVersion()}, {"rules", rules}};
      nlohmann::json log = {
         {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
         {"version", "2.1.0"},
         {"runs", nlohmann::json::array({{{"tool", {{"driver", driver}}},
                                          {"results", results},
                                          {"invocations", nlohmann::json::array({{{"executionSuccessful", true},
                                                                                   {"exitCode", code}}})}}})}};
      std::printf("%s\n", nZqTools::jsonDocument(std::move(log), 2).c_str());
      // The summary goes to stderr so that stdout holds nothing but the document and can be parsed
      // as it is.
      std::fprintf(stderr, "%s\n", summary.c_str());
      return code;
   }
   // The commands have been printed by emit already; only the summary is left.
   if (_format == kFormatGithub)
   {
      std::fprintf(stderr, "%s\n", summary.c_str());
      return code;
   }
   // The causes first, one line each; what -388801 means once; then the detail.
   const char* const softwareFault =
      "(-388801 kKvxManErrSoftwareFault is the code the host is given for any failure inside discovery: the lines"
      " here say which)\n";
   if (_causesFirst)
   {
      if (!_quiet)
      {
         for (const tCause& each : _causes)
         {
            nZqTools::printShown(stdout, "%s\n", each.line().c_str());
            // Cause lines do not pass through `write`, so they are searched for the code here,
            // before the explanation below is decided on.
            _softwareFaultSaid = _softwareFaultSaid || each.line().find("-388801") != std::string::npos;
         }
         if (_softwareFaultSaid)
            std::printf("%s", softwareFault);
         if (!_causes.empty())
            std::printf("\n");
      }
      // Printed even when quiet: running text never got in then, so what is held back here is the
      // findings.
      nZqTools::printShown(stdout, "%s", _detail.c_str());
      _detail.clear();
   }
   else if (_softwareFaultSaid && !_quiet)
      std::printf("%s", softwareFault);
   std::printf("%s\n", summary.c_str());
   return code;
}

}  // namespace nZqDescCheck
