#include "tools/zqsysdiff/tManifestDiff.h"

#include <map>
#include <string>
#include <vector>

#include "pxipaths/PxiRegistryKeys.h"
#include "tools/platform/tPlatformLibraries.h"

namespace nZqSysDiff {

using nlohmann::json;

namespace {

const char* const kPathValue = nZqKvxManagerPxiPlugin_15_0::kResourceManagerValue;
const char* const kChassisValue = nZqKvxManagerPxiPlugin_15_0::kChassisDescriptionValue;

bool endsWith(const std::string& text, const std::string& end)
{
   return text.size() >= end.size() && lowered(text.substr(text.size() - end.size())) == end;
}

std::string registryText(const tCapture& c, const char* name)
{
   const json& value = field(field(field(c.manifest(), "registry"), name), "value");
   return value.is_string() ? value.get<std::string>() : std::string();
}

// The folder a capture taken on a replay names in its values: the "X\" of
// "X\rm\" or "X\chassis\" (a system folder's layout); empty for a machine of
// its own. Where that folder lies is the capture's own business, not the
// system's.
std::string replayRoot(const tCapture& c)
{
   const std::string rm = registryText(c, kPathValue), chassis = registryText(c, kChassisValue);
   if (endsWith(rm, "\\rm\\"))
      return rm.substr(0, rm.size() - 3);
   if (endsWith(chassis, "\\chassis\\"))
      return chassis.substr(0, chassis.size() - 8);
   return std::string();
}

// The value with a replay's own folder written as "<capture>\": what it says
// about the system.
std::string systemValue(const tCapture& c, const std::string& value, bool& belowRoot)
{
   const std::string root = replayRoot(c);
   belowRoot = !root.empty() && lowered(value).compare(0, root.size(), lowered(root)) == 0;
   return belowRoot ? "<capture>\\" + value.substr(root.size()) : value;
}

// "zqqpxi.dll" as a capture saw it: its version text, "no version", or null
// when it is missing.
json libraryState(const tCapture& c, const std::string& name, bool& missing)
{
   missing = false;
   for (const std::string& gone : c.system().missing)
      missing = missing || lowered(gone) == name;
   const json& facts = field(field(c.manifest(), "libraries"), name.c_str());
   if (missing)
      return nullptr;
   const json& version = field(facts, "version");
   std::string state = version.is_string() ? version.get<std::string>() : std::string("no version");
   auto lacking = c.system().lacking.find(name);
   if (lacking != c.system().lacking.end())
   {
      std::string names;
      for (const std::string& entry : lacking->second)
         names += (names.empty() ? "" : ", ") + entry;
      state += ", without " + names;
   }
   return state;
}

// The entry points the library loads without in the capture.
std::vector<std::string> lackingOf(const tCapture& c, const std::string& name)
{
   auto lacking = c.system().lacking.find(name);
   return lacking == c.system().lacking.end() ? std::vector<std::string>() : lacking->second;
}

std::string faultText(const nZqSim_1_0::tSimFault& f)
{
   std::string text = f.entry;
   if (f.call)
      text += " call " + std::to_string(f.call);
   if (f.load)
      text += " load " + std::to_string(f.load);
   if (f.attribute)
      text += " attribute " + std::to_string(*f.attribute);
   if (f.status)
      text += " status " + std::to_string(*f.status);
   if (f.after)
      text += " after";
   if (f.nullText)
      text += " null text";
   if (f.count)
      text += " count " + std::to_string(*f.count);
   if (f.skipOut)
      text += " out-values unwritten";
   if (f.text)
      text += " text \"" + *f.text + "\"";
   if (f.value)
      text += " value " + std::to_string(*f.value);
   return text;
}

}  // namespace

void tManifestDiff::compare(const tCapture& a, const tCapture& b, tDiffReport& report)
{
   compareRegistry(a, b, report);
   compareLibraries(a, b, report);
   compareFailures(a, b, report);
}

void tManifestDiff::compareRegistry(const tCapture& a, const tCapture& b, tDiffReport& report)
{
   if (a.manifest().is_null() || b.manifest().is_null())
      return;
   for (const char* name : {kPathValue, kChassisValue})
   {
      const json& valueA = field(field(field(a.manifest(), "registry"), name), "value");
      const json& valueB = field(field(field(b.manifest(), "registry"), name), "value");
      if (valueA.is_string() != valueB.is_string())
         report.changed(tKind::registry, name, "", valueA, valueB, valueA.is_string() ? "B's cannot be read" : "A's cannot be read");
      else if (valueA.is_string())
      {
         // The plug-in appends folder and file names to the value as it
         // stands: without its final backslash it names no folder it can use.
         const std::string textA = valueA.get<std::string>(), textB = valueB.get<std::string>();
         const bool endA = endsWith(textA, "\\"), endB = endsWith(textB, "\\");
         if (endA != endB)
            report.changed(tKind::registry, name, "", valueA, valueB,
                           std::string(endA ? "B's" : "A's") + " does not end with a backslash");
         else
         {
            // Another folder, each value as it says something about its
            // system: a replay's folder as "<capture>\". A replay's own
            // folders against a machine's say nothing.
            bool belowA = false, belowB = false;
            const std::string systemA = systemValue(a, textA, belowA), systemB = systemValue(b, textB, belowB);
            const std::string own = std::string("<capture>\\") + (name == kPathValue ? "rm\\" : "chassis\\");
            const bool ownAgainstMachine = (belowA && !belowB && lowered(systemA) == own) ||
                                           (belowB && !belowA && lowered(systemB) == own);
            if (lowered(systemA) != lowered(systemB) && !ownAgainstMachine)
               report.changed(tKind::registry, name, "", valueA, valueB, "another folder");
         }
      }
   }
}

void tManifestDiff::compareLibraries(const tCapture& a, const tCapture& b, tDiffReport& report)
{
   const bool versions = !a.manifest().is_null() && !b.manifest().is_null();
   for (const char* name : nZqTools::kPlatformLibraries)
   {
      bool missingA = false, missingB = false;
      const json stateA = libraryState(a, name, missingA);
      const json stateB = libraryState(b, name, missingB);
      const std::vector<std::string> lackingA = lackingOf(a, name), lackingB = lackingOf(b, name);
      if (missingA != missingB)
         report.changed(tKind::libraries, name, "", stateA, stateB, missingA ? "missing in A" : "missing in B");
      else if (lackingA != lackingB)
         // Loaded, but the plug-in cannot use it: it needs every entry point.
         report.changed(tKind::libraries, name, "entry points", stateA, stateB,
                        lackingB.empty() ? "A's lacks " + lackingA.front() + ": the plug-in cannot use it"
                                         : "B's lacks " + lackingB.front() + ": the plug-in cannot use it");
      else if (versions && !missingA && stateA != stateB)
         report.changed(tKind::libraries, name, "version", stateA, stateB);
   }
}

void tManifestDiff::compareFailures(const tCapture& a, const tCapture& b, tDiffReport& report)
{
   // What could not be read, by what it is; a code of its own each.
   auto unread = [](const tCapture& c) {
      std::map<std::string, json> out;
      const json& list = field(c.manifest(), "unread");
      if (list.is_array())
         for (const json& entry : list)
         {
            const json& what = field(entry, "what");
            if (what.is_string())
               out[c.withOwnFolders(what.get<std::string>())] = field(entry, "code");
         }
      return out;
   };
   const auto unreadA = unread(a), unreadB = unread(b);
   for (const auto& entry : unreadA)
   {
      auto other = unreadB.find(entry.first);
      if (other == unreadB.end())
         report.gone(tKind::failures, entry.first, "code " + entry.second.dump());
      else if (other->second != entry.second)
         report.changed(tKind::failures, entry.first, "code", entry.second, other->second);
   }
   for (const auto& entry : unreadB)
      if (!unreadA.count(entry.first))
         report.added(tKind::failures, entry.first, "code " + entry.second.dump());

   // What a replay cannot say, and the failures the system file replays, each
   // counted: one written twice is there twice.
   auto texts = [](const tCapture& c) {
      std::map<std::string, size_t> out;
      const json& list = field(c.manifest(), "notReplayed");
      if (list.is_array())
         for (const json& entry : list)
            if (entry.is_string())
               ++out["not replayed: " + entry.get<std::string>()];
      for (const nZqSim_1_0::tSimFault& f : c.system().faults)
         ++out["replayed fault: " + faultText(f)];
      return out;
   };
   const auto textsA = texts(a), textsB = texts(b);
   for (const auto& entry : textsA)
   {
      auto other = textsB.find(entry.first);
      const size_t inB = other == textsB.end() ? 0 : other->second;
      if (inB < entry.second)
         report.gone(tKind::failures, entry.first, entry.second - inB > 1 ? std::to_string(entry.second - inB) + " times" : "");
   }
   for (const auto& entry : textsB)
   {
      auto other = textsA.find(entry.first);
      const size_t inA = other == textsA.end() ? 0 : other->second;
      if (inA < entry.second)
         report.added(tKind::failures, entry.first, entry.second - inA > 1 ? std::to_string(entry.second - inA) + " times" : "");
   }
}

}  // namespace nZqSysDiff
