// The driver calls of one run held against what the drivers' interfaces let a
// client do, read from the stand-ins' event log. Given which calls were made to
// fail, every run must keep these rules:
//
// - every handle that a call handed out with success is closed exactly once;
// - nothing is closed that a failing call handed out, where the interface says
//   that a failed open gives nothing (a session or bridge of the PCI bridge
//   driver, a container of the query library). The query library's items and
//   the finder's list are different: the client closes what it was handed,
//   whatever the status (an item handle wrapped before the status is looked at,
//   a list handle that is not 0);
// - no close is called while nothing of its kind is open;
// - after a failure that the client does not get over, only closes follow
//   (and the duplicate of the item that a failing nextItem of the query library
//   delivered: the item joins the list before the status is looked at). It gets
//   over a finder item that cannot be fetched or whose kind cannot be read (the
//   item is left out), and over a failing close;
// - every library loaded is unloaded again.
//
// Each breach is one sentence. Pure logic.
#pragma once
#include <cstddef>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace plugintest {

// The fault of a run: the entry point that fails in one load of its library, on
// its call number `call` (from 1) or, with `call` 0, on every call of that load.
struct tInjectedFault
{
   std::string entry;
   size_t load = 0;
   size_t call = 0;
};

class tDriverContract
{
public:
   // The breaches of the log's calls under `fault`; none when the run kept the
   // rules.
   static std::vector<std::string> breaches(const std::string& log, const tInjectedFault& fault)
   {
      tDriverContract contract(fault);
      std::istringstream in(log);
      for (std::string line; std::getline(in, line);)
      {
         if (!line.empty() && line.back() == '\r')
            line.pop_back();
         contract.read(line);
      }
      contract.endOfLog();
      return contract._breaches;
   }

   // Entry points that report no status: no fault can make them fail.
   static bool cannotFail(const std::string& entry)
   {
      return entry == "zqqpxi_close" || entry == "zqqpxi_destroyItemContainer" ||
             entry == "zqqpxi_cancelWaitForInvalidation";
   }

private:
   // What an event does to a handle.
   struct tEventKind
   {
      const char* kind;
      bool issues;
   };

   // A close that is under way: its entry point, whether it was made to fail,
   // and whether the stand-in has said what it closed.
   struct tClose
   {
      std::string entry;
      bool failed = false;
      bool said = false;
   };

   struct tLoad
   {
      size_t number = 0;
      bool loaded = false;
      std::map<std::string, size_t> calls;  // per entry point, this load
      std::string lastEntry;                // the entry point called last
      std::string entryBefore;              // the one called before it
      bool lastFailed = false;
      std::vector<std::string> owned;       // handed out, to be closed once, in order
      std::set<std::string> refused;        // handed out by a failing call: not the client's
      std::set<std::string> excused;        // left open by a close that was made to fail
      bool closing = false;
      tClose close;
   };

   explicit tDriverContract(const tInjectedFault& fault) : _fault(fault) {}

   static const std::map<std::string, tEventKind>& events()
   {
      static const std::map<std::string, tEventKind> kEvents = {
         {"session.open", {"session", true}},    {"session.close", {"session", false}},
         {"bridge.open", {"bridge", true}},      {"bridge.close", {"bridge", false}},
         {"list.open", {"list", true}},          {"list.close", {"list", false}},
         {"device.open", {"device", true}},      {"device.close", {"device", false}},
         {"item.open", {"item", true}},          {"item.dup", {"item", true}},
         {"item.close", {"item", false}},        {"container.make", {"container", true}},
         {"container.destroy", {"container", false}},
      };
      return kEvents;
   }

   // The kind of handle that a close entry point closes; null for any other.
   static const char* closes(const std::string& entry)
   {
      static const std::map<std::string, const char*> kCloses = {
         {"ZqPciBrd_CloseSession", "session"},     {"ZqPciBrd_CloseBridge", "bridge"},
         {"nZQPXIFINDER100_closeList", "list"},    {"nZQTORVAFINDER100_closeDevice", "device"},
         {"zqqpxi_close", "item"},                 {"zqqpxi_destroyItemContainer", "container"},
      };
      const auto found = kCloses.find(entry);
      return found == kCloses.end() ? nullptr : found->second;
   }

   // Whether the client closes what a failing call of this kind handed out.
   static bool closesWhatAFailureHandsOut(const std::string& kind) { return kind == "item" || kind == "list"; }

