// The kinds of hardware description the database reads, each with its folder,
// its type codes and the database's own class per type: files of every kind
// judged as the database judges them, and said used (as which type) or left
// out with the reason; for the kinds with a tree of PCI functions, the tree
// or where it is refused.
#pragma once
#include <string>

#include "pxidrivertools/inifile/tIniDocument.h"
#include "tools/zqdesccheck/input/tDescriptionCheck.h"

namespace nZqDescCheck {

enum tKind
{
   kKindModule,       // "PXIe System Modules\": link modules (and PXIe embedded controllers)
   kKindController,   // "Hardware Descriptions\Controllers\": PXI remote and embedded controllers
   kKindUpstream,     // "UpstreamKVX\": upstream KVX modules
   kKindPxieChassis,  // "PXIe Chassis\": PXIe chassis descriptions
   kKindChassis,      // the chassis description folder of its own
   kKindCount,
};

// "module", "controller", "upstream", "pxie-chassis", "chassis".
const char* kindOption(tKind kind);
// The kind an option names; false when it names none.
bool kindNamed(const std::string& option, tKind& kind);
// The kind's folder from the two registered folders (ending with a
// backslash); empty when the one it lies below is not usable.
std::string kindFolder(tKind kind, const std::string& resourceManager, const std::string& chassis);
// The kind's folder as the database lists it from the registered folders;
// empty when the one it lies below is not usable.
std::string registeredKindFolder(tKind kind);
// The kind whose registered folder holds the file (its full path compared
// without regard to case); false when none does or none is registered.
bool kindOfRegisteredFolder(const std::string& path, tKind& kind);

// For a file without the kind's own section ([ModuleParams], [Controller],
// [UpstreamKVX], [Chassis], in any letter case) that has another kind's: "the
// file looks like ... description ([S]): check it with --kind K"; else empty.
std::string otherKindHint(const nZqPxiDriverTools_1_0::tIniDocument* document, tKind kind);

// One file of a kind other than link modules (those are checkDescriptionFile's):
// prints the report (saying, when `kindFromFolder`, that its folder chose the
// kind) and returns the verdict.
tFileVerdict checkKindFile(tKind kind, const std::string& path, bool kindFromFolder);
// Every "*.ini" file of the folder as the kind's (link modules: checkFolder).
// A folder that cannot be listed counts as a failure when `required`; the
// plug-in itself reads only link modules, so the folders of the others may be
// missing. True when every file is used and none is faulty.
bool checkKindFolder(tKind kind, const std::string& folder, bool required);

}  // namespace nZqDescCheck
