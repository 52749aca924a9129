/*
 * Works out how a link module's labels are shared between its upstream link and its ports at given
 * link widths, and checks traversal maps against the slot path. walkLabels does one hand-out;
 * widthsThatWork repeats it for every width of kLinkWidths, and widthList puts such widths into
 * words.
 */
#include "tools/zqdesccheck/judgement/tPortLayout.h"

#include "pxidrivertools/slotpath/cSlotPath.h"
#include "source/tLabelCursor.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using nZqKvxManagerPxiPlugin_15_0::tLabelCursor;

const uint32_t kLinkWidths[4] = {1, 4, 8, 16};

tLabelWalk walkLabels(const std::vector<std::string>& labels, uint32_t widthPerLabel, uint32_t upstream,
                      const std::vector<uint32_t>& lanes, size_t ports)
{
   tLabelWalk walk;
   tLabelCursor cursor(labels, widthPerLabel);
   // The upstream link takes its labels first; the ports share the same cursor and go on where it
   // stopped.
   cursor.advanceByWidth(upstream);
   walk.upstreamTo = cursor.position();
   for (size_t k = 0; k < ports && !cursor.atEnd(); ++k)
   {
      walk.portLabels.push_back(cursor.current());
      // With `lanes` {4, 8} and three ports the widths are 4, 8 and 8.
      cursor.advanceByWidth(k < lanes.size() ? lanes[k] : lanes.empty() ? upstream : lanes.back());
   }
   walk.usedTo = cursor.position();
   walk.exact = cursor.usedUpExactly();
   walk.allPorts = walk.portLabels.size() == ports;
   return walk;
}

std::vector<uint32_t> widthsThatWork(const std::vector<std::string>& labels, uint32_t widthPerLabel, size_t ports,
                                     bool everyPort)
{
   std::vector<uint32_t> works;
   for (uint32_t lanes : kLinkWidths)
   {
      // Empty `lanes` put every port at the upstream link's width.
      const tLabelWalk walk = walkLabels(labels, widthPerLabel, lanes, {}, ports);
      if (walk.exact && (walk.allPorts || !everyPort))
         works.push_back(lanes);
   }
   return works;
}

bool mapTaken(const std::string& map, std::string& token)
{
   nZqPxiDriverTools_1_0::cSlotPath path;
   tStatusRecord status;
   path.addNode(0, 0, status);
   size_t at = std::string::npos;
   path.applyTraversalMap(map, status, &at);
   if (status.isNotFatal())
      return true;
   // In "1,x,3" refused at 2 the next comma is at 3, giving "x". For a last token find returns
   // npos, and substr stops at the end.
   token = at == std::string::npos ? map : map.substr(at, map.find(',', at) - at);
   return false;
}

std::string widthList(const std::vector<uint32_t>& widths, const char* conjunction)
{
   std::string text;
   for (size_t k = 0; k < widths.size(); ++k)
      text += (k == 0 ? "x" : k + 1 == widths.size() ? " " + std::string(conjunction) + " x" : ", x") +
              std::to_string(widths[k]);
   return text;
}

}  // namespace nZqDescCheck
