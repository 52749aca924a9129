#include "tools/common/tToolText.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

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

std::string shownLine(const std::string& text)
{
   std::string out;
   out.reserve(text.size());
   for (size_t at = 0; at < text.size();)
   {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      const size_t length = c >= 0x80 ? sequenceAt(text, at) : 1;
      if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
      {
         appendEscape(out, false, c);
         ++at;
         continue;
      }
      out.append(text, at, length);
      at += length;
   }
   return out;
}

void vprintShown(FILE* out, const char* format, va_list arguments)
{
   va_list again;
   va_copy(again, arguments);
   const int n = std::vsnprintf(nullptr, 0, format, arguments);
   if (n > 0)
   {
      std::vector<char> text(static_cast<size_t>(n) + 1);
      std::vsnprintf(text.data(), text.size(), format, again);
      std::fputs(shownLine(std::string(text.data(), static_cast<size_t>(n))).c_str(), out);
   }
   va_end(again);
}

void printShown(FILE* out, const char* format, ...)
{
   va_list arguments;
   va_start(arguments, format);
   vprintShown(out, format, arguments);
   va_end(arguments);
}

std::string codePointPerByte(const std::string& bytes)
{
   std::string out;
   out.reserve(bytes.size() * 2);
   for (const char b : bytes)
   {
      const unsigned char c = static_cast<unsigned char>(b);
      if (c < 0x80)
         out += b;
      else
      {
         out += static_cast<char>(0xC0 | (c >> 6));
         out += static_cast<char>(0x80 | (c & 0x3F));
      }
   }
   return out;
}

bool bytesOfCodePoints(const std::string& text, std::string& bytes)
{
   bytes.clear();
   for (size_t at = 0; at < text.size(); ++at)
   {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      if (c < 0x80)
         bytes += static_cast<char>(c);
      else if ((c == 0xC2 || c == 0xC3) && at + 1 < text.size() &&
               (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80)
         bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++at]) & 0x3F));
      else
         return false;
   }
   return true;
}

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

std::string hexText(uint32_t value)
{
   char text[16];
   std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
   return text;
}

}  // namespace nZqTools
