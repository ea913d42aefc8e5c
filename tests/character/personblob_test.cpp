// The blob shadow of a bare person over the recording GX back end: the quad's
// corners, height and strength by the height above the ground.
#include <gtest/gtest.h>

#include "character/personsim.h"
#include "host/gx/backend.h"
#include "host/gx/recorder.h"
#include "host/ostime.h"
#include "render/gl/gl.h"
#include "tests/character/person_fixture.h"

namespace persontest {
namespace {

class PersonBlobTest : public PersonTest {
 protected:
  void SetUp() override {
    PersonTest::SetUp();
    host::SetManualClock(true);
    gx::SetBackend(&mRec);
    wiiglInit();
    mDesc.maxgrounddist = 1.5f;
    mDesc.shadowScaleX = 1.0f;
    mDesc.shadowScaleZ = 2.0f;
    mDesc.shadowOffsetY = 0.05f;
    mPerson->mnState = kPsIdle;
    mPerson->mnShadowType = 1;
    mPerson->mRenderMtx = Mtx_t{};
    for (int i = 0; i < 4; ++i) mPerson->mRenderMtx.m[i][i] = 1.0f;
  }
  void TearDown() override {
    gx::SetBackend(nullptr);
    host::SetManualClock(false);
    PersonTest::TearDown();
  }

  gx::Recorder mRec;
};

TEST_F(PersonBlobTest, TheBlobShrinksAndFadesWithHeight) {
  struct Case {
    f32 feetY, groundY;
    bool inWorld;
    f32 k, y, alpha;  // y: the quad's height below the feet, before offset_y
  };
  const Case cases[] = {
      {0.5f, 0.0f, true, 0.7f / 1.5f, -0.5f, 0.8f},  // 0.5 up: 1 - 0.5 / 2.5
      {0.0f, 0.0f, true, 0.7f, 0.0f, 1.0f},
      {-0.3f, 0.0f, true, 0.7f, 0.0f, 1.0f},         // below its ground: as on it
      {-0.3f, 0.0f, false, 0.7f, -0.03f, 1.0f},      // without a proxy, a little lower
      {5.0f, 0.0f, true, 0.7f / 6.0f, -5.0f, 0.0f},  // past maxgrounddist + 1: gone
  };
  for (const Case& c : cases) {
    mRec.Clear();
    mPerson->mvPos = {0, c.feetY, 0};
    mPerson->mfGroundY = c.groundY;
    mPerson->mfBlobX = 0.25f;
    mPerson->mfBlobZ = -0.5f;
    if (c.inWorld) {
      mPerson->mnFlags |= kPsfInWorld;
    } else {
      mPerson->mnFlags &= ~kPsfInWorld;
    }
    PersonSim::RenderCB(mPerson);
    ASSERT_EQ(mRec.Draws().size(), 1u) << c.feetY;
    const gx::DrawBatch& quad = mRec.Draws().back().batch;
    ASSERT_EQ(quad.Count(), 4u);
    const f32 sx = c.k, sz = 2.0f * c.k, top = c.y + 0.05f;
    const f32 corners[4][2] = {{-sx, -sz}, {-sx, sz}, {sx, -sz}, {sx, sz}};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(quad.At(i).pos[0], 0.25f + corners[i][0], 1e-5f) << c.feetY << " corner " << i;
      EXPECT_NEAR(quad.At(i).pos[1], top, 1e-5f) << c.feetY;
      EXPECT_NEAR(quad.At(i).pos[2], -0.5f + corners[i][1], 1e-5f) << c.feetY;
      EXPECT_NEAR(quad.At(i).clr[0][3], c.alpha * 255.0f, 1.0f) << c.feetY;
    }
  }
}

// No blob for the dead or for another shadow type.
TEST_F(PersonBlobTest, NoBlobWhenDeadOrNotABlob) {
  mRec.Clear();  // what the layer's start drew
  mPerson->mnState = kPsDead;
  PersonSim::RenderCB(mPerson);
  mPerson->mnState = kPsIdle;
  mPerson->mnShadowType = 0;
  PersonSim::RenderCB(mPerson);
  EXPECT_TRUE(mRec.Draws().empty());
}

}  // namespace
}  // namespace persontest
