// The plug-in's one process-wide state: the device cache behind the exports.
#pragma once
#include "source/cPxiKvxDeviceCache.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

// For the units' users besides the exports (tools and tests that link these
// units into a program of their own). Each takes the entry lock for its call,
// as the exports do, so none may be called while the calling thread holds it
// (from inside an export).

// The initialization sequence behind kvxPlugin_initialize: makes the
// collaborators and, when there is no cache, discovers one; raises what fails
// (the export turns it into the host's code; the description checker reads it).
void runInitializationSequence();

// The cache the exports answer from; null while there is none. The pointer is
// read under the lock; using the cache afterwards is safe only while no other
// thread can finalize it.
cPxiKvxDeviceCache* deviceCache();

// Replaces the cache (destroying the old one) and takes ownership of the new one,
// which may be null. Used by tests that place a cache built from records.
void placeDeviceCache(cPxiKvxDeviceCache* cache);

}  // namespace nZqKvxManagerPxiPlugin_15_0
