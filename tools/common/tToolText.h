// Texts of the plug-in as the programs write them. The plug-in hands a
// description file's text back byte for byte, so a text need not be UTF-8
// (a file written in an 8-bit code page); every form here keeps every byte.
// Pure logic: no <windows.h>.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace nZqTools {

// True when the text is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const std::string& text);

// A UTF-8 text as a JSON string, quotes included. Double quote, backslash and
// control bytes are escaped; a byte that belongs to no UTF-8 sequence is
// written as the code point of the same number, so the result is valid JSON
// whatever the text holds.
std::string jsonString(const std::string& text);

// A text of the plug-in as a JSON value: a string when the text is UTF-8;
// otherwise {"text":"...","utf8":false}, whose string holds one code point per
// byte, U+0000 to U+00FF, each the byte's own number (Latin-1), so that
// writing each code point back as one byte gives the text again.
std::string jsonTextValue(const std::string& text);

// A text for a reader: UTF-8 sequences as they are; backslash, control bytes
// and every byte that belongs to no UTF-8 sequence as \xHH; the double quote
// escaped as well when the text stands between quotes.
std::string shownText(const std::string& text, bool inQuotes);

// A line of a program's prose (a message, a report line) under the same rule:
// UTF-8 sequences, tab and line breaks as they are; control bytes and every
// byte that belongs to no UTF-8 sequence as \xHH. Backslashes stay, so that
// paths read as written.
std::string shownLine(const std::string& text);

// printf into `out` with every line under shownLine's rule.
void printShown(FILE* out, const char* format, ...)
#ifdef __GNUC__
   __attribute__((format(printf, 2, 3)))
#endif
   ;
void vprintShown(FILE* out, const char* format, va_list arguments);

// A number in hexadecimal as the programs show it: "0x20000300".
std::string hexText(uint32_t value);

// The bytes of a text as code points U+0000 to U+00FF, one per byte, in
// UTF-8: the string of the {"text":...,"utf8":false} form.
std::string codePointPerByte(const std::string& bytes);

// The bytes that form stands for; false when the text holds a code point
// above U+00FF or is no UTF-8.
bool bytesOfCodePoints(const std::string& text, std::string& bytes);

}  // namespace nZqTools
