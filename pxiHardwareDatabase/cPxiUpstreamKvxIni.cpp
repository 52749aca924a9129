/*
 * Reads the "UpstreamKVX" section of a module description and then its components from "Bridge".
 * The subsystem ids come last because parse takes them from the component nodes, so
 * parseComponents has to succeed first.
 */
#include "pxiHardwareDatabase/cPxiUpstreamKvxIni.h"

#include "pxiHardwareDatabase/descriptionReading.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using namespace descriptionReading;

cPxiUpstreamKvxIni::cPxiUpstreamKvxIni()
   : downstreamImplicit(false),
     isController(false),
     subsystemVendorId(0),
     subsystemDeviceId(0),
     topologyDepth(0)
{
}

void cPxiUpstreamKvxIni::parse(tStatusRecord& status)
{
   if (status.isFatal())
      return;
   const char* const section = "UpstreamKVX";

   getString(section, "Vendor", vendor, status);
   getString(section, "Model", model, status);
   if (status.isFatal())
      return;

   if (!readOptionalFlag(*this, section, "DownstreamImplicit", downstreamImplicit, status) ||
       !readOptionalFlag(*this, section, "IsController", isController, status))
   {
      ZQ_SET_CODE(&status, kZqDtErrBadValue);
      return;
   }

   getString(section, "InterfaceToHost", interfaceToHost, status);
   if (status.isFatal())
      return;
   topologyDepth = 0;
   if (interfaceToHost == "PXI1")
   {
      // There is no forgiveMissing here as there is for the part number below, so a fatal error on
      // this key ends the parse.
      getInt(section, "TopologyDepth", topologyDepth, status);
      if (status.isFatal())
         return;
   }

   getString(section, "OrderablePartNumber", orderablePartNumber, status);
   forgiveMissing(status);
   if (status.isFatal())
      return;

   getStringList(section, "PossibleLinkTypes", possibleLinkTypes, status);
   getString(section, "DownstreamPortId", downstreamPortId, status);
   parseComponents("Bridge", status);
   if (status.isFatal())
      return;

   subsystemVendorId = 0;
   subsystemDeviceId = 0;
   // Both ids must come from one node: with codes (0x10, 0), (0, 0x20) and (0x10, 0x30) in that
   // order, the third node is taken and the ids are not mixed.
   for (const cKvxComponentNode::tNodeRef& node : components)
      if (node->getSubsystemManufCode() != 0 && node->getSubsystemModelCode() != 0)
      {
         subsystemVendorId = node->getSubsystemManufCode();
         subsystemDeviceId = node->getSubsystemModelCode();
         break;
      }
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
