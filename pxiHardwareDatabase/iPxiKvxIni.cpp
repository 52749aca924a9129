#include "pxiHardwareDatabase/iPxiKvxIni.h"

#include <new>

#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

iPxiKvxIni::~iPxiKvxIni()
{
   components.clear();
}

void iPxiKvxIni::getVendor(std::string& out, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   try
   {
      out = vendor;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

void iPxiKvxIni::getModel(std::string& out, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   try
   {
      out = model;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

bool iPxiKvxIni::supportsSysMon()
{
   return false;
}

bool iPxiKvxIni::opensReadOnly()
{
   return true;
}

bool iPxiKvxIni::usesCaseSensitiveNames()
{
   return true;
}

void iPxiKvxIni::parseComponents(const char* section, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   std::vector<int32_t> functions;
   getIntList(section, "FunctionList", functions, status);
   if (status.isFatal())
      return;
   cKvxComponentNode::parseFunctions(*this, "", 0, functions, components, status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
