// The plug-in's one process-wide state: the device cache behind the exports.
#pragma once
#include "source/cPxiKvxDeviceCache.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

// The initialization sequence behind kvxPlugin_initialize: makes the
// collaborators and, when there is no cache, discovers one; raises what fails
// (the export turns it into the host's code; the description checker reads it).
void runInitializationSequence();

// The cache the exports answer from; null while there is none.
cPxiKvxDeviceCache* deviceCache();

// Replaces the cache (destroying the old one) and takes ownership of the new one,
// which may be null. Used by the initialization sequence and by tests that place
// a cache built from records.
void placeDeviceCache(cPxiKvxDeviceCache* cache);

}  // namespace nZqKvxManagerPxiPlugin_15_0
