// The overlay's game lock over a streaming city: the city's memory is lent
// only once the city reports everything it asked for made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "script/dscriptmgr.h"
#include "stream/citymgr.h"
#include "stream/streammgr.h"
#include "tests/stream/city_test_city.h"
#include "tests/ui/overlayfixture.h"
#include "ui/overlay.h"

namespace citytest {
namespace {

// Runs the overlay on top of a streamed test city. SetUp brings up the city fixture first, then
// the descriptor heap and the overlay, whose own lock check always answers 1 and so never holds
// the lock back. The test frames the city and updates the overlay in turn, and TearDown goes
// through the set-up in reverse.
class OverlayCityTest : public CityTest {
 protected:
  void SetUp() override {
    CityTest::SetUp();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(EffectDesc_Register());
    ASSERT_TRUE(OverlayDesc_Register());
    LoadOverlayDescriptors();
    Overlay::Create([] { return 1; });
    Overlay::Update(nullptr, nullptr, 0);
    Overlay::Update(nullptr, nullptr, 0);
    ASSERT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
  }
  void TearDown() override {
    Overlay::Destroy();
    DescMgr::Destroy();
    CityTest::TearDown();
  }
};

TEST_F(OverlayCityTest, AGameLockWaitsUntilTheCityHasMadeItsObjects) {
  Build(GridCityText(3, 3, 30, 4));
  mgr->SetStartCellID(CellId(0, 0));
  const char* script =
      "function run(pad, dt) end\n"
      "function lock() overlay:entergamelock(run, nil, 4096, false, 0) end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script, static_cast<int>(std::char_traits<char>::length(script)), "lock.ds"), 1);
  // The lock has to be asked for while the city still has something to make, so this stops at the
  // first frame that reports it as not loaded.
  for (int i = 0; i < 20 && mgr->IsCityLoaded() != 0; ++i) Frame(Centre(0, 0));
  ASSERT_EQ(mgr->IsCityLoaded(), 0);
  DScriptMgr::Call(Halvoran::Crc32("lock").Value(), 0, -1);
  Overlay* o = Overlay::mpOverlay;
  int waitedOnCreation = 0;
  for (int i = 0; i < 400 && o->mnGameLockStep == 0; ++i) {
    Frame(Centre(0, 0));
    // Sampled before the overlay's update: the streamer is idle but the city is not loaded, so
    // idle streaming alone would be too early a sign.
    const bool making = StreamMgr::isIdle() && mgr->IsCityLoaded() == 0;
    Overlay::Update(nullptr, nullptr, 1.0f / 60.0f);
    if (making) {
      ++waitedOnCreation;
      ASSERT_EQ(o->mnGameLockStep, 0) << "the lock began while the city was still making its objects";
    }
  }
  // Without one such frame the assertion in the loop would have proved nothing.
  EXPECT_GT(waitedOnCreation, 0);
  EXPECT_EQ(mgr->IsCityLoaded(), 1);
  EXPECT_NE(o->mnGameLockStep, 0) << "the lock begins once the city is loaded";
}

}  // namespace
}  // namespace citytest
