// --system --draft: a first description for each slot-1 device that no
// description matches, from what the live system shows: the device's vendor
// and model as it reports them, its upstream port (the bridge at its own
// function) and its downstream ports (the bridges right below it) as
// traversal maps, the lanes per label from the link widths those bridges
// report, and placeholder labels "1", "2", ... for the labels printed on the
// module's panel. Each draft is checked as FILE is, and walked on the live
// bridges as discovery walks it, before it is said to be written.
#pragma once
#include <string>

namespace nZqDescCheck {

class tDraft
{
public:
   // Into `folder` (empty: the registered link module folder, which is
   // written to only with `intoRegistered`). False when a draft could not be
   // written or does not pass.
   static bool draftAll(const std::string& folder, bool intoRegistered);
};

}  // namespace nZqDescCheck
