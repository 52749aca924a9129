// The repairs of one description file that have exactly one sound result,
// made as edits of the file's own text: only the repaired lines change,
// every other byte (comments, blank lines, line ends, the byte-order mark)
// stays as it was. Each edit is read back with the plug-in's INI reader and
// kept only when it gives exactly the document the repair means:
//   - a UTF-16 file (either byte order, with or without a byte-order mark)
//     transcoded to UTF-8 without loss (a mark stays a mark);
//   - a required section or key of a link module description written in
//     another letter case, renamed;
//   - a required key missing where one key of its section is one or two
//     edits from its name and no other is as close (nor closer to another
//     key the section may hold), renamed;
//   - blanks around the items of a list, dropped (never where the item as
//     written names a port section that exists);
//   - a value set to a text given by the caller (the live device's vendor or
//     model), when the file's differs from it by letter case or outer blanks.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nZqDescCheck {

struct tFix
{
   std::string rule;     // the rule of the finding it repairs
   int32_t line = 0;     // the repaired line (0: the whole file)
   std::string message;  // what was changed
};

class tFileRepair
{
public:
   explicit tFileRepair(const std::string& path);

   // Reads the file; false (with why) when it cannot be read.
   bool load(std::string& why);
   // The repairs for any kind of description: the encoding only.
   void repairEncoding();
   // The repairs of a link module description.
   void repairLinkModule();
   // [section] key set to `wanted` where the value as the reader keeps it
   // differs from it only by letter case or outer blanks.
   bool repairValue(const std::string& section, const std::string& key, const std::string& wanted,
                    const std::string& rule);

   // The value the reader keeps for [section] key (exact names), or false.
   bool valueOf(const std::string& section, const std::string& key, std::string& value) const;

   const std::vector<tFix>& fixes() const { return _fixes; }
   bool changed() const { return _text != _original || _transcoded; }
   // A repair whose edit did not read back as meant: nothing is written.
   const std::string& refusal() const { return _refusal; }
   // More repairs than one run makes (said, never silent).
   bool limited() const { return _limited; }

   // The changed lines, old and new, as a unified diff.
   std::string diff() const;
   // Writes the repaired text (the original kept as FILE.bak with `backup`);
   // on failure the file is left as it was and `why` says why.
   bool write(bool backup, std::string& why) const;

   // The document as the reader gives it (names compared exactly).
   struct tEntry
   {
      std::string key;
      std::string value;
      uint32_t quote = 0;
   };
   struct tSection
   {
      std::string name;
      std::vector<tEntry> entries;
   };
   typedef std::vector<tSection> tShape;

   // Writes a file that must not exist yet (UTF-8 path), flushed; 0, or the
   // Windows error (a file that could not be written whole is removed).
   static uint32_t writeNewFile(const std::string& path, const std::string& bytes);

   // Whether two names differ at most by letter case and outer blanks
   // (spaces, tabs, no-break spaces).
   static bool sameButCaseAndBlanks(const std::string& a, const std::string& b);

private:
   static bool shapeOf(const std::string& text, tShape& shape);
   struct tKeyRename
   {
      std::string section, from, to, rule, why;
   };
   bool keep(const std::string& text, const tShape& expected, const std::vector<tFix>& fixes);
   bool renameSections(const tShape& shape, const std::map<std::string, std::string>& renames);
   bool renameKeys(const tShape& shape, const std::vector<tKeyRename>& renames);
   bool setValue(const tShape& shape, const std::string& section, const std::string& key, const std::string& value,
                 const std::string& rule, const std::string& why);
   bool oneLinkModuleRepair();

   std::string _path;
   std::string _original;   // the bytes as read
   std::string _text;       // the text as repaired so far (UTF-8 after a transcoding)
   std::string _decoded;    // a transcoded file's original text, in UTF-8, for the diff
   bool _transcoded = false;
   std::string _refusal;
   bool _limited = false;
   std::vector<tFix> _fixes;
};

}  // namespace nZqDescCheck
