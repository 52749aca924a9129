/*
 * Replaces the user's profile folder and the user and computer names in texts and JSON documents
 * by placeholders such as %USERPROFILE%. The constructors turn each folder or name into a form in
 * _forms: upper-case code points, with a run of separators in a folder reduced to one backslash.
 * apply() decodes a text into code points that remember their byte offsets, compares the forms at
 * each position and copies the bytes between matches unchanged. The order of _forms decides which
 * form is tried first. The JSON overload passes strings and keys through the text one.
 */
#include "tools/zqsyscapture/tAnonymizer.h"

#include <windows.h>

#include <algorithm>

namespace nZqSysCapture {

namespace {

// A code point of the text and where its bytes lie; a byte that begins no
// valid UTF-8 sequence stands for itself (as a code point no letter has).
struct tPoint
{
   char32_t c;
   size_t at, size;
};

// One past the last Unicode code point, 0x10FFFF, so a stray byte stored as this value plus the
// byte cannot be mistaken for a character.
constexpr char32_t kLoneByte = 0x110000;

std::vector<tPoint> decode(const std::string& text)
{
   std::vector<tPoint> out;
   out.reserve(text.size());
   const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
   for (size_t i = 0; i < text.size();)
   {
      const unsigned char b = byte(i);
      // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one. For
      // C3 A4, n is 2 and c starts as 3; the loop then makes it (3 << 6) | 0x24 = 0xE4.
      size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
      char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
      bool valid = n > 0 && i + n <= text.size();
      for (size_t k = 1; valid && k < n; ++k)
      {
         valid = (byte(i + k) & 0xC0) == 0x80;
         c = (c << 6) | (byte(i + k) & 0x3F);
      }
      // Overlong forms and surrogates are no code points of a text.
      valid = valid && !(n == 2 && c < 0x80) && !(n == 3 && c < 0x800) && !(n == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
              !(c >= 0xD800 && c <= 0xDFFF);
      if (!valid)
      {
         // Only this one byte is given up and decoding resumes at the next. C0 AF, an overlong
         // "/", thus becomes two lone bytes and does not count as a separator.
         out.push_back({kLoneByte + b, i, 1});
         ++i;
         continue;
      }
      out.push_back({c, i, n});
      i += n;
   }
   return out;
}

bool isSeparator(char32_t c) { return c == U'\\' || c == U'/'; }

// The letter as the file system compares names: in upper case, by the
// system's own table.
char32_t folded(char32_t c)
{
   // The conversion below takes one 16-bit unit, so higher code points stay as they are. One point
   // always folds to one point, which lets apply() compare form and text position by position.
   if (c >= 0x10000 || c >= kLoneByte)
      return c;
   WCHAR w = static_cast<WCHAR>(c);
   CharUpperBuffW(&w, 1);
   return w;
}

// A letter or digit a name could go on with.
bool continuesName(char32_t c)
{
   if (c >= kLoneByte)
      return false;
   if (c == U'.' || c == U'_' || c == U'-' || c == U'~')
      return true;
   return c < 0x10000 && IsCharAlphaNumericW(static_cast<WCHAR>(c));
}

std::vector<char32_t> pointsOf(const std::wstring& text)
{
   std::vector<char32_t> out;
   for (size_t i = 0; i < text.size(); ++i)
   {
      char32_t c = text[i];
      // Joins a surrogate pair to the single code point that decode() yields for the same
      // character: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
         c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      out.push_back(c);
   }
   return out;
}

std::wstring environment(const wchar_t* name)
{
   wchar_t value[MAX_PATH];
   const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
   // When the buffer is too small the call returns the size needed, not a length, so n must be
   // below MAX_PATH. An unset or too long variable gives an empty string.
   return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

}  // namespace

void tAnonymizer::addFolder(const std::wstring& folder)
{
   std::wstring trimmed = folder;
   while (!trimmed.empty() && (trimmed.back() == L'\\' || trimmed.back() == L'/'))
      trimmed.pop_back();
   // Refuses an empty folder and a bare drive: "C:\" is trimmed to "C:", and as a form it would
   // replace the start of every path on that drive.
   if (trimmed.size() < 3)
      return;
   // As a text holds it (UTF-8, here as code points), and as a text that is
   // not UTF-8 is written: each byte of the 8-bit form a code point of its own.
   std::vector<std::vector<char32_t>> spellings{pointsOf(trimmed)};
   std::string bytes;
   const int n = WideCharToMultiByte(CP_ACP, 0, trimmed.c_str(), static_cast<int>(trimmed.size()), nullptr, 0, nullptr,
                                     nullptr);
   if (n > 0)
   {
      bytes.resize(static_cast<size_t>(n));
      WideCharToMultiByte(CP_ACP, 0, trimmed.c_str(), static_cast<int>(trimmed.size()), &bytes[0], n, nullptr, nullptr);
   }
   std::vector<char32_t> eightBit;
   for (unsigned char b : bytes)
      eightBit.push_back(b);
   spellings.push_back(eightBit);
   for (const std::vector<char32_t>& spelling : spellings)
   {
      tForm form;
      for (char32_t c : spelling)
      {
         if (isSeparator(c))
         {
            if (form.folded.empty() || form.folded.back() != U'\\')
               form.folded.push_back(U'\\');
         }
         else
            form.folded.push_back(folded(c));
      }
      form.replacement = "%USERPROFILE%";
      // The folder's spellings, and its long and short paths, often fold to the same form; one
      // copy is enough.
      const bool known = std::any_of(_forms.begin(), _forms.end(), [&](const tForm& f) { return f.folded == form.folded; });
      if (!known)
         _forms.push_back(form);
   }
}

void tAnonymizer::addName(const std::wstring& name, const char* replacement)
{
   // A single letter is too common as a folder name to be replaced.
   if (name.size() < 2)
      return;
   tForm form;
   for (char32_t c : pointsOf(name))
      form.folded.push_back(folded(c));
   form.replacement = replacement;
   form.wholeFolder = true;
   _forms.push_back(form);
}

tAnonymizer::tAnonymizer()
{
   const std::wstring profile = environment(L"USERPROFILE");
   std::vector<std::wstring> folders{profile};
   if (!profile.empty())
   {
      wchar_t other[MAX_PATH];
      DWORD n = GetLongPathNameW(profile.c_str(), other, MAX_PATH);
      if (n > 0 && n < MAX_PATH)
         folders.push_back(std::wstring(other, n));
      n = GetShortPathNameW(profile.c_str(), other, MAX_PATH);
      if (n > 0 && n < MAX_PATH)
         folders.push_back(std::wstring(other, n));
   }
   std::vector<std::wstring> names;
   wchar_t name[256];
   DWORD size = 256;
   // GetUserNameW counts the terminating zero in `size` and GetComputerNameW does not, hence the -
   // 1 here and none below.
   if (GetUserNameW(name, &size) && size > 1)
      names.push_back(std::wstring(name, size - 1));
   size = 256;
   if (GetComputerNameW(name, &size))
      names.push_back(std::wstring(name, size));
   *this = tAnonymizer(folders, names);
}

tAnonymizer::tAnonymizer(const std::vector<std::wstring>& profileFolders, const std::vector<std::wstring>& names)
{
   for (const std::wstring& folder : profileFolders)
      addFolder(folder);
   // The longest first, so that a folder inside another is taken whole.
   std::stable_sort(_forms.begin(), _forms.end(),
                    [](const tForm& a, const tForm& b) { return a.folded.size() > b.folded.size(); });
   // Added after the sort, so the names stay behind the folders in _forms whatever their length.
   for (size_t i = 0; i < names.size(); ++i)
      addName(names[i], i == 0 ? "%USERNAME%" : "%COMPUTERNAME%");
}

std::string tAnonymizer::apply(const std::string& text) const
{
   if (_forms.empty() || text.empty())
      return text;
   const std::vector<tPoint> points = decode(text);
   std::string out;
   size_t copied = 0;  // bytes of `text` written to `out`
   for (size_t i = 0; i < points.size();)
   {
      size_t matchedTo = 0;
      const tForm* matched = nullptr;
      for (const tForm& form : _forms)
      {
         // A name counts only as a whole part of a path: it needs a separator before it and, by
         // the test further down, a separator or the end of the text after it. In ordinary prose
         // it is left alone.
         if (form.wholeFolder && (i == 0 || !isSeparator(points[i - 1].c)))
            continue;
         size_t k = i;
         bool same = true;
         for (size_t j = 0; same && j < form.folded.size(); ++j)
         {
            if (k >= points.size())
               same = false;
            else if (form.folded[j] == U'\\')
            {
               same = isSeparator(points[k].c);
               // Takes a run of separators in the text as one. The form C:\USERS\ANN matches the
               // first 13 characters of "c:/users//ann/x", and the result is "%USERPROFILE%/x".
               while (same && k + 1 < points.size() && isSeparator(points[k + 1].c) && j + 1 < form.folded.size())
                  ++k;
               ++k;
            }
            else
               same = folded(points[k++].c) == form.folded[j];
         }
         // A folder of that name, not the start of a longer name.
         if (same && (k == points.size() || !continuesName(points[k].c)) &&
             !(form.wholeFolder && k < points.size() && !isSeparator(points[k].c)))
         {
            matched = &form;
            matchedTo = k;
            break;
         }
      }
      if (!matched)
      {
         ++i;
         continue;
      }
      // Copies the untouched bytes since the last match, then the placeholder. `copied` is a byte
      // offset while i and matchedTo count code points, which is why the offsets are looked up in
      // `points`.
      out.append(text, copied, points[i].at - copied);
      out += matched->replacement;
      copied = matchedTo < points.size() ? points[matchedTo].at : text.size();
      i = matchedTo;
   }
   out.append(text, copied, std::string::npos);
   return out;
}

void tAnonymizer::apply(ordered_json& j) const
{
   if (j.is_object())
   {
      // A key cannot be changed in place, so the object is built anew; entries are added in their
      // old order, which ordered_json keeps.
      ordered_json renamed = ordered_json::object();
      for (auto it = j.begin(); it != j.end(); ++it)
      {
         ordered_json value = it.value();
         apply(value);
         renamed[apply(it.key())] = std::move(value);
      }
      j = std::move(renamed);
   }
   else if (j.is_array())
   {
      for (auto& e : j)
         apply(e);
   }
   else if (j.is_string())
      j = apply(j.get<std::string>());
}

}  // namespace nZqSysCapture
