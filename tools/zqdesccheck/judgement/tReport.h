// What the checker says, in the forms an integrator's build can use: prose
// for a reader, every finding on a line of its own as compilers write them
// ("FILE:LINE: error: message [rule-id]"), one JSON document (--json), a
// SARIF 2.1.0 log (--format sarif) or GitHub Actions workflow commands
// (--format github). --quiet keeps only the findings and the summary line.
// Rules may be turned off (and on again). The exit code follows from what was
// found.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/zqdesccheck/judgement/tRules.h"

namespace nZqDescCheck {

enum tSeverity
{
   kError,
   kWarning,
   kNote,
};

// The exit codes.
enum tExitCode
{
   kExitValid = 0,     // every description valid, the live system sound
   kExitFaulty = 1,    // a description or the live system is faulty
   kExitUsage = 2,     // a usage error
   kExitMissing = 3,   // a named file or folder does not exist or cannot be read
};

struct tFinding
{
   std::string rule;       // a rule id of the README's table
   tSeverity severity = kError;
   std::string file;       // empty: the file being checked (none: the system)
   int32_t line = 0;       // 0: no line
   int32_t column = 0;     // 0: not known
   std::string section;
   std::string key;
   std::string value;      // as written
   bool hasValue = false;
   std::string expected;
   std::string message;
   std::string hint;
   bool exactCase = true;  // names in the file compared exactly (for finding the line)
};

// One cause of a broken system, for the lines the live report starts with:
// what the host sees, the cause, and the fix.
struct tCause
{
   std::string subject;   // what it is about: a registry value, a library, "chassis 1 slot 1 ..."
   std::string host;      // what the host sees ("initialize fails with -388801", "not found")
   std::string cause;
   std::string fix;       // empty where there is none to give
   std::string line() const;
};

// A finding at a section and key of the file being checked (its line found
// when the finding is added).
tFinding findingAt(const char* rule, tSeverity severity, const std::string& section, const std::string& key,
                   const std::string& message, const std::string& hint = std::string());

class tIniLines;

// The forms of output.
enum tFormat
{
   kFormatText,    // prose and compiler-style lines
   kFormatJson,    // one JSON document
   kFormatSarif,   // one SARIF 2.1.0 log
   kFormatGithub,  // GitHub Actions workflow commands, one per finding
};

// Every rule id the checker has, in the README's order.
const std::vector<std::string>& allRules();

class tReport
{
public:
   static tReport& get();

   void configure(tFormat format, bool quiet, bool warningsAsErrors);
   bool json() const { return _format == kFormatJson; }
   tFormat format() const { return _format; }
   // Findings of a rule turned off are neither shown nor counted.
   void setRule(const std::string& rule, bool on);
   bool ruleOn(const std::string& rule) const { return _disabled.count(rule) == 0; }
   // Errors of rules turned off (a faulty file whose every error is off passes).
   unsigned suppressedErrors() const { return _suppressedErrors; }
   unsigned errors() const { return _errors; }

   // The live system's report: the causes first, then the detail (held back
   // until finish), the chassis that are sound in one line each unless verbose.
   void causesFirst(bool verbose);
   bool verbose() const { return _verbose; }

   // A cause (one per subject: a second one of the same subject is dropped,
   // it is the same cause seen from a later step).
   void addCause(const tCause& cause);
   bool hasCause(const std::string& subject) const;
   // Adds to the cause of a subject (nothing when it has none).
   void extendCause(const std::string& subject, const std::string& more);
   size_t causeCount() const { return _causes.size(); }

   // Where the held-back detail stands, and the findings counted so far: a step
   // that found nothing to say may put one line in place of its detail.
   size_t detailMark() const { return _detail.size(); }
   unsigned findingCount() const { return _errors + _warnings; }
   void dropDetailSince(size_t mark);

   // Prose for a reader, printf-like: left out with --quiet and --json.
   void say(const char* format, ...)
#ifdef __GNUC__
      __attribute__((format(printf, 2, 3)))
#endif
      ;

   // One file's report: its findings go to it until endFile.
   void beginFile(const std::string& path, const std::string& kind);
   // The current file's JSON object, for its facts (vendor, model, layout).
   nlohmann::json& fileFacts();
   // verdict: "valid", "faulty", "refused", "left-out"; type 0: none.
   void endFile(const std::string& verdict, int32_t type);

   // The file ended last takes findings again until endFile (a verdict
   // the folder check changes once it has seen the files before it).
   void reopenLastFile();
   // Adds a finding to the file ended last, keeping its verdict.
   void addToLastFile(const tFinding& finding);

   // Prints the finding (and its hint as a note) and keeps it for the JSON
   // document and the exit code.
   void add(tFinding finding);

   // The --system part of the JSON document.
   nlohmann::json& system() { return _system; }

   // A named file or folder that does not exist or cannot be read.
   void missing() { _missing = true; }
   // The live system or a check failed without a finding of its own.
   void failed() { _failed = true; }

   int exitCode() const;
   // The summary line, then (--json) the document; returns the exit code.
   int finish(const std::string& mode);

private:
   tReport();
   ~tReport();
   // Shows one finding in the chosen form and keeps it for the documents.
   void emit(const tFinding& finding);
   const tIniLines& linesOf(const std::string& path);

   // Text output: to standard output, or held back in causes-first mode.
   void write(const std::string& text);
   std::string causesNamed() const;

   tFormat _format = kFormatText;
   std::set<std::string> _disabled;
   unsigned _suppressedErrors = 0;
   std::unique_ptr<tIniLines> _lines;  // the lines of the file findings were last placed in
   std::vector<tFinding> _all;          // every finding shown, for the SARIF log
   bool _quiet = false;
   bool _causesFirst = false;
   bool _verbose = false;
   bool _softwareFaultSaid = false;  // -388801 appeared in the text
   std::string _detail;
   std::vector<tCause> _causes;
   bool _warningsAsErrors = false;
   bool _missing = false;
   bool _failed = false;
   unsigned _errors = 0;
   unsigned _warnings = 0;
   unsigned _files = 0;
   unsigned _valid = 0;
   std::string _currentFile;
   std::string _lastFile;
   nlohmann::json _current;
   nlohmann::json _fileList = nlohmann::json::array();
   nlohmann::json _otherFindings = nlohmann::json::array();
   nlohmann::json _system = nlohmann::json::object();
   bool _inFile = false;
};

// The short form of tReport::get().say.
#define ZQ_SAY(...) ::nZqDescCheck::tReport::get().say(__VA_ARGS__)

}  // namespace nZqDescCheck
