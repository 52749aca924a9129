// The labels of a link module handed out at given link widths, as
// discovery's label cursor hands them out: one judgement of a description's
// labels, whether its file is checked at every width a bridge may run at
// or the live bridges report their own widths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nZqDescCheck {

// The link widths of a PCI Express link that a description can count labels by.
extern const uint32_t kLinkWidths[4];

struct tLabelWalk
{
   size_t upstreamTo = 0;              // the upstream link takes labels [0, upstreamTo)
   std::vector<std::string> portLabels;  // the label of each port labelled, in order
   size_t usedTo = 0;                  // labels [usedTo, end) are left over
   bool exact = false;                 // every label used, none passed
   bool allPorts = false;              // every port got a label
   bool works() const { return exact && allPorts; }
};

// The walk with the upstream link at `upstream` lanes and the ports at
// `lanes` (one width per port; ports past its end at its last width, or
// `upstream` when it is empty) over `ports` downstream ports.
tLabelWalk walkLabels(const std::vector<std::string>& labels, uint32_t widthPerLabel, uint32_t upstream,
                      const std::vector<uint32_t>& lanes, size_t ports);

// The widths of kLinkWidths at which, with every link at that width, the
// labels are used up exactly (initialize succeeds) and, with `everyPort`,
// every port gets one (the host is told of every port).
std::vector<uint32_t> widthsThatWork(const std::vector<std::string>& labels, uint32_t widthPerLabel, size_t ports,
                                     bool everyPort);

// The map applied to a slot path as the link walk applies it: true when the
// slot path takes it; else the token it refuses (possibly empty) into `token`.
bool mapTaken(const std::string& map, std::string& token);

// "x4", "x4 and x8", "x1, x4 or x8" (`conjunction` "and" or "or").
std::string widthList(const std::vector<uint32_t>& widths, const char* conjunction);

}  // namespace nZqDescCheck
