/*
 * Replays a text log of library events and reports handles and other objects whose opening and
 * closing do not match. Each line is split into a library, an event and up to three arguments, and
 * updates that library's tLoad. An unload settles what is still open; libraries still loaded when
 * the log ends are settled last. Counts and problem messages gather in one tSimAccounts, which
 * describe() turns into text.
 */
#include "simulator/common/tSimAccounts.h"

#include <set>
#include <sstream>

namespace nZqSim_1_0
{

std::string tSimAccounts::describe() const
{
   std::string text;
   for (const std::string& p : problems) text += p + "\n";
   return text.empty() ? "balanced" : text;
}

namespace
{

// What one library holds open between its load and unload. The sets merge duplicates, so an object
// opened twice under one name is gone after one close; only items report a repeated opening.
struct tLoad
{
   bool loaded = false;
   std::map<std::string, std::string> items; // handle -> kind
   std::set<std::string> containers, sessions, bridges, lists, devices;
};

// Adds one problem for each object left over, then resets the load. The reset also clears the
// loaded flag, so an unloaded library is not settled again at the end of the log.
void settle(const std::string& library, tLoad& load, std::vector<std::string>& problems, const char* when)
{
   for (const auto& i : load.items)
      problems.push_back(library + ": " + i.second + " handle " + i.first + " was never closed (" + when + ")");
   for (const std::string& c : load.containers)
      problems.push_back(library + ": container " + c + " was never destroyed (" + when + ")");
   for (const std::string& s : load.sessions)
      problems.push_back(library + ": session " + s + " was never closed (" + when + ")");
   for (const std::string& b : load.bridges)
      problems.push_back(library + ": bridge " + b + " was never closed (" + when + ")");
   for (const std::string& l : load.lists)
      problems.push_back(library + ": list " + l + " was never closed (" + when + ")");
   for (const std::string& d : load.devices)
      problems.push_back(library + ": device " + d + " was never closed (" + when + ")");
   load = tLoad();
}

} // namespace

tSimAccounts settleSimAccounts(const std::string& logText)
{
   tSimAccounts a;
   std::map<std::string, tLoad> state;
   std::istringstream in(logText);
   std::string line;
   while (std::getline(in, line))
   {
      // Logs with CRLF line ends would otherwise leave a '\r' on the last word and spoil the
      // matching of handles.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream words(line);
      std::string library, event, x, y, z;
      // Words missing from a short line leave their strings empty.
      words >> library >> event >> x >> y >> z;
      if (library.empty() || event.empty()) continue;
      tLoad& load = state[library];
      ++a.events[library + " " + event];
      if (event == "load")
      {
         ++a.loads[library];
         load = tLoad();
         load.loaded = true;
      }
      else if (event == "unload")
      {
         ++a.unloads[library];
         settle(library, load, a.problems, "at unload");
      }
      else if (event == "call")
         ++a.calls[x];
      else if (event == "item.open" || event == "item.dup")
      {
         // The kind is the second argument of item.open but the third of item.dup.
         std::string kind = event == "item.open" ? y : z;
         // emplace keeps the first entry when the handle is already open, so the earlier kind
         // remains.
         if (!load.items.emplace(x, kind).second)
            a.problems.push_back(library + ": handle " + x + " was issued while it was open");
      }
      else if (event == "item.close")
      {
         if (!load.items.erase(x)) a.problems.push_back(library + ": handle " + x + " was closed but not open");
      }
      else if (event == "item.close-unknown")
         a.problems.push_back(library + ": handle " + x + " was closed but not open (closed twice?)");
      else if (event == "container.make")
         load.containers.insert(x);
      else if (event == "container.destroy")
         load.containers.erase(x);
      else if (event == "container.destroy-unknown")
         a.problems.push_back(library + ": container " + x + " was destroyed but not made (destroyed twice?)");
      else if (event == "session.open")
         load.sessions.insert(x);
      else if (event == "session.close")
         load.sessions.erase(x);
      else if (event == "bridge.open")
         load.bridges.insert(x + " " + y);
      else if (event == "bridge.close")
         load.bridges.erase(x + " " + y);
      else if (event == "bridge.left-open")
      {
         a.problems.push_back(library + ": bridge " + y + " was still open when session " + x + " was closed");
         // Forgetting the bridge here keeps it from being reported a second time at unload.
         load.bridges.erase(x + " " + y);
      }
      else if (event == "list.open")
         load.lists.insert(x);
      else if (event == "list.close")
         load.lists.erase(x);
      else if (event == "device.open")
         load.devices.insert(x);
      else if (event == "device.close")
         load.devices.erase(x);
   }
   // Libraries that saw events but are not loaded at this point are skipped.
   for (auto& s : state)
      if (s.second.loaded)
      {
         a.problems.push_back(s.first + " was loaded and never unloaded");
         settle(s.first, s.second, a.problems, "at the end of the log");
      }
   return a;
}

} // namespace nZqSim_1_0
