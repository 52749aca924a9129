/*
 * Collects the findings and facts of a run and puts them out as compiler-style text lines or as
 * one JSON document. A file is opened with beginFile, receives findings through add and is closed
 * by endFile, which moves it into the file list; findings outside the open file go to a separate
 * list. add also finds the line number by reading the INI file again. finish writes the end of the
 * report and returns the exit code, so it comes last.
 */
#include "tools/zqdesccheck/tReport.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "pxidrivertools/StringUtil.h"
#include "tools/common/tJsonText.h"
#include "tools/common/tToolVersion.h"
#include "pxidrivertools/inifile/tIniDocument.h"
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
   return text.empty() ? nlohmann::json() : nlohmann::json(text);
}

// Every key is present in each finding, with null where there is nothing to say. The value has its
// own flag, because an empty value in the file differs from no value at all.
nlohmann::json toJson(const tFinding& f)
{
   nlohmann::json j;
   j["rule"] = f.rule;
   j["severity"] = severityName(f.severity);
   j["file"] = textOrNull(f.file);
   j["line"] = f.line > 0 ? nlohmann::json(f.line) : nlohmann::json();
   j["section"] = textOrNull(f.section);
   j["key"] = textOrNull(f.key);
   j["value"] = f.hasValue ? nlohmann::json(f.value) : nlohmann::json();
   j["expected"] = textOrNull(f.expected);
   j["message"] = f.message;
   j["hint"] = textOrNull(f.hint);
   return j;
}

// Lines as the INI reader counts them: a CR, an LF, a CR LF or LF CR pair,
// or a NUL ends one.
std::vector<std::string> linesOf(const std::string& path)
{
   // A path that cannot be converted or opened gives no lines, and lineOf then returns 0, meaning
   // no line number.
   std::vector<std::string> lines;
   std::wstring wide;
   tStatusRecord status;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8, status);
   // Binary mode is needed: text mode would turn CR LF into LF before the line ends are counted
   // below.
   FILE* file = status.isNotFatal() ? _wfopen(wide.c_str(), L"rb") : nullptr;
   if (file == nullptr)
      return lines;
   std::string text;
   char buffer[65536];
   size_t got = 0;
   while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      text.append(buffer, got);
   std::fclose(file);
   std::string line;
   for (size_t i = 0; i < text.size(); ++i)
   {
      const char c = text[i];
      if (c != '\r' && c != '\n' && c != '\0')
      {
         line += c;
         continue;
      }
      lines.push_back(line);
      line.clear();
      // Skips the second half of a pair only if it differs from the first. "a\r\n\nb" gives three
      // lines: "a", an empty one and "b". Two equal characters, such as LF LF, end two lines.
      if ((c == '\r' || c == '\n') && i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') &&
          text[i + 1] != c)
         ++i;
   }
   if (!line.empty())
      lines.push_back(line);
   return lines;
}

std::string trimmed(const std::string& text)
{
   const size_t from = text.find_first_not_of(" \t");
   if (from == std::string::npos)
      return std::string();
   return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

bool sameName(const std::string& a, const std::string& b, bool exactCase)
{
   return nZqPxiDriverTools_1_0::iniCompareNames(a.c_str(), b.c_str(), exactCase ? 1 : 0) == 0;
}

// The section a header line names, or false for a line that is none.
bool headerOf(const std::string& line, std::string& name)
{
   std::string text = trimmed(line);
   // A byte order mark stands before the first line's text; left in place, it would hide a header
   // there.
   if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
      text = trimmed(text.substr(3));
   if (text.empty() || text[0] != '[')
      return false;
   const size_t close = text.find(']');
   if (close == std::string::npos)
      return false;
   // Text after the bracket is ignored and blanks inside are cut: "[ Ports ] x" names "Ports".
   name = trimmed(text.substr(1, close - 1));
   return true;
}

}  // namespace

// Returns the line, counted from 1, of the key within the section. Without a key, or when it is
// not found, this is the section's first header line; 0 means that the section was not found. A
// section that appears twice is searched in both places.
int32_t lineOf(const std::string& path, const std::string& section, const std::string& key, bool exactCase)
{
   if (section.empty())
      return 0;
   const std::vector<std::string> lines = linesOf(path);
   int32_t header = 0;
   bool inSection = false;
   for (size_t i = 0; i < lines.size(); ++i)
   {
      std::string name;
      if (headerOf(lines[i], name))
      {
         inSection = sameName(name, section, exactCase);
         if (inSection && header == 0)
            header = static_cast<int32_t>(i + 1);
         continue;
      }
      if (!inSection || key.empty())
         continue;
      const size_t equals = lines[i].find('=');
      if (equals != std::string::npos && sameName(trimmed(lines[i].substr(0, equals)), key, exactCase))
         return static_cast<int32_t>(i + 1);
   }
   return header;
}

tReport& tReport::get()
{
   static tReport report;
   return report;
}

void tReport::configure(bool json, bool quiet, bool warningsAsErrors)
{
   _json = json;
   _quiet = quiet;
   _warningsAsErrors = warningsAsErrors;
}

