// A registry value as the registry holds it, view by view: its type and raw
// data, so that a value the plug-in cannot use (another type, no final
// backslash, only in the other view) is recorded as it is, not as a text.
#pragma once
#include <string>

#include "tools/zqsyscapture/tCaptureText.h"

namespace nZqSysCapture {

class tRegistryRecord
{
public:
   // The value `value` of the key `key` below HKEY_LOCAL_MACHINE.
   tRegistryRecord(const char* key, const char* value);

   // {"key", "32": view, "64": view}, each view {"type", "data" (hexadecimal
   // bytes), "text" (a text value, UTF-8)} or null when it lacks the value.
   const ordered_json& json() const { return _record; }
   // The text of the 32-bit view (the view the plug-in reads), and whether
   // the view holds a text value.
   bool hasText() const { return _hasText; }
   const std::wstring& text() const { return _text; }

private:
   ordered_json _record = ordered_json::object();
   std::wstring _text;
   bool _hasText = false;
};

// Whether the text reads back unchanged from the system's 8-bit code page,
// the form in which the plug-in reads the folder values.
bool fitsCodePage(const std::wstring& text);

}  // namespace nZqSysCapture
