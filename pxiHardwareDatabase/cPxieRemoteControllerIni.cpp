/*
 * Parses the description of a remote module into fields and hands them out through getters. parse
 * reads in a fixed order, in which later keys depend on earlier ones: the style decides whether
 * the file is taken at all, and the downstream ports decide which map sections are read and
 * whether labels and width are read. Before each key it notes section and key through reading, so
 * an early return leaves the names of the key it stopped at.
 */
#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"

#include <new>

#include "pxiHardwareDatabase/descriptionReading.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using namespace descriptionReading;

cPxieRemoteControllerIni::cPxieRemoteControllerIni() : integrated(false), linkWidthPerLabel(0) {}

void cPxieRemoteControllerIni::getVendor(std::string& out, tStatusRecord& status)
{
   if (!copyOut(out, vendor, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void cPxieRemoteControllerIni::getModel(std::string& out, tStatusRecord& status)
{
   if (!copyOut(out, model, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void cPxieRemoteControllerIni::parse(tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // A description object read twice starts from its initial values.
   orderablePartNumber.clear();
   integrated = false;
   possibleLinkTypes.clear();
   unsupportedLinkTypes.clear();
   downstreamTraversalMaps.clear();
   labels.clear();
   linkWidthPerLabel = 0;

   lastSection.clear();
   lastKey.clear();
   std::string style;
   reading("ModuleParams", "ModuleStyle");
   getString("ModuleParams", "ModuleStyle", style, status);
   if (status.isFatal())
      return;
   // The code differs from that of cPxieEmbeddedControllerIni, whose parse refuses a wrong style
   // with kZqDtErrReadFailed.
   if (style != "Remote")
   {
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
      return;
   }

   reading("ModuleId", "Vendor");
   getString("ModuleId", "Vendor", vendor, status);
   if (status.isFatal())
      return;
   reading("ModuleId", "Model");
   getString("ModuleId", "Model", model, status);
   if (status.isFatal())
      return;

   reading("ModuleId", "OrderablePartNumber");
   getString("ModuleId", "OrderablePartNumber", orderablePartNumber, status);
   forgiveMissing(status);
   if (status.isFatal())
      return;

   reading("ModuleParams", "Integrated");
   if (!readOptionalFlag(*this, "ModuleParams", "Integrated", integrated, status))
   {
      ZQ_SET_CODE(&status, kZqDtErrBadValue);
      return;
   }
   if (status.isFatal())
      return;

   reading("ModuleParams", "PossibleLinkTypes");
   getStringList("ModuleParams", "PossibleLinkTypes", possibleLinkTypes, status);
   if (status.isFatal())
      return;
   // Unlike PossibleLinkTypes above, this list may be missing and then stays empty.
   reading("ModuleParams", "UnsupportedLinkTypes");
   getStringList("ModuleParams", "UnsupportedLinkTypes", unsupportedLinkTypes, status);
   forgiveMissing(status);
   if (status.isFatal())
      return;

   reading("UpstreamPort", "TraversalMap");
   getString("UpstreamPort", "TraversalMap", upstreamTraversalMap, status);
   if (status.isFatal())
      return;

   std::vector<std::string> ports;
   reading("ModuleParams", "DownstreamPorts");
   getStringList("ModuleParams", "DownstreamPorts", ports, status);
   // When the key is missing, forgiveMissing turns the error into a normal end of parse, with
   // empty maps and labels and width 0; another fatal error is passed on.
   if (forgiveMissing(status) || status.isFatal())
      return;  // a module without downstream ports has no labels or width either

   // Maps are stored in the order of the list, not by port number: ports "1" and "3" read
   // DownstreamPort1 and DownstreamPort3 into positions 0 and 1. A failure halfway leaves the
   // earlier maps in place.
   for (const std::string& port : ports)
   {
      std::string map;
      try
      {
         const std::string section = "DownstreamPort" + port;
         reading(section, "TraversalMap");
         getString(section.c_str(), "TraversalMap", map, status);
         if (status.isFatal())
            return;
         downstreamTraversalMaps.push_back(map);
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         return;
      }
   }

   // Once downstream ports are listed, labels are required: no forgiveMissing follows.
   reading("ModuleParams", "Labels");
   getStringList("ModuleParams", "Labels", labels, status);
   if (status.isFatal())
      return;

   uint32_t width = 0;
   reading("ModuleParams", "LinkWidthPerLabel");
   getUInt("ModuleParams", "LinkWidthPerLabel", width, status);
   if (forgiveMissing(status) || status.isFatal())
      return;  // a missing width stays 0
   // The field is set only for an accepted width: 4 is stored, while 2 gives kZqDtErrBadValue and
   // leaves 0.
   if (width == 1 || width == 4 || width == 8 || width == 16)
      linkWidthPerLabel = width;
   else
      ZQ_SET_CODE(&status, kZqDtErrBadValue);
}

void cPxieRemoteControllerIni::reading(const std::string& section, const char* key)
{
   // Only for telling which key refused a file: a shortage of memory here
   // leaves the names empty and changes nothing else.
   try
   {
      lastSection = section;
      lastKey = key;
   }
   catch (const std::bad_alloc&)
   {
      // The section may already be assigned when the key runs out of memory; clearing both avoids
      // pairing a new section with an old key.
      lastSection.clear();
      lastKey.clear();
   }
}

void cPxieRemoteControllerIni::getUpstreamTraversalMap(std::string& map, tStatusRecord& status)
{
   if (!copyOut(map, upstreamTraversalMap, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void cPxieRemoteControllerIni::getDownstreamTraversalMaps(std::vector<std::string>& maps,
                                                          tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // The list is empty before a parse as well as for a module without downstream ports, and both
   // give the same code.
   if (downstreamTraversalMaps.empty())
      ZQ_SET_CODE(&status, kZqDtErrNotFound);
   else if (!copyOut(maps, downstreamTraversalMaps, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void cPxieRemoteControllerIni::getLabels(std::vector<std::string>& out, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   if (labels.empty())
      ZQ_SET_CODE(&status, kZqDtErrNotFound);
   else if (!copyOut(out, labels, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

uint32_t cPxieRemoteControllerIni::getLinkWidthPerLabel(tStatusRecord& status)
{
   if (status.isFatal())
      return 0;
   // 0 can stand for "no width" because parse does not accept it as a value from the file.
   if (linkWidthPerLabel == 0)
      ZQ_SET_CODE(&status, kZqDtErrNotFound);
   return linkWidthPerLabel;
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