   static std::vector<std::string> wordsOf(const std::string& line)
   {
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string w; in >> w;)
         words.push_back(w);
      return words;
   }

   void breach(const std::string& library, const std::string& what) { _breaches.push_back(library + ": " + what); }

   void read(const std::string& line)
   {
      const std::vector<std::string> w = wordsOf(line);
      if (w.size() < 2)
         return;
      const std::string& library = w[0];
      const std::string& event = w[1];
      tLoad& load = _loads[library];
      if (event == "call" && w.size() > 2)
      {
         endClose(library, load);
         call(library, load, w[2]);
         return;
      }
      if (event == "load")
      {
         endClose(library, load);
         const size_t number = load.number + 1;
         load = tLoad();
         load.number = number;
         load.loaded = true;
         return;
      }
      if (event == "unload")
      {
         endClose(library, load);
         for (const std::string& handle : load.owned)
            if (!load.excused.count(handle))
               breach(library, handle + " was handed out and never closed");
         const size_t number = load.number;
         load = tLoad();
         load.number = number;
         return;
      }
      if (event == "item.close-unknown" || event == "container.destroy-unknown")
      {
         load.close.said = true;
         breach(library, "closes " + (w.size() > 2 ? w[2] : std::string()) + ", which is not open (closed twice?)");
         return;
      }
      if (event == "bridge.left-open" && w.size() > 3)
      {
         // closing the session took the bridge with it
         const std::string handle = "bridge " + w[2] + " " + w[3];
         if (forget(load.owned, handle) && !load.excused.count(handle))
            breach(library, handle + " was still open when its session was closed");
         load.refused.erase(handle);
         return;
      }
      const auto found = events().find(event);
      if (found == events().end() || w.size() < 3)
         return;
      std::string handle = std::string(found->second.kind) + " " + w[2];
      if (std::string(found->second.kind) == "bridge" && w.size() > 3)
         handle += " " + w[3];
      if (found->second.issues)
      {
         if (load.lastFailed && !closesWhatAFailureHandsOut(found->second.kind))
            load.refused.insert(handle);
         else
            load.owned.push_back(handle);
         return;
      }
      load.close.said = true;
      if (forget(load.owned, handle))
         return;
      if (load.refused.count(handle))
         breach(library, load.lastEntry + " closes " + handle + ", which a failing call handed out");
      else
         breach(library, load.lastEntry + " closes " + handle + ", which no call handed out");
   }

   void call(const std::string& library, tLoad& load, const std::string& entry)
   {
      const size_t n = ++load.calls[entry];
      const bool failed = !cannotFail(entry) && entry == _fault.entry && load.number == _fault.load &&
                          (_fault.call == 0 || _fault.call == n);
      load.entryBefore = load.lastEntry;
      load.lastEntry = entry;
      load.lastFailed = failed;
      const bool isClose = closes(entry) != nullptr;
      if (!_ended.empty() && !isClose)
      {
         if (entry == _stillDue)
            _stillDue.clear();
         else
            breach(library, entry + " is called after " + _ended);
      }
      if (isClose)
      {
         load.closing = true;
         load.close = tClose{entry, failed, false};
      }
      else if (failed && _ended.empty() && !getsOver(entry, load))
      {
         _ended = "the failing " + entry + " (call " + std::to_string(n) + " of load " +
                  std::to_string(load.number) + " of " + library + ")";
         // The item that a failing nextItem delivered still joins the list (a
         // duplicate of it) before the status is looked at.
         if (entry == "zqqpxi_ItemIterator_nextItem")
            _stillDue = "zqqpxi_duplicate";
      }
   }

   // A failure the client gets over: a finder item left out of the list.
   static bool getsOver(const std::string& entry, const tLoad& load)
   {
      return entry == "nZQPXIFINDER100_getNthItem" ||
             (entry == "nZQPXIFINDER100_getU32Attribute" && load.entryBefore == "nZQPXIFINDER100_getNthItem");
   }

   // The close under way said nothing: it closed nothing.
   void endClose(const std::string& library, tLoad& load)
   {
      if (!load.closing)
         return;
      load.closing = false;
      const tClose close = load.close;
      if (close.said)
         return;
      const std::string kind = closes(close.entry);
      // zqqpxi_close(0) closes nothing and says nothing.
      if (kind == "item")
         return;
      const std::string latest = latestOf(load, kind);
      if (close.failed && !latest.empty())
      {
         load.excused.insert(latest);  // the close that failed left it open
         return;
      }
      if (!close.failed)
         breach(library, close.entry + " is called while no " + kind + " that a call handed out is open");
   }

   // The latest handle of `kind` handed out and still open, not excused; "" when none.
   static std::string latestOf(const tLoad& load, const std::string& kind)
   {
      for (auto it = load.owned.rbegin(); it != load.owned.rend(); ++it)
         if (it->compare(0, kind.size() + 1, kind + " ") == 0 && !load.excused.count(*it))
            return *it;
      return std::string();
   }

   static bool forget(std::vector<std::string>& handles, const std::string& handle)
   {
      for (auto it = handles.begin(); it != handles.end(); ++it)
         if (*it == handle)
         {
            handles.erase(it);
            return true;
         }
      return false;
   }

   void endOfLog()
   {
      for (auto& entry : _loads)
      {
         endClose(entry.first, entry.second);
         if (entry.second.loaded)
            breach(entry.first, "was loaded and never unloaded");
      }
   }

   tInjectedFault _fault;
   std::map<std::string, tLoad> _loads;
   std::string _ended;     // the failure after which only closes may follow
   std::string _stillDue;  // the one call that the failing step still makes
   std::vector<std::string> _breaches;
};

}  // namespace plugintest
