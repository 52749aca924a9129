// In-place JSON description text: layout, member writers, escaping and the
// validating reader that finds where members go.
#include "zqerr/json.h"

#include <cstdio>
#include <cstring>

#include "zqerr/tStatus.h"

namespace {

// Output bytes of one input byte under the escaping rules.
size_t escapedByteLength(unsigned char c)
{
   switch (c)
   {
   case '\b': case '\t': case '\n': case '\f': case '\r': case '"': case '\\':
      return 2;
   default:
      return (c < 32 || c == 127) ? 6 : 1;
   }
}

// Free room: the zero bytes after the text's NUL up to the end mark. A buffer
// whose zero run does not end at the end mark is not in the layout: no room.
size_t freeRoom(const char* textEnd)
{
   // With capacity N and text length L the run covers bytes L+1 to N-2, so "{}" in 512 bytes
   // leaves 508. No length bounds the scan; it relies on a nonzero byte, normally the end mark, to
   // stop.
   const char* p = textEnd + 1;
   while (*p == '\0')
   {
      ++p;
   }
   return (*p == kJsonEndMark) ? static_cast<size_t>(p - (textEnd + 1)) : 0;
}

bool isWhite(char c)
{
   return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
   return c >= '0' && c <= '9';
}

bool isHex(char c)
{
   return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const char* skipWhite(const char* p)
{
   while (isWhite(*p))
   {
      ++p;
   }
   return p;
}

// Key part ("key":) length and writer.
size_t keyLength(const char* key)
{
   // The 3 covers two quotes and the colon. A null key means a member without a key, as in an
   // array.
   return key ? jsonEscapedLength(key) + 3 : 0;
}

char* writeKey(char* p, const char* key)
{
   if (key)
   {
      *p++ = '"';
      p = jsonWriteEscaped(p, key);
      *p++ = '"';
      *p++ = ':';
   }
   return p;
}

// Writes `count` raw bytes of a member value after its key.
char* appendRaw(char* cursor, const char* key, const char* raw, size_t rawLength)
{
   if (!cursor)
   {
      return nullptr;
   }
   char* p = jsonMakeRoom(cursor, keyLength(key) + rawLength);
   if (!p)
   {
      return nullptr;
   }
   p = writeKey(p, key);
   std::memcpy(p, raw, rawLength);
   return p + rawLength;
}

// ---------------------------------------------------------------------------
// Validating reader

constexpr int kMaxDepth = 512;

// State of one reading pass. The read methods return the byte after what they consumed, or null
// once fail has recorded the reason, kind and position; depth counts the objects and arrays
// currently open.
struct tReader
{
   tJsonFailure failure = kJsonOk;
   tJsonKind failedKind = kJsonNone;
   const char* where = nullptr;
   int depth = 0;

   const char* fail(tJsonFailure why, tJsonKind kind, const char* at)
   {
      failure = why;
      failedKind = kind;
      where = at;
      return nullptr;
   }

   const char* readValue(const char* p, tJsonKind* kind);
   const char* readString(const char* p);
   const char* readNumber(const char* p);
   const char* readObject(const char* p);
   const char* readArray(const char* p);
   const char* readWord(const char* p, const char* word, tJsonKind kind);
};

const char* tReader::readString(const char* p)
{
   if (*p != '"')
   {
      return fail(kJsonUnexpected, kJsonString, p);
   }
   ++p;
   for (;;)
   {
      // Unsigned, because a plain char may be signed and bytes from 128 up would then be negative
      // and fall under the c < 32 test below.
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"')
      {
         return p + 1;
      }
      // The NUL is below 32 too, so an unterminated string stops here with kJsonBadString instead
      // of running past the end of the text.
      if (c < 32 || c == 127)
      {
         return fail(kJsonBadString, kJsonString, p);
      }
      if (c == '\\')
      {
         const char e = p[1];
         if (e == '"' || e == '/' || e == '\\' || e == 'b' || e == 'f' || e == 'n' ||
             e == 'r' || e == 't')
         {
            p += 2;
            continue;
         }
         if (e == 'u' && isHex(p[2]) && isHex(p[3]) && isHex(p[4]) && isHex(p[5]))
         {
            p += 6;
            continue;
         }
         return fail(kJsonBadEscape, kJsonString, p);
      }
      ++p;
   }
}

// Consumes the longest number at p and leaves whatever follows to the caller: "-1.5e+3," ends at
// the comma, while "1." fails at the byte after the point because a digit is required there.
const char* tReader::readNumber(const char* p)
{
   if (*p == '-')
   {
      ++p;
   }
   if (!isDigit(*p))
   {
      return fail(kJsonUnexpected, kJsonNumber, p);
   }
   while (isDigit(*p))
   {
      ++p;
   }
   if (*p == '.')
   {
      ++p;
      if (!isDigit(*p))
      {
         return fail(kJsonUnexpected, kJsonNumber, p);
      }
      while (isDigit(*p))
      {
         ++p;
      }
   }
   if (*p == 'e' || *p == 'E')
   {
      ++p;
      if (*p == '+' || *p == '-')
      {
         ++p;
      }
      if (!isDigit(*p))
      {
         return fail(kJsonUnexpected, kJsonNumber, p);
      }
      while (isDigit(*p))
      {
         ++p;
      }
   }
   return p;
}

const char* tReader::readWord(const char* p, const char* word, tJsonKind kind)
{
   for (const char* w = word; *w; ++w, ++p)
   {
      if (*p != *w)
      {
         return fail(kJsonUnexpected, kind, p);
      }
   }
   return p;
}

const char* tReader::readObject(const char* p)
{
   if (*p != '{')
   {
      return fail(kJsonUnexpected, kJsonObject, p);
   }
   // Objects and arrays share this counter, which bounds the recursion through readValue. Only the
   // success returns lower it again; after a failed attempt, keep in readValue restores it.
   if (++depth > kMaxDepth)
   {
      return fail(kJsonUnexpected, kJsonObject, p);
   }
   p = skipWhite(p + 1);
   if (*p == '}')
   {
      --depth;
      return p + 1;
   }
   for (;;)
   {
      // Tested before readString, which would report a missing quote as kJsonUnexpected; a text
      // that stops after "{" or after a comma thus gives kJsonEndInObject.
      if (*p == '\0')
      {
         return fail(kJsonEndInObject, kJsonObject, p);
      }
      p = readString(p);
      if (!p)
      {
         return nullptr;
      }
      p = skipWhite(p);
      if (*p == '\0')
      {
         return fail(kJsonEndInObject, kJsonObject, p);
      }
      if (*p != ':')
      {
         return fail(kJsonMissingColon, kJsonObject, p);
      }
      p = skipWhite(p + 1);
      if (*p == '\0')
      {
         return fail(kJsonEndInObject, kJsonObject, p);
      }
      tJsonKind kind = kJsonNone;
      p = readValue(p, &kind);
      if (!p)
      {
         return nullptr;
      }
      p = skipWhite(p);
      if (*p == '}')
      {
         --depth;
         return p + 1;
      }
      if (*p == '\0')
      {
         return fail(kJsonEndInObject, kJsonObject, p);
      }
      if (*p != ',')
      {
         return fail(kJsonUnexpected, kJsonObject, p);
      }
      p = skipWhite(p + 1);
      if (*p == '}')
      {
         return fail(kJsonTrailingComma, kJsonObject, p);
      }
   }
}

const char* tReader::readArray(const char* p)
{
   if (*p != '[')
   {
      return fail(kJsonUnexpected, kJsonArray, p);
   }
   // With the limit at 512, the 513th nested level is the first to fail.
   if (++depth > kMaxDepth)
   {
      return fail(kJsonUnexpected, kJsonArray, p);
   }
   p = skipWhite(p + 1);
   if (*p == ']')
   {
      --depth;
      return p + 1;
   }
   for (;;)
   {
      if (*p == '\0')
      {
         return fail(kJsonEndInArray, kJsonArray, p);
      }
      tJsonKind kind = kJsonNone;
      p = readValue(p, &kind);
      if (!p)
      {
         return nullptr;
      }
      p = skipWhite(p);
      if (*p == ']')
      {
         --depth;
         return p + 1;
      }
      if (*p == '\0')
      {
         return fail(kJsonEndInArray, kJsonArray, p);
      }
      if (*p != ',')
      {
         return fail(kJsonUnexpected, kJsonArray, p);
      }
      p = skipWhite(p + 1);
      if (*p == ']')
      {
         return fail(kJsonTrailingComma, kJsonArray, p);
      }
   }
}

// Tries each kind in turn; the first that reads wins. When none reads, the
// failure of the attempt that got furthest is kept.
const char* tReader::readValue(const char* p, tJsonKind* kind)
{
   struct tAttempt
   {
      tJsonKind kind;
      const char* (tReader::*read)(const char*);
   };
   // The kinds start with different characters, so for a given text at most one attempt gets
   // beyond the first byte and the others fail at once.
   static const tAttempt attempts[] = {
      {kJsonString, &tReader::readString},
      {kJsonNumber, &tReader::readNumber},
      {kJsonObject, &tReader::readObject},
      {kJsonArray, &tReader::readArray},
   };

   tJsonFailure bestFailure = kJsonUnexpected;
   tJsonKind bestKind = kJsonNone;
   const char* bestWhere = p;
   const int depthBefore = depth;
   auto keep = [&]() {
      // An attempt rejected on its first byte has where equal to p and changes nothing. For {"a"
      // 1} the object attempt stops at offset 5, so its kJsonMissingColon outlasts the later
      // failures at offset 0.
      if (where > bestWhere)
      {
         bestFailure = failure;
         bestKind = failedKind;
         bestWhere = where;
      }
      // Cleared for the next attempt, so a success after failed tries leaves no failure behind,
      // and the depth raised by an abandoned object or array is taken back.
      failure = kJsonOk;
      failedKind = kJsonNone;
      where = nullptr;
      depth = depthBefore;
   };

   for (const tAttempt& attempt : attempts)
   {
      if (const char* end = (this->*attempt.read)(p))
      {
         *kind = attempt.kind;
         return end;
      }
      keep();
   }
   if (const char* end = (*p == 't') ? readWord(p, "true", kJsonBoolean)
                                     : readWord(p, "false", kJsonBoolean))
   {
      *kind = kJsonBoolean;
      return end;
   }
   keep();
   if (const char* end = readWord(p, "null", kJsonNull))
   {
      *kind = kJsonNull;
      return end;
   }
   keep();
   return fail(bestFailure, bestKind, bestWhere);
}

}  // namespace

// ---------------------------------------------------------------------------
// Layout

char* jsonSetText(char* buffer, uint32_t capacity, const char* text)
{
   if (!buffer)
   {
      return nullptr;
   }
   size_t length;
   if (text)
   {
      length = std::strlen(text);
   }
   else
   {
      const void* nul = std::memchr(buffer, '\0', capacity);
      if (!nul)
      {
         return nullptr;
      }
      length = static_cast<size_t>(static_cast<const char*>(nul) - buffer);
   }
   // Two bytes beyond the text are needed, the NUL and the end mark. The sum is made in 64 bits so
   // that it cannot wrap where size_t has 32.
   if (static_cast<uint64_t>(capacity) < static_cast<uint64_t>(length) + 2)
   {
      return nullptr;
   }
   if (text)
   {
      // memmove, since text may point into the buffer itself.
      std::memmove(buffer, text, length);
   }
   // Clears the NUL and the free room up to the end mark, which freeRoom relies on. With capacity
   // 8 and "{}", bytes 2 to 6 become zero and byte 7 takes the mark.
   std::memset(buffer + length, 0, capacity - 1 - length);
   buffer[capacity - 1] = kJsonEndMark;
   // For "{}" this is the closing brace, already usable as a cursor; an empty text has no last
   // character and gives the buffer start.
   return length ? buffer + length - 1 : buffer;
}

char* jsonLocate(char* buffer, tJsonResult* result)
{
   tReader reader;
   const char* end = nullptr;
   tJsonKind kind = kJsonNone;
   if (!buffer)
   {
      if (result)
      {
         *result = {kJsonNone, kJsonUnexpected, nullptr};
      }
      return nullptr;
   }
   // The text must open with its bracket, as leading white space is not skipped; a bare string or
   // number is refused too.
   if (*buffer == '{')
   {
      kind = kJsonObject;
      end = reader.readObject(buffer);
   }
   else if (*buffer == '[')
   {
      kind = kJsonArray;
      end = reader.readArray(buffer);
   }
   else
   {
      reader.fail(kJsonUnexpected, kJsonNone, buffer);
   }
   if (end)
   {
      // nothing but white space may follow the top-level value
      const char* rest = skipWhite(end);
      if (*rest != '\0')
      {
         end = reader.fail(kJsonUnexpected, kJsonNone, rest);
      }
   }
   if (result)
   {
      if (end)
      {
         *result = {kind, kJsonOk, end};
      }
      else
      {
         *result = {reader.failedKind, reader.failure, reader.where};
      }
   }
   return end ? buffer + (end - 1 - buffer) : nullptr;
}

const char* jsonReadValue(const char* text, tJsonResult* result)
{
   tReader reader;
   tJsonKind kind = kJsonNone;
   const char* end = text ? reader.readValue(text, &kind) : nullptr;
   if (result)
   {
      if (end)
      {
         *result = {kind, kJsonOk, end};
      }
      else
      {
         *result = {reader.failedKind, text ? reader.failure : kJsonUnexpected, reader.where};
      }
   }
   return end;
}

// ---------------------------------------------------------------------------
// Insertion

char* jsonMakeRoom(char* cursor, size_t count)
{
   if (!cursor)
   {
      return nullptr;
   }
   // On an opening bracket the new member goes in as the first one, after the cursor; anywhere
   // else it goes in front of the cursor.
   const bool first = (*cursor == '{' || *cursor == '[');
   char* insertion = first ? cursor + 1 : cursor;

   bool empty;
   if (*insertion == '\0')
   {
      empty = true;
   }
   else if (first)
   {
      const char close = (*cursor == '{') ? '}' : ']';
      empty = (*skipWhite(insertion) == close);
   }
   else
   {
      // Looks back over white space for the opening bracket. The cursor must therefore have a
      // non-white byte before it within the text, which holds for one from jsonLocate.
      const char* back = insertion - 1;
      while (isWhite(*back))
      {
         --back;
      }
      empty = (*back == '{' || *back == '[');
   }

   const size_t needed = count + (empty ? 0 : 1);
   const size_t tailLength = std::strlen(insertion);
   char* textEnd = insertion + tailLength;
   if (freeRoom(textEnd) < needed)
   {
      return nullptr;
   }
   // The NUL moves with the tail into the zero bytes, while the end mark stays where it is. Adding
   // "b":2 at the brace of {"a":1} needs 5 + 1 bytes: the brace moves 6 to the right, the comma
   // takes its old place and the result points after it. The caller must then fill exactly count
   // bytes, because the gap still holds old ones.
   std::memmove(insertion + needed, insertion, tailLength + 1);
   if (empty)
   {
      return insertion;
   }
   if (first)
   {
      // A first member needs its comma behind it, in front of the old first member.
      insertion[count] = ',';
      return insertion;
   }
   *insertion = ',';
   return insertion + 1;
}

size_t jsonEscapedLength(const char* text)
{
   size_t length = 0;
   for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
   {
      length += escapedByteLength(*p);
   }
   return length;
}

char* jsonWriteEscaped(char* destination, const char* text)
{
   static const char hex[] = "0123456789abcdef";
   char* out = destination;
   for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
   {
      const unsigned char c = *p;
      char shortForm = 0;
      switch (c)
      {
      case '\b': shortForm = 'b'; break;
      case '\t': shortForm = 't'; break;
      case '\n': shortForm = 'n'; break;
      case '\f': shortForm = 'f'; break;
      case '\r': shortForm = 'r'; break;
      case '"': shortForm = '"'; break;
      case '\\': shortForm = '\\'; break;
      default: break;
      }
      if (shortForm)
      {
         *out++ = '\\';
         *out++ = shortForm;
      }
      else if (c < 32 || c == 127)
      {
         *out++ = '\\';
         *out++ = 'u';
         *out++ = '0';
         *out++ = '0';
         *out++ = hex[c >> 4];
         *out++ = hex[c & 15];
      }
      else
      {
         *out++ = static_cast<char>(c);
      }
   }
   return out;
}

// ---------------------------------------------------------------------------
// Member writers

char* jsonAppendString(char* cursor, const char* key, const char* text)
{
   if (!cursor)
   {
      return nullptr;
   }
   if (!text)
   {
      text = "";
   }
   // The 2 is for the value's quotes. Key file with text a"b needs 4 + 3 for the key, 4 for the
   // escaped text and 2, which is 13.
   char* p = jsonMakeRoom(cursor, keyLength(key) + jsonEscapedLength(text) + 2);
   if (!p)
   {
      return nullptr;
   }
   p = writeKey(p, key);
   *p++ = '"';
   p = jsonWriteEscaped(p, text);
   *p++ = '"';
   return p;
}

char* jsonAppendInt(char* cursor, const char* key, int32_t value)
{
   // The longest value, -2147483648, takes 11 characters and a NUL, so the number is not cut
   // short.
   char number[16];
   const int length = std::snprintf(number, sizeof number, "%i", static_cast<int>(value));
   return appendRaw(cursor, key, number, static_cast<size_t>(length));
}

char* jsonAppendUInt(char* cursor, const char* key, uint32_t value)
{
   char number[16];
   const int length = std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(value));
   return appendRaw(cursor, key, number, static_cast<size_t>(length));
}

