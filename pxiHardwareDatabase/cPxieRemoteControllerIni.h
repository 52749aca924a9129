// The description of a PXIe remote controller: a chassis link module in the
// system slot of a PXIe chassis ("PXIe System Modules\", "ModuleStyle" Remote).
// Its port layout is what device discovery needs: the traversal maps from the
// module's own PCI function to its upstream and downstream ports, the port
// labels and the link width that one label stands for.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/iPxiDeviceIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cPxieRemoteControllerIni : public iPxiDeviceIni
{
public:
   cPxieRemoteControllerIni();

   void getVendor(std::string& vendor, tStatusRecord& status) override;
   void getModel(std::string& model, tStatusRecord& status) override;
   // Refuses files of another "ModuleStyle" with -313325.
   void parse(tStatusRecord& status) override;

   // "TraversalMap" of section "UpstreamPort".
   void getUpstreamTraversalMap(std::string& map, tStatusRecord& status);
   // Replace the list; -313322 when the module has no downstream ports (or no
   // labels).
   void getDownstreamTraversalMaps(std::vector<std::string>& maps, tStatusRecord& status);
   void getLabels(std::vector<std::string>& labels, tStatusRecord& status);
   // 1, 4, 8 or 16; -313322 (and 0) when the file gives none.
   uint32_t getLinkWidthPerLabel(tStatusRecord& status);

   // The section and key that `parse` read last: after a refused parse, the
   // one that refused the file (empty names when it never got to a key).
   const std::string& getLastSection() const { return lastSection; }
   const std::string& getLastKey() const { return lastKey; }

   const std::string& getOrderablePartNumber() const { return orderablePartNumber; }
   bool isIntegrated() const { return integrated; }
   const std::vector<std::string>& getPossibleLinkTypes() const { return possibleLinkTypes; }
   const std::vector<std::string>& getUnsupportedLinkTypes() const { return unsupportedLinkTypes; }

private:
   void reading(const std::string& section, const char* key);

   std::string vendor;
   std::string model;
   std::string orderablePartNumber;
   bool integrated;
   std::vector<std::string> possibleLinkTypes;
   std::vector<std::string> unsupportedLinkTypes;
   std::string upstreamTraversalMap;
   std::vector<std::string> downstreamTraversalMaps;
   std::vector<std::string> labels;
   uint32_t linkWidthPerLabel;
   std::string lastSection;
   std::string lastKey;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
