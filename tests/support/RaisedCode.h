// The code and the description of what a call raises, for tests that look at
// both: the description parsed as JSON into the test's own kind of document
// (nlohmann::json or nlohmann::ordered_json, to compare keys in order).
#pragma once
#include <cstdint>

#include "zqerr/Exception.h"

namespace zqtest {

// The code raised by `call` (0 when nothing was raised); `raised` gets the
// description of the raise, or an empty document.
template <typename Json, typename Call>
int32_t raisedCode(Call call, Json& raised)
{
   raised = Json();
   try
   {
      call();
   }
   catch (const zqerr::Exception& e)
   {
      raised = Json::parse(e.what());
      return e.code();
   }
   return 0;
}

}  // namespace zqtest