char* jsonAppendObject(char* cursor, const char* key)
{
   // To fill the new object, pass the returned cursor minus one: that is its closing brace, and
   // jsonMakeRoom then finds the opening brace before it and adds no comma.
   return appendRaw(cursor, key, "{}", 2);
}

// ---------------------------------------------------------------------------
// Writers with a growth context

namespace {

// Tries the write, then alternates growth and retry until it fits or grow returns null. Retrying
// works because a failed writer leaves the text unchanged. The loop has no limit of its own, so
// grow has to return null at some point.
template <typename tWrite>
char* appendGrowing(const tJsonGrowth& growth, char* cursor, tWrite write)
{
   if (!cursor)
   {
      return nullptr;
   }
   if (char* next = write(cursor))
   {
      return next;
   }
   while (growth.grow)
   {
      cursor = growth.grow(cursor, growth.argument);
      if (!cursor)
      {
         return nullptr;
      }
      if (char* next = write(cursor))
      {
         return next;
      }
   }
   return nullptr;
}

}  // namespace

char* jsonAppendStringGrow(const tJsonGrowth& growth, char* cursor, const char* key, const char* text)
{
   return appendGrowing(growth, cursor, [&](char* c) { return jsonAppendString(c, key, text); });
}

char* jsonAppendIntGrow(const tJsonGrowth& growth, char* cursor, const char* key, int32_t value)
{
   return appendGrowing(growth, cursor, [&](char* c) { return jsonAppendInt(c, key, value); });
}

