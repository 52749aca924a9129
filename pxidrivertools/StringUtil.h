// Text conversion between UTF-8, UTF-16 and the system's ANSI code page.
//
// Failures are recorded in the caller's status record: -313325 for a text that
// is not valid in its encoding, -313328 for any other conversion failure,
// -52000 when memory runs out. Nothing happens when the status already holds an
// error; the output is changed only on success.
#pragma once
#include <string>

#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {
namespace StringUtil {

// Code page indexes of toWide.
enum tCodePage : int
{
   kCodePageSystem = 0,  // the system's ANSI code page
   kCodePageUtf8 = 1,
};

void toWide(const char* text, std::wstring& out, int codePage, tStatusRecord& status);
void toWide(const std::string& text, std::wstring& out, int codePage, tStatusRecord& status);

void toUtf8(const wchar_t* text, std::string& out, tStatusRecord& status);
void toUtf8(const std::wstring& text, std::string& out, tStatusRecord& status);

// A text in the system code page to UTF-8 (toWide with kCodePageSystem, then
// toUtf8).
void systemToUtf8(const char* text, std::string& out, tStatusRecord& status);

}  // namespace StringUtil
}  // namespace nZqPxiDriverTools_1_0
