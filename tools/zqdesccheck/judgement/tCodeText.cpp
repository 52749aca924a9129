/*
 * Turns a status code, or the JSON text raised along with it, into one line for the report.
 * describeCode answers from the shared code table alone. describeRaised looks in the JSON for a
 * library that failed to load, then for a failed call of the PCI bridge driver, and falls back on
 * describeCode when it finds neither.
 */
#include "tools/zqdesccheck/judgement/tCodeText.h"

#include <nlohmann/json.hpp>

#include "tools/common/tCodeTable.h"
#include "tools/platform/tToolAccess.h"
#include "zqerr/codes.h"

namespace nZqDescCheck {

std::string describeCode(int32_t code)
{
   const nZqTools::tCodeEntry* entry = nZqTools::codeEntry(code);
   if (entry == nullptr)
      return std::to_string(code) + ": unknown code";
   // what -388801 means the report says once, not at every use
   if (code == kKvxManErrSoftwareFault)
      return std::to_string(code) + " " + entry->name;
   // An entry may have an empty name; the number is then followed directly by the colon and the
   // meaning.
   return std::to_string(code) + (*entry->name != '\0' ? std::string(" ") + entry->name : std::string()) + ": " +
          entry->meaning;
}

namespace {

// The PCI bridge driver's codes the plug-in names.
const char* driverCodeName(int32_t code)
{
   const nZqTools::tCodeEntry* entry = nZqTools::codeEntry(code);
   // Null for any code but these three, even one the table knows: describeRaised takes null to
   // mean a code of the driver's own.
   return entry != nullptr && (code == kPciBrdErrBufferTooSmall || code == kPciBrdErrNotFound || code == kPciBrdErrNotLoaded)
             ? entry->name
             : nullptr;
}

}  // namespace

std::string describeRaised(int32_t code, const char* description)
{
   // With exceptions switched off, text that is no JSON, and the empty text put in for null, parse
   // to a discarded value, which is no object and so ends in describeCode.
   const nlohmann::json doc = nlohmann::json::parse(description != nullptr ? description : "", nullptr, false);
   if (!doc.is_object())
      return describeCode(code);
   if (doc.contains("zqdynlib_debug") && doc["zqdynlib_debug"].is_object())
   {
      const nlohmann::json& debug = doc["zqdynlib_debug"];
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
      // Windows ends its messages with a line break, which would split the line before the closing
      // parenthesis.
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
         message.pop_back();
      const std::string windows = " (Windows error " + std::to_string(error) + (message.empty() ? "" : ": " + message) + ")";
      if (debug.contains("zqdynlib_symbol") && debug["zqdynlib_symbol"].is_string())
         return std::to_string(code) + ": the entry point \"" + debug["zqdynlib_symbol"].get<std::string>() +
                "\" is missing from the library" + windows;
      const std::string library = debug.contains("path") && debug["path"].is_string()
                                     ? debug["path"].get<std::string>()
                                     : std::string("a platform library");
      // 126 and 127 are Windows' ERROR_MOD_NOT_FOUND and ERROR_PROC_NOT_FOUND. Any other number,
      // also the 0 left when no internal_error was given, reads as a refusal.
      const std::string why = error == 126 ? "not found" : error == 127 ? "an entry point it needs is missing"
                                                                        : "it refused to load";
      return std::to_string(code) + ": the library \"" + library + "\" cannot be loaded: " + why + windows;
   }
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
