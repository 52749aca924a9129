// INI text: anything parses without a crash, a hang or a leak, and what the
// writer makes of a document reads back to a document it writes the same way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/inifile/tIniWriter.h"

using namespace nZqPxiDriverTools_1_0;

namespace {

// The first byte picks the reading rules.
tIniDocument* documentFor(uint8_t rules)
{
   tIniDocument* document = iniCreate();
   if (document != nullptr)
   {
      document->parseFlags = rules & 0x0F;
      document->mergeDuplicates = (rules >> 4) & 1;
      document->caseSensitive = (rules >> 5) & 1;
   }
   return document;
}

// A written text whose first key starts with the bytes of a byte-order mark
// reads back as that mark (an 8-bit key can hold any bytes).
bool startsLikeAMark(const std::string& text)
{
   static const char* const marks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
   for (const char* mark : marks)
      if (text.compare(0, std::char_traits<char>::length(mark), mark) == 0)
         return true;
   return text.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0;
}

}  // namespace

// Parses `text` with the rules and writes the document; false when either fails.
// Long values are split at the default width only when `split` is set: an
// unquoted value with no two adjacent non-blank characters within a piece's
// width cannot be split without losing the blanks at the cut, so the round trip
// holds only without splitting.
bool rewrite(uint8_t rules, const std::string& text, std::string& written, bool split = false)
{
   tIniDocument* document = documentFor(rules);
   if (document == nullptr)
      return false;
   if (!split)
      document->lineWidth = kIniNoLineLimit;
   written.clear();
   const bool done = iniParseText(document, text.data(), text.size()) >= 0 && iniWriteText(document, &written) >= 0;
   iniFree(document);
   return done;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1)
      return 0;
   // A text written once may still lose what a save does not keep (an empty
   // "(null)" section); from the second writing on, reading and writing again
   // must change nothing.
   const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
   std::string split;
   rewrite(data[0], input, split, true);  // anything goes, but no crash, hang or leak

   std::string once;
   std::string twice;
   std::string thrice;
   // keys of the form "base LineNNNN" are continued values on reading, so a
   // document holding such a key is not written back as itself
   if (!rewrite(data[0], input, once) || startsLikeAMark(once) || once.find(" Line") != std::string::npos)
      return 0;
   if (!rewrite(data[0], once, twice) || startsLikeAMark(twice))
      std::abort();
   if (!rewrite(data[0], twice, thrice) || thrice != twice)
      std::abort();
   return 0;
}
