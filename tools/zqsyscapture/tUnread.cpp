/*
 * Both methods append to their own JSON list before printing, so a quiet object still keeps every
 * entry.
 */
#include "tools/zqsyscapture/tUnread.h"

#include <cstdio>

namespace nZqSysCapture {

void tUnread::add(const std::string& what, int32_t code)
{
   _list.push_back(ordered_json{{"what", what}, {"code", code}});
   if (!_quiet)
      std::fprintf(stderr, "zqsyscapture: cannot read %s: %ld\n", what.c_str(), static_cast<long>(code));
}

void tUnread::notReplayed(const std::string& what)
{
   // One entry here is enough to make empty() false.
   _notReplayed.push_back(what);
   if (!_quiet)
      std::fprintf(stderr, "zqsyscapture: a replay differs: %s\n", what.c_str());
}

}  // namespace nZqSysCapture
