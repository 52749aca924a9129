/*
 * Turns status codes, and the JSON description that can come with a raised error, into one
 * readable line. describeCode looks a code up in a fixed table. describeRaised first looks in the
 * JSON for a library or entry point that failed to load, then for a failed PCI bridge driver call,
 * and falls back to describeCode when it finds neither. Both return text and keep no state.
 */
#include "tools/zqdesccheck/tCodeText.h"

#include <nlohmann/json.hpp>

#include "tools/platform/tToolAccess.h"
#include "zqerr/codes.h"

namespace nZqDescCheck {

namespace {

struct tCodeText
{
   int32_t code;
   // May be empty for a code without a symbolic name; describeCode then gives only the number and
   // the meaning.
   const char* name;
   const char* meaning;
};

// The codes a description check can meet, with what they mean for the file,
// folder or system at hand.
const tCodeText kCodeTexts[] = {
   {zqapalerr_memoryFull, "zqapalerr_memoryFull", "out of memory"},
   {-52003, "", "the registry value has the wrong type, or an entry point is missing"},
   {-52006, "", "not found (registry value or key missing)"},
   {-52009, "", "access denied"},
   {kZqDtWarnNoMatch, "kZqDtWarnNoMatch", "no file or folder matched"},
   {kZqDtErrDocumentCreate, "kZqDtErrDocumentCreate", "out of memory while reading the file"},
   {kZqDtErrEmptyPath, "kZqDtErrEmptyPath", "the path is empty"},
   {kZqDtErrFileOpen, "kZqDtErrFileOpen", "the file cannot be opened or read"},
   {kZqDtErrNoFileOpen, "kZqDtErrNoFileOpen", "no file is open"},
   {kZqDtErrReadOnly, "kZqDtErrReadOnly", "the file is open read-only"},
   {kZqDtErrStoreFailed, "kZqDtErrStoreFailed", "the file cannot be written"},
   {kZqDtErrReadFailed, "kZqDtErrReadFailed", "a value cannot be read as the type it must have"},
   {kZqDtErrNoSection, "kZqDtErrNoSection", "a section is missing"},
   {kZqDtErrNotFound, "kZqDtErrNotFound", "a required key is missing"},
   {kZqDtErrBadValue, "kZqDtErrBadValue", "a value is not one of those allowed"},
   {kZqDtErrInvalidArgument, "kZqDtErrInvalidArgument", "a text is not of the form it must have"},
   {kZqDtErrEmptyPattern, "kZqDtErrEmptyPattern", "the search pattern is empty"},
   {kZqDtErrSearchFailed, "kZqDtErrSearchFailed", "the folder cannot be listed (does it exist?)"},
   {kZqDtErrConversion, "kZqDtErrConversion", "a text conversion or system call failed"},
   {kZqDtErrDatabase, "kZqDtErrDatabase", "the database has no table for the kind of description"},
   {kZqDtErrDatabase2, "kZqDtErrDatabase2", "the database holds no description of that vendor and model"},
   {kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", "the code the host is given for a failure inside discovery"},
   {kKvxManErrInvalidParam, "kKvxManErrInvalidParam", "invalid parameter"},
};

}  // namespace

std::string describeCode(int32_t code)
{
   std::string text = std::to_string(code);
   // The first entry with the code wins, so a second entry of the same value would never be shown.
   // A code that is not listed still gives its number, as in "-5: unknown code".
   for (const tCodeText& entry : kCodeTexts)
      if (entry.code == code)
      {
         if (*entry.name != '\0')
            text += std::string(" ") + entry.name;
         return text + ": " + entry.meaning;
      }
   return text + ": unknown code";
}

namespace {

// The PCI bridge driver's codes the plug-in names.
const char* driverCodeName(int32_t code)
{
   // Null means the plug-in has no name for the code; describeRaised tests for that before it
   // builds its text.
   switch (code)
   {
   case -313002: return "kPciBrdErrBufferTooSmall";
   case -313003: return "kPciBrdErrNotFound";
   case -313008: return "kPciBrdErrNotLoaded";
   default: return nullptr;
   }
}

}  // namespace

std::string describeRaised(int32_t code, const char* description)
{
   // The last argument turns parse exceptions off: text that is not JSON gives a discarded value,
   // which is not an object, so the plain code text is returned.
   const nlohmann::json doc = nlohmann::json::parse(description != nullptr ? description : "", nullptr, false);
   if (!doc.is_object())
      return describeCode(code);
   // Each member is tested with contains and for its type before it is read. On a const document,
   // operator[] with a missing key is undefined, and get with the wrong type throws.
   if (doc.contains("zqdynlib_debug") && doc["zqdynlib_debug"].is_object())
   {
      const nlohmann::json& debug = doc["zqdynlib_debug"];
      // These stay 0 and empty when internal_error is missing or its members have other types; the
      // message part is then left out of the text.
      unsigned long error = 0;
      std::string message;
      if (doc.contains("internal_error") && doc["internal_error"].is_object())
      {
         const nlohmann::json& internal = doc["internal_error"];
         if (internal.contains("code") && internal["code"].is_number())
            error = internal["code"].get<unsigned long>();
         if (internal.contains("message") && internal["message"].is_string())
            message = internal["message"].get<std::string>();
      }
      // Windows system messages usually end in a line break, which would split the one-line result
      // before its closing bracket.
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
         message.pop_back();
      const std::string windows = " (Windows error " + std::to_string(error) + (message.empty() ? "" : ": " + message) + ")";
      // A symbol means that the library was loaded and only the lookup in it failed, so this is
      // decided before the texts about loading.
      if (debug.contains("zqdynlib_symbol") && debug["zqdynlib_symbol"].is_string())
         return std::to_string(code) + ": the entry point \"" + debug["zqdynlib_symbol"].get<std::string>() +
                "\" is missing from the library" + windows;
      const std::string library = debug.contains("path") && debug["path"].is_string()
                                     ? debug["path"].get<std::string>()
                                     : std::string("a platform library");
      // 126 is the Windows error for a module not found, and 127 the one for a procedure not
      // found. Error 126 without a message gives "cannot be loaded: not found (Windows error
      // 126)".
      const std::string why = error == 126 ? "not found" : error == 127 ? "an entry point it needs is missing"
                                                                        : "it refused to load";
      return std::to_string(code) + ": the library \"" + library + "\" cannot be loaded: " + why + windows;
   }
   // The driver wrapper's errors are known by their source name, and the line recorded there tells
   // which operation failed. Where no operation is known for that line, -313003 reads "-313003
   // kPciBrdErrNotFound: the PCI bridge driver's call returned it".
   if (doc.contains("file") && doc["file"] == "cPciBrdWrapper_ex" && doc.contains("line") && doc["line"].is_number())
   {
      const char* operation = nZqTools::tToolAccess::pciBrdOperationAtLine(doc["line"].get<int>());
      const char* name = driverCodeName(code);
      return std::to_string(code) + (name ? std::string(" ") + name : std::string()) +
             ": the PCI bridge driver's " + (operation ? operation : "call") + " returned it" +
             (name ? std::string() : std::string(" (a code of the driver's own, which the plug-in names none for)"));
   }
   return describeCode(code);
}

}  // namespace nZqDescCheck
