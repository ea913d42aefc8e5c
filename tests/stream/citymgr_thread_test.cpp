// The city over the real stream and reader threads and a disc throttled to
// a slow drive: a player who runs faster than the disc reads is reported as
// outrunning the stream, and the report is withdrawn once the city has
// caught up.
#include <gtest/gtest.h>

#include <vector>

#include "host/dvd.h"
#include "stream/citymgr.h"
#include "stream/streammgr.h"
#include "tests/core/disc_fixture.h"
#include "tests/stream/city_test_city.h"

namespace citytest {
namespace {

std::vector<int> sReports;
void OnBadStreaming(int state, void*) { sReports.push_back(state); }

TEST_F(CityTest, RunningFasterThanAThrottledDiscIsReportedAndWithdrawn) {
  threaded = true;
  Build(GridCityText(3, 3, 40, 15));
  sReports.clear();
  mgr->SetBadStreamingCB(OnBadStreaming, nullptr);
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0), 2000));
  EXPECT_TRUE(sReports.empty());

  // 64 KB a second: each move's records take a good part of a second, while
  // the player crosses a cell in a few frames.
  host::DVDSetThrottle(64 * 1024);
  const V_t path[] = {Centre(1, 0), Centre(2, 0), Centre(2, 1), Centre(2, 2)};
  for (const V_t& p : path) {
    for (int i = 0; i < 3; ++i) Frame(p);
  }
  ASSERT_FALSE(sReports.empty());
  EXPECT_EQ(sReports.front(), 1);

  host::DVDSetThrottle(0);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(Centre(2, 2));
    return mgr->GetCurrentCellID() == CellId(2, 2) && mgr->isIdle() && mgr->IsCityLoaded() && StreamMgr::isIdle();
  }));
  EXPECT_EQ(sReports.back(), 0) << "withdrawn once creation caught up";
  EXPECT_EQ(ObjectsOfCell(2, 2), 40);
  EXPECT_EQ(ObjectsOfCell(0, 0), 0);
  ASSERT_TRUE(ShutDown(2000));
}

}  // namespace
}  // namespace citytest
