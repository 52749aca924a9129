#include "tools/common/tToolText.h"

#include <cstdio>

namespace nZqTools {
namespace {

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629, table
// 3-7 of the Unicode standard), or 0 when the byte there starts none.
size_t sequenceAt(const std::string& text, size_t at)
{
   const unsigned char lead = static_cast<unsigned char>(text[at]);
   if (lead < 0x80)
      return 1;
   size_t length = 0;
   unsigned char low = 0x80, high = 0xBF;  // range of the second byte
   if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
   else if (lead >= 0xE0 && lead <= 0xEF)
   {
      length = 3;
      if (lead == 0xE0)
         low = 0xA0;  // no overlong forms
      else if (lead == 0xED)
         high = 0x9F;  // no surrogates
   }
   else if (lead >= 0xF0 && lead <= 0xF4)
   {
      length = 4;
      if (lead == 0xF0)
         low = 0x90;
      else if (lead == 0xF4)
         high = 0x8F;  // nothing above U+10FFFF
   }
   else
      return 0;
   if (text.size() - at < length)
      return 0;
   for (size_t i = 1; i < length; ++i)
   {
      const unsigned char c = static_cast<unsigned char>(text[at + i]);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
         return 0;
   }
   return length;
}

// One byte escaped: \u00HH for JSON, \xHH for a reader.
void appendEscape(std::string& out, bool json, unsigned char c)
{
   char escape[8];
   if (json)
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
   else
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
   out += escape;
}

// The text with backslash, control bytes and bytes of 0x80 and above outside
// a UTF-8 sequence escaped (for JSON when `json`, else for a reader), and the double quote when `escapeQuote`. With `bytesOnly` no UTF-8
// sequence is kept: every byte of 0x80 and above is escaped.
std::string escaped(const std::string& text, bool json, bool escapeQuote, bool bytesOnly)
{
   std::string out;
   out.reserve(text.size() + 2);
   for (size_t at = 0; at < text.size();)
   {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      if (c >= 0x80)
      {
         const size_t length = bytesOnly ? 0 : sequenceAt(text, at);
         if (length == 0)
         {
            appendEscape(out, json, c);
            ++at;
         }
         else
         {
            out.append(text, at, length);
            at += length;
         }
         continue;
      }
      if ((c == '"' && escapeQuote) || c == '\\')
      {
         out += '\\';
         out += static_cast<char>(c);
      }
      else if (c < 0x20 || c == 0x7F)
         appendEscape(out, json, c);
      else
         out += static_cast<char>(c);
      ++at;
   }
   return out;
}

}  // namespace

bool isUtf8(const std::string& text)
{
   for (size_t at = 0; at < text.size();)
   {
      const size_t length = sequenceAt(text, at);
      if (length == 0)
         return false;
      at += length;
   }
   return true;
}

std::string jsonString(const std::string& text)
{
   return "\"" + escaped(text, true, true, false) + "\"";
}

std::string jsonTextValue(const std::string& text)
{
   if (isUtf8(text))
      return jsonString(text);
   return "{\"text\":\"" + escaped(text, true, true, true) + "\",\"utf8\":false}";
}

std::string shownText(const std::string& text, bool inQuotes)
{
   return escaped(text, false, inQuotes, false);
}

}  // namespace nZqTools
