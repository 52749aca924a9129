// The live system as discovery sees it: the finder's items and whether each is
// kept, the device in slot 1 of each chassis with the description that matches
// it and the walk of its ports over the PCI bridges, then the device list that
// the plug-in's own initialization reports.
#pragma once

namespace nZqDescCheck {

// True when the three platform libraries can be loaded by name.
bool platformLibrariesPresent();

// Prints the report; true when initialization succeeds and every slot-1
// device has a matching description.
bool checkLiveSystem();

}  // namespace nZqDescCheck