char* jsonAppendUIntGrow(const tJsonGrowth& growth, char* cursor, const char* key, uint32_t value)
{
   return appendGrowing(growth, cursor, [&](char* c) { return jsonAppendUInt(c, key, value); });
}

char* jsonAppendObjectGrow(const tJsonGrowth& growth, char* cursor, const char* key)
{
   return appendGrowing(growth, cursor, [&](char* c) { return jsonAppendObject(c, key); });
}

// ---------------------------------------------------------------------------
// Growth step of a status object

char* jsonGrowStatus(char* cursor, void* argument)
{
   tStatus* status = static_cast<tStatus*>(argument);
   if (!cursor || !status || !status->description || !status->descriptionHandler)
   {
      return nullptr;
   }
   const uint64_t capacity = status->descriptionCapacity;
   // Keeps 2 * capacity - 2 from going below 2 or above 0x7FFFFFFF, the largest request
   // defaultDescriptionHandler accepts.
   if (2 * capacity < 4 || 2 * capacity - 4 > 0x7FFFFFFDu)
   {
      return nullptr;
   }
   // A capacity of 512 asks for 1022 bytes, which the default handler rounds up to 1024.
   const uint64_t grown = 2 * capacity - 2;
   // Taken before the handler runs, as the handler may replace the buffer; the cursor is rebuilt
   // from it at the end.
   const ptrdiff_t offset = cursor - status->description;
   if (offset < 0 || static_cast<uint64_t>(offset) >= capacity)
   {
      return nullptr;
   }
   if (grown > capacity)
   {
      // The handler's answer alone is not relied on: description and capacity are read again,
      // since a status can carry a handler other than the default.
      if (!status->descriptionHandler(status, static_cast<uint32_t>(grown)) ||
          !status->description || status->descriptionCapacity < grown)
      {
         return nullptr;
      }
   }
   if (!jsonLocate(status->description))
   {
      return nullptr;
   }
   return status->description + offset;
}
