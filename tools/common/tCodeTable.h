// The codes the programs name, in one table: the plug-in's own (the public
// header), those of the layers below it (zqerr/codes.h) and the PCI bridge
// driver's codes the plug-in names; each with its constant's name and what it
// means. Code 0 is named once, by its constant.
#pragma once
#include <cstdint>

namespace nZqTools {

struct tCodeEntry
{
   int32_t code;
   const char* name;     // the constant's name; empty for a code shown by number only
   const char* meaning;  // for a reader: what the code says
};

// The code's entry, or null for a code the table does not hold.
const tCodeEntry* codeEntry(int32_t code);

// The name of a code the plug-in answers ("kKvxManErrSoftwareFault",
// "kKvxManSuccess" for 0), or "not a plug-in code".
const char* codeName(int32_t code);

}  // namespace nZqTools
