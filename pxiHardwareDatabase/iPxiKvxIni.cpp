/*
 * Hands out copies of the parsed vendor and model and builds the component tree. The copies are
 * refused once the status holds an error, so the caller's text then stays as it was.
 */
#include "pxiHardwareDatabase/iPxiKvxIni.h"

#include "pxiHardwareDatabase/descriptionReading.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using descriptionReading::copyOut;

iPxiKvxIni::~iPxiKvxIni() = default;

void iPxiKvxIni::getVendor(std::string& out, tStatusRecord& status)
{
   if (!copyOut(out, vendor, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void iPxiKvxIni::getModel(std::string& out, tStatusRecord& status)
{
   if (!copyOut(out, model, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void iPxiKvxIni::parseComponents(const char* section, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   std::vector<int32_t> functions;
   getIntList(section, "FunctionList", functions, status);
   if (status.isFatal())
      return;
   // Top level of the tree: empty prefix, device 0. The numbers were read completely beforehand,
   // so a failed list adds no nodes.
   cKvxComponentNode::parseFunctions(*this, "", 0, functions, components, status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
