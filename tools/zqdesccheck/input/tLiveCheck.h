// The live system as discovery sees it: the finder's items and whether each is
// kept, the device in slot 1 of each chassis with the description that matches
// it and the walk of its ports over the PCI bridges, then the device list that
// the plug-in's own initialization reports.
#pragma once

namespace nZqDescCheck {

// Loads each of the three platform libraries by name; one that does not load
// is named with why (a finding and a cause). True when all three load.
bool checkPlatformLibraries();

// Prints the report; true when initialization succeeds and every slot-1
// device has a matching description.
bool checkLiveSystem();

}  // namespace nZqDescCheck
