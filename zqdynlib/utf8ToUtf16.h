// The library loader's own UTF-8 to UTF-16 conversion. It never fails on the
// text: a byte that does not start a complete sequence stands for the code
// point of its own value (so a lone Latin-1 byte such as 0xE9 reads as U+00E9),
// and code points above the Basic Multilingual Plane become surrogate pairs.
// Sequences are otherwise taken as they stand (overlong forms and encoded
// surrogates included), except those above U+10FFFF and those for U+0000, whose
// bytes stand alone.
#pragma once
#include <cstddef>

struct tStatus;

// A NUL-terminated UTF-16 text to be released with zqdynlib_freeUtf16, or null
// when memory runs out (the status then holds -52000 from setMemoryFull).
// `length` (optional) receives the number of UTF-16 units before the NUL.
wchar_t* zqdynlib_utf8ToUtf16(const char* text, tStatus* status, size_t* length = nullptr);
void zqdynlib_freeUtf16(wchar_t* text);
