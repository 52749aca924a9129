// The event log of all three stand-ins in one process, settled with
// settleSimAccounts: balanced when everything was closed once and every library
// unloaded, and each kind of leak or double close named.
#include "SimTestSupport.h"

#include "simulator/common/tSimAccounts.h"

using namespace simtest;
using nZqSim_1_0::settleSimAccounts;
using nZqSim_1_0::tSimAccounts;

namespace
{

typedef int32_t (*OpenSession_t)(uint32_t, uint32_t*);
typedef int32_t (*CloseSession_t)(uint32_t);
typedef int32_t (*Bridge_t)(uint32_t, uint32_t);
typedef int32_t (*openList_t)(uint32_t*, uint64_t*);
typedef int32_t (*closeList_t)(uint64_t);
typedef uint64_t (*openSession_t)(uint32_t, tTestStatus*);
typedef uint64_t (*container_t)(uint64_t, uint32_t, tTestStatus*);
typedef void (*release_t)(uint64_t);

// The one bridge described here gets id 0x1001, the number that round() opens and closes and that
// the leak table expects in its message.
const char* const kSystem = R"({ "pci": [ { "bridges": [ { "device": 1 } ] } ], "chassis": [ { "slots": 2 } ],
                                 "finder": [ { "kind": 1 } ] })";

class Accounts : public tSimTest
{
protected:
   void SetUp() override
   {
      tSimTest::SetUp();
      system(kSystem);
   }
   // Takes the log as it stands at the call, so call it after round() has returned: the unload
   // lines appear once the tLibrary objects in there have gone out of scope.
   tSimAccounts settle() { return settleSimAccounts(readFile(logPath())); }

   // One round over all three libraries; each `leak` leaves one thing open.
   void round(bool leakSession, bool leakBridge, bool leakList, bool leakItem, bool leakContainer)
   {
      // Declared ahead of the status object below, so that one is destroyed first and then the
      // libraries unload in the order qpxi, finder, pci. A failed ASSERT in here leaves just this
      // function; the calling test carries on.
      tLibrary pci(library("zqpcibrd.dll")), finder(library("zqkvxf.dll")), qpxi(library("zqqpxi.dll"));
      uint32_t session = 0;
      ASSERT_EQ(0, pci.get<OpenSession_t>("ZqPciBrd_OpenSession")(0, &session));
      ASSERT_EQ(0, pci.get<Bridge_t>("ZqPciBrd_OpenBridge")(session, 0x1001));
      // The bridge has to close before its session, because closing a session over an open bridge
      // is reported as a problem of its own.
      if (!leakBridge) pci.get<Bridge_t>("ZqPciBrd_CloseBridge")(session, 0x1001);
      if (!leakSession) pci.get<CloseSession_t>("ZqPciBrd_CloseSession")(session);

      uint32_t count = 0;
      uint64_t list = 0;
      ASSERT_EQ(0, finder.get<openList_t>("nZQPXIFINDER100_openList")(&count, &list));
      if (!leakList) finder.get<closeList_t>("nZQPXIFINDER100_closeList")(list);

      tTestStatus s;
      uint64_t pxi = qpxi.get<openSession_t>("zqqpxi_openPXISession")(0, &s);
      uint64_t chassis = qpxi.get<container_t>("zqqpxi_getItemContainer")(pxi, 0, &s);
      // The container is given back before the session handle it came from. The two flags are
      // independent, so either one can stay open alone and yield a single problem.
      if (!leakContainer) qpxi.get<release_t>("zqqpxi_destroyItemContainer")(chassis);
      if (!leakItem) qpxi.get<release_t>("zqqpxi_close")(pxi);
   }
};

TEST_F(Accounts, ARoundThatClosesEverythingIsBalanced)
{
   round(false, false, false, false, false);
   round(false, false, false, false, false); // handles restart with each load
   tSimAccounts a = settle();
   EXPECT_TRUE(a.balanced()) << a.describe();
   // The totals run over both loads: one open and one close a round make 2, even though the second
   // round sees the same handle values again.
   EXPECT_EQ(2u, a.loads["zqqpxi"]);
   EXPECT_EQ(2u, a.unloads["zqqpxi"]);
   EXPECT_EQ(2u, a.count("zqqpxi item.open"));
   EXPECT_EQ(2u, a.count("zqpcibrd bridge.close"));
   EXPECT_EQ(2u, a.callsOf("nZQPXIFINDER100_openList"));
}

TEST_F(Accounts, EachLeakIsNamed)
{
   // The text must begin the first message, and the number is the exact count of messages. Leaking
   // session and bridge together gives 2, with the session named first.
   struct
   {
      bool session, bridge, list, item, container;
      const char* problem;
      size_t problems;
   } const cases[] = {
      {true, false, false, false, false, "zqpcibrd: session 0x", 1},
      {false, true, false, false, false, "zqpcibrd: bridge 0x1001 was still open when session", 1},
      {true, true, false, false, false, "zqpcibrd: session 0x", 2},
      {false, false, true, false, false, "zqkvxf: list 0x", 1},
      {false, false, false, true, false, "zqqpxi: session handle 0x", 1},
      {false, false, false, false, true, "zqqpxi: container 0x", 1},
   };
   for (const auto& c : cases)
   {
      // Without an empty log, the leak of the first case would still be there in the second, which
      // would then count two problems instead of one.
      DeleteFileA(logPath().c_str());
      round(c.session, c.bridge, c.list, c.item, c.container);
      tSimAccounts a = settle();
      // Fatal, because the next line indexes problems[0], which an empty list does not have.
      ASSERT_EQ(c.problems, a.problems.size()) << c.problem << "\n" << a.describe();
      EXPECT_EQ(0u, a.problems[0].find(c.problem)) << a.describe();
   }
}

TEST_F(Accounts, DoubleClosesAndMissingUnloadsAreNamed)
{
   // A log written by hand reaches sequences that round() cannot produce. Handle 0x5 is opened,
   // closed and closed again, container 0x9 is destroyed without being open, and the second
   // library has neither an unload nor a close for list 0x1: four problems in that order.
   tSimAccounts a = settleSimAccounts("zqqpxi load\nzqqpxi item.open 0x5 session openPXISession\n"
                                      "zqqpxi item.close 0x5\nzqqpxi item.close-unknown 0x5\n"
                                      "zqqpxi container.destroy-unknown 0x9\nzqqpxi unload\n"
                                      "zqkvxf load\nzqkvxf list.open 0x1 0\n");
   ASSERT_EQ(4u, a.problems.size()) << a.describe();
   EXPECT_NE(std::string::npos, a.problems[0].find("closed twice"));
   EXPECT_NE(std::string::npos, a.problems[1].find("destroyed twice"));
   EXPECT_EQ("zqkvxf was loaded and never unloaded", a.problems[2]);
   EXPECT_NE(std::string::npos, a.problems[3].find("list 0x1 was never closed"));
}

} // namespace