void tReport::say(const char* format, ...)
{
   // In JSON mode nothing else may reach stdout, or the output would no longer be one document.
   if (_json || _quiet)
      return;
   va_list arguments;
   va_start(arguments, format);
   nZqTools::vprintShown(stdout, format, arguments);
   va_end(arguments);
}

void tReport::beginFile(const std::string& path, const std::string& kind)
{
   _currentFile = path;
   _current = nlohmann::json::object();
   _current["path"] = path;
   _current["kind"] = kind;
   _current["findings"] = nlohmann::json::array();
   _inFile = true;
   say("%s\n", path.c_str());
}

// Refers to the open file's object; endFile copies it to the list and clears it, so facts must be
// set before then.
nlohmann::json& tReport::fileFacts()
{
   return _current;
}

void tReport::endFile(const std::string& verdict, int32_t type)
{
   if (!_inFile)
      return;
   _current["verdict"] = verdict;
   _current["type"] = type != 0 ? nlohmann::json(type) : nlohmann::json();
   ++_files;
   _valid += verdict == "valid" ? 1 : 0;
   _fileList.push_back(_current);
   _current = nlohmann::json();
   // Kept for reopenLastFile, which needs the path to match later findings to this file.
   _lastFile = _currentFile;
   _currentFile.clear();
   _inFile = false;
}

tFinding findingAt(const char* rule, tSeverity severity, const std::string& section, const std::string& key,
                   const std::string& message, const std::string& hint)
{
   tFinding finding;
   finding.rule = rule;
   finding.severity = severity;
   finding.section = section;
   finding.key = key;
   finding.message = message;
   finding.hint = hint;
   return finding;
}

// Undoes endFile, counters included: with 3 files of which 2 are valid, reopening a valid one
// leaves 2 and 1, and the next endFile restores them. The entry is copied before it is erased.
void tReport::reopenLastFile()
{
   if (_inFile || _fileList.empty())
      return;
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
   if (!_inFile)
   {
      add(finding);
      return;
   }
   // Call this with no file open, since endFile is what sets the verdict read here. Verdict and
   // type are kept and passed back unchanged, so a late finding does not alter them.
   const std::string verdict = _current["verdict"];
   const int32_t type = _current["type"].is_number() ? _current["type"].get<int32_t>() : 0;
   add(finding);
   endFile(verdict, type);
}

void tReport::add(tFinding finding)
{
   if (finding.file.empty())
      finding.file = _currentFile;
   if (finding.line == 0 && !finding.section.empty() && !finding.file.empty() && finding.file != "system" &&
       finding.file.compare(0, 5, "HKLM\\") != 0)
      finding.line = lineOf(finding.file, finding.section, finding.key, finding.exactCase);
   // Notes are not counted, so they never affect the exit code.
   if (finding.severity == kError)
      ++_errors;
   else if (finding.severity == kWarning)
      ++_warnings;
   if (!_json)
   {
      // Printed in quiet mode too, since quiet silences say() but not findings.
      std::string where = finding.file.empty() ? std::string("zqdesccheck") : finding.file;
      if (finding.line > 0)
         where += ":" + std::to_string(finding.line);
      nZqTools::printShown(stdout, "%s: %s: %s [%s]\n", where.c_str(), severityName(finding.severity), finding.message.c_str(),
                  finding.rule.c_str());
      if (!finding.hint.empty())
         nZqTools::printShown(stdout, "%s: note: %s [%s]\n", where.c_str(), finding.hint.c_str(), finding.rule.c_str());
   }
   if (_inFile && finding.file == _currentFile)
      _current["findings"].push_back(toJson(finding));
   else
      _otherFindings.push_back(toJson(finding));
}

// A missing prerequisite outranks faults. Two warnings and no error give the valid code, unless
// warnings count as errors.
int tReport::exitCode() const
{
   if (_missing)
      return kExitMissing;
   if (_failed || _errors > 0 || (_warningsAsErrors && _warnings > 0))
      return kExitFaulty;
   return kExitValid;
}

int tReport::finish(const std::string& mode)
{
   const int code = exitCode();
   if (_json)
   {
      nlohmann::json doc;
      doc["tool"] = "zqdesccheck";
      doc["version"] = nZqTools::releaseVersion();
      doc["mode"] = mode;
      doc["files"] = _fileList;
      doc["findings"] = _otherFindings;
      doc["system"] = _system.empty() ? nlohmann::json() : _system;
      doc["summary"] = {{"files", _files},     {"valid", _valid},  {"errors", _errors},
                        {"warnings", _warnings}, {"exitCode", code}};
      std::printf("%s\n", nZqTools::jsonDocument(std::move(doc), 2).c_str());
      return code;
   }
   // Uses printf directly, so the summary line appears even in quiet mode.
   std::printf("zqdesccheck: %u files checked, %u valid; %u errors, %u warnings%s\n", _files, _valid, _errors,
               _warnings, _warningsAsErrors && _warnings > 0 ? " (warnings count as errors)" : "");
   return code;
}

}  // namespace nZqDescCheck
