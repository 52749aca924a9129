// The rule ids of the checker's findings: stable names an integrator's build
// can filter on, each documented in the README's table.
#pragma once

namespace nZqDescCheck {

// A file as a whole
constexpr const char* kRuleFileMissing = "file-missing";        // a named file or folder does not exist
constexpr const char* kRuleUnreadable = "file-unreadable";      // the file cannot be opened or read
constexpr const char* kRuleEncoding = "file-encoding";          // UTF-16 or UTF-32 text
constexpr const char* kRuleNotListed = "file-not-listed";       // in its folder, but the listing never takes it
constexpr const char* kRuleOutsideFolder = "file-outside-folder"; // not in the registered folder of its kind (a note)
constexpr const char* kRuleNearName = "file-near-name";         // a backup or near name the listing takes
constexpr const char* kRuleOtherKind = "file-other-kind";       // a file of another kind (a note)
// Keys and values
constexpr const char* kRuleKeyMissing = "key-missing";          // a required key or its section is missing
constexpr const char* kRuleKeyCase = "key-case";                // an optional key in another letter case
constexpr const char* kRuleOverridden = "key-overridden";       // a repeated key's earlier value (a note)
constexpr const char* kRuleValue = "value-invalid";             // a value not of the form or not allowed
constexpr const char* kRuleValueRange = "value-range";          // a number out of its field's range
constexpr const char* kRuleListItem = "list-item";              // a list item that names nothing as written
constexpr const char* kRuleListBlank = "list-blank";            // a list item with blanks, kept as written
constexpr const char* kRuleIdEmpty = "id-empty";                // an empty Vendor or Model
// A link module's layout
constexpr const char* kRuleMapToken = "map-token";              // a traversal map token the slot path refuses
constexpr const char* kRuleMapsNotWalked = "maps-not-walked";   // the maps are walked on live bridges only (a note)
constexpr const char* kRuleLabelCount = "labels-count";         // fewer labels than ports and the upstream link
constexpr const char* kRuleLabelWidth = "labels-width";         // the labels work out at no link width
constexpr const char* kRulePortsDropped = "ports-dropped";      // listed ports that discovery is never given
constexpr const char* kRuleLinkTypes = "link-types-width";      // PossibleLinkTypes names a width that fails
// The database
constexpr const char* kRuleDuplicate = "db-duplicate";          // an earlier file has the vendor and model
constexpr const char* kRuleShadowed = "db-shadowed";            // the database uses another file for the module
constexpr const char* kRuleTypeCheck = "db-type-check";         // no type of the kind takes the file
constexpr const char* kRuleRequestFails = "db-request-fails";   // the file makes the type's request fail
constexpr const char* kRuleTreeDepth = "tree-depth";            // components nested too deep
constexpr const char* kRuleValueCase = "value-case";            // a value in another case taken as another
// Folders and the registry
constexpr const char* kRuleRegistry = "registry-value";         // a registry value the plug-in cannot use
constexpr const char* kRuleFolder = "folder-unlisted";          // a description folder cannot be listed
// The live system
constexpr const char* kRuleNoDescription = "system-no-description";  // a slot-1 device without a description
constexpr const char* kRuleElsewhere = "system-module-elsewhere";    // a link module in a slot other than slot 1
constexpr const char* kRuleWalk = "system-walk";                     // the walk of a module's ports fails
constexpr const char* kRuleUnlabelled = "system-unlabelled-ports";   // ports left without a label
constexpr const char* kRuleLibrary = "system-library";               // a platform library cannot be used
constexpr const char* kRuleFinder = "system-finder-item";            // a finder item cannot be read
constexpr const char* kRuleInitialize = "system-initialize";         // initialization fails
// Repairs and drafts
constexpr const char* kRuleFixNotWritten = "fix-not-written";   // --fix could not write a file, or an edit did not read back
constexpr const char* kRuleDrafted = "draft-written";           // --draft wrote a draft (a note)
constexpr const char* kRuleDraft = "draft-not-written";         // no draft, or one that could not be written or does not pass

}  // namespace nZqDescCheck
