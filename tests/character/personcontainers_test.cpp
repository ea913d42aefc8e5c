// A person among containers and scripts: its own container from the
// descriptor's archetype, riding at its chest and receiving its notes'
// messages; effects whose markers the body lacks are left out; its script
// object lives from creation to destruction.
#include <gtest/gtest.h>

#include "character/animkeys.h"
#include "character/personscript.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/crc32.h"
#include "entity/componentcontainer.h"
#include "tests/entity/entitytest.h"

namespace {

using entitytest::Id;

class PersonContainersTest : public entitytest::EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    LoadArchetypes(entitytest::Form::kText);
    PersonSimDesc_SetDefaults(&mDesc);
    mPerson = new PersonSim();
  }
  void TearDown() override {
    if (mPerson->mbActive != 0) mPerson->Destroy();
    delete mPerson;
    PersonSim_DestroyTalmyrClass();  // as the person manager does before the scripts go
    EntityTest::TearDown();
  }

  PersonSimDesc mDesc{};
  PersonSim* mPerson = nullptr;
};

TEST_F(PersonContainersTest, ItsContainerRidesAtTheChestAndHearsItsNotes) {
  mDesc.archetype = Id("box");
  mDesc.fxBody = Id("empty");  // the body model has no marker for it
  mDesc.fxEyeLeft = Id("empty");
  const V_t feet{3, 1, -2};
  mPerson->Create(&feet, 0.0f, &mDesc, nullptr, 0, 0, 0, 0, 1, 0, 0, nullptr, nullptr, 0);
  ASSERT_NE(mPerson->mpContainer, nullptr);
  EXPECT_EQ(mPerson->mpBodyFx, nullptr) << "no marker, no effect";
  EXPECT_EQ(mPerson->mpEyeLeftFx, nullptr);
  EXPECT_NE(mPerson->GetTalmyrTable(), nullptr);

  mPerson->Update(1.0f / 30.0f);
  const Mtx_t& m = mPerson->mpContainer->mWorld;
  const Mtx_t& drawn = mPerson->mRenderMtx;
  EXPECT_FLOAT_EQ(m.m[3][0], drawn.m[3][0]);
  EXPECT_FLOAT_EQ(m.m[3][1], drawn.m[3][1] + 0.5f * mDesc.proxylength + mDesc.proxyradius);
  EXPECT_FLOAT_EQ(m.m[3][2], drawn.m[3][2]);
  EXPECT_NEAR(m.m[3][0], 3.0f, 1e-3f);

  KeyNote note{};
  note.message = Id("hit");
  PersonSim::NoteTrackCB(&note, mPerson);
  auto* counter = static_cast<entitytest::CounterComponent*>(mPerson->mpContainer->GetComponentByType(entitytest::kCounterType));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->mnHits, 1u);

  mPerson->Destroy();
  EXPECT_EQ(mPerson->mpContainer, nullptr);
  EXPECT_EQ(mPerson->mbActive, 0);
}

}  // namespace
