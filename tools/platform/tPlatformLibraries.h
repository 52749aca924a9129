// The platform's three driver libraries, named as the plug-in's own wrappers
// load them, so that every tool checks, records and compares the libraries the
// plug-in uses and no tool keeps a list of its own.
#pragma once
#include <array>

#include "finderwrapper/cFinderWrapper.h"
#include "pciBrdWrapper/cPciBrdDynLib.h"
#include "zqqpxi/DynamicQPXILibrary.h"

namespace nZqTools {

constexpr const char* kFinderLibrary = nZqKvxManagerPxiPlugin_15_0::cFinderWrapper::kLibraryName;
constexpr const char* kPciLibrary = nZqKvxManagerPxiPlugin_15_0::nZqPciBrdWrapper_15_0::cPciBrdDynLib::kLibraryName;
constexpr const char* kQueryLibrary = zqqpxi::DynamicQPXILibrary::kLibraryName;

// In the order the plug-in loads them on initialize: the finder, the PCI
// bridge driver, then (for slot texts) the query library.
constexpr std::array<const char*, 3> kPlatformLibraries = {kFinderLibrary, kPciLibrary, kQueryLibrary};

}  // namespace nZqTools
