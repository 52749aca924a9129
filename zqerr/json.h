// In-place JSON description text in a fixed-capacity buffer.
//
// Layout of a buffer of N bytes (N >= 4): the text, its NUL, zero bytes up to byte
// N-2, and the end mark 'J' in byte N-1. No length is stored: writers find the end
// of the text by its NUL and the end of the buffer by the end mark. A cursor points
// into the text where the next member is inserted; writers return the cursor just
// after what they wrote, or null on failure (the text is then unchanged).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr char kJsonEndMark = 'J';

// Value and failure kinds of the validating reader.
enum tJsonKind : int
{
   kJsonNone = 0,
   kJsonNull = 1,
   kJsonBoolean = 2,
   kJsonNumber = 3,
   kJsonString = 4,
   kJsonArray = 5,
   kJsonObject = 6,
};
enum tJsonFailure : int
{
   kJsonOk = 0,
   kJsonBadString = 2,
   kJsonEndInObject = 3,
   kJsonEndInArray = 4,
   kJsonMissingColon = 5,
   kJsonUnexpected = 6,
   kJsonBadEscape = 7,
   kJsonTrailingComma = 8,
};
struct tJsonResult
{
   tJsonKind kind;        // kind of the value read
   tJsonFailure failure;  // why reading stopped, kJsonOk when it did not
   const char* where;     // where reading stopped
};

// Puts `text` (null: the current text) into the layout; null unless
// capacity >= length + 2. Returns a pointer to the text's last character.
char* jsonSetText(char* buffer, uint32_t capacity, const char* text);

// Cursor at the closing '}' of the top-level object (or ']' of an array), or null
// when the text is not a valid JSON object or array.
char* jsonLocate(char* buffer, tJsonResult* result = nullptr);

// Reads one JSON value of any kind at `text` (no leading white space); returns the
// byte after it, or null. `result` receives the kind read or why reading stopped.
const char* jsonReadValue(const char* text, tJsonResult* result = nullptr);

// Opens room for `count` bytes of a member (plus a comma where needed) at the
// cursor; returns where the member goes, or null when the free room is too small.
char* jsonMakeRoom(char* cursor, size_t count);

char* jsonAppendString(char* cursor, const char* key, const char* text);
char* jsonAppendInt(char* cursor, const char* key, int32_t value);
char* jsonAppendUInt(char* cursor, const char* key, uint32_t value);
char* jsonAppendObject(char* cursor, const char* key);

// Growth context: returns the equivalent cursor in a grown buffer, or null.
typedef char* (*tJsonGrowFunction)(char* cursor, void* argument);
struct tJsonGrowth
{
   tJsonGrowFunction grow;
   void* argument;
};

char* jsonAppendStringGrow(const tJsonGrowth& growth, char* cursor, const char* key, const char* text);
char* jsonAppendIntGrow(const tJsonGrowth& growth, char* cursor, const char* key, int32_t value);
char* jsonAppendUIntGrow(const tJsonGrowth& growth, char* cursor, const char* key, uint32_t value);
char* jsonAppendObjectGrow(const tJsonGrowth& growth, char* cursor, const char* key);

size_t jsonEscapedLength(const char* text);
// Writes the escaped text (no terminator); returns the byte after it.
char* jsonWriteEscaped(char* destination, const char* text);

// The growth step of a status object; `argument` is the tStatus*.
char* jsonGrowStatus(char* cursor, void* argument);
