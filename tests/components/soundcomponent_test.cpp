// The sound component over the real sound manager and a disc of the test's
// own: starts wait for the next update, the start and stop messages, a
// one-shot that ends and a looping sound that is started again, saved state,
// a positional sound that follows its object, an unknown sound, and the
// emitter going with its object or with the manager.
#include <gtest/gtest.h>

#include <array>

#include "components/soundcomponent.h"
#include "core/crc32.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "sound/soundemitter.h"
#include "tests/core/nameid.h"
#include "tests/sound/soundfixture.h"

namespace {

using testnames::Id;

using Halvoran::Sound::SoundEmitter;

// "hum" loops and is not positional; "bang" is a 3-D one-shot of half a
// second; "nosuch" is in no sound table.
const char* const kSoundArchetypes = R"(
<archetypes>
  <archetype name="hummer">
    <component name="voice" type="sound">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="on"/>
      <crc32 name="stopmessage" value="off"/>
      <crc32 name="name" value="hum"/>
    </component>
  </archetype>
  <archetype name="banger">
    <component name="voice" type="sound">
      <crc32 name="startmessage" value="on"/>
      <crc32 name="stopmessage" value="off"/>
      <crc32 name="name" value="bang"/>
      <bool name="positional" value="1"/>
    </component>
  </archetype>
  <archetype name="mystery">
    <component name="voice" type="sound">
      <bool name="isactive" value="1"/>
      <crc32 name="name" value="nosuch"/>
    </component>
  </archetype>
</archetypes>
)";

class SoundComponentTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    StartGame();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    // (Naming the factory also links its type into the tests.)
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(SoundComponent::kType), &SoundComponentFactory::mFactory);
    ASSERT_GT(ArchetypeMgr::ParseFile(kSoundArchetypes, static_cast<int>(std::char_traits<char>::length(kSoundArchetypes)),
                                      "archetyp.at"),
              0);
  }
  void TearDown() override {
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    SoundTest::TearDown();
  }

  // A container of the archetype at the position, locked once; released,
  // it is deleted at once.
  static ComponentContainer* MakeAt(const char* archetype, V_t at) {
    Mtx_t m;
    PSMTX44Identity(m.m);
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return ComponentContainerMgr::CreateContainer(&m, Id(archetype), 1, 0, 0, nullptr);
  }
  static SoundComponent* Sound(ComponentContainer* c) {
    return static_cast<SoundComponent*>(c->GetComponentByType(SoundComponent::kType));
  }
  static void MoveTo(ComponentContainer* c, V_t at) {
    c->mLocal.m[3][0] = at.x;
    c->mLocal.m[3][1] = at.y;
    c->mLocal.m[3][2] = at.z;
    c->SetWorldPosition(at);
  }
  // One frame of the world: the components, the containers, then the sound
  // manager (with dt of sound mixed).
  static void WorldFrame(float dt = 0.1f) {
    ComponentFactoryMgr::Update(dt);
    ComponentContainerMgr::Update(dt);
    Frame(dt);
  }
  static u32 Saved(SoundComponent* s) {
    std::array<u8, 4> bytes{};
    EXPECT_EQ(s->PersistenceSave(bytes.data()), bytes.data() + 4);
    return static_cast<u32>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  }
};

// The type and its schema as the data knows them.
TEST_F(SoundComponentTest, TheTypeRegistersItsSchema) {
  EXPECT_EQ(SoundComponent::kType, 0xF88EC384u);
  const ComponentSchema* schema = ArchetypeMgr::FindSchema(SoundComponent::kType);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->blockSize, 28);
  ASSERT_EQ(schema->numEntries, 7);
  EXPECT_EQ(schema->desc[4].name, 0xB79710DFu);  // the positional switch
  EXPECT_EQ(schema->desc[4].offset, 16u);
  EXPECT_EQ(SoundComponentFactory::mFactory.GetPriority(), 0);
}

TEST_F(SoundComponentTest, AnActiveObjectStartsItsSoundAtTheNextUpdateAndStopsItWhenItGoes) {
  ComponentContainer* c = MakeAt("hummer", {3, 0, 4});
  ASSERT_NE(c, nullptr);
  SoundComponent* s = Sound(c);
  ASSERT_NE(s, nullptr);
  // The reset switched it on; nothing plays before the update.
  EXPECT_TRUE(s->IsOn());
  EXPECT_TRUE(s->IsStartPending());
  EXPECT_EQ(s->GetEmitter(), nullptr);
  EXPECT_EQ(Mgr()->GetNumEmitters(), 0);

  ComponentFactoryMgr::Update(0.1f);
  SoundEmitter* e = s->GetEmitter();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(s->IsStartPending());
  // Its start not yet taken up by the kit is no end: the emitter is kept.
  ComponentFactoryMgr::Update(0.1f);
  EXPECT_EQ(s->GetEmitter(), e);
  ASSERT_TRUE(FramesUntil([&] { return e->IsPlaying() != 0; }));
  // Not positional: made without a position, and left there.
  EXPECT_EQ(e->GetPosition().x, 0.0f);
  EXPECT_EQ(Mgr()->GetNumEmitters(), 1);

  // The object goes (as when its cell unloads): its sound goes with it.
  EXPECT_EQ(c->Release(), 1);
  EXPECT_EQ(Mgr()->GetNumEmitters(), 0);
}

// The messages switch the sound; a stop also calls off a start that is still
// waiting, so a sound switched off before the next update never plays.
TEST_F(SoundComponentTest, TheStartAndStopMessagesSwitchTheSound) {
  ComponentContainer* c = MakeAt("banger", {0, 0, 0});
  SoundComponent* s = Sound(c);
  EXPECT_FALSE(s->IsOn());
  WorldFrame();
  EXPECT_EQ(s->GetEmitter(), nullptr);

  c->SendMsg(Id("elsewhere"), 0);
  WorldFrame();
  EXPECT_EQ(s->GetEmitter(), nullptr);

  c->SendMsg(Id("on"), 0);
  EXPECT_EQ(s->GetEmitter(), nullptr);  // never inside the handler
  WorldFrame();
  ASSERT_NE(s->GetEmitter(), nullptr);

  c->SendMsg(Id("off"), 0);
  EXPECT_FALSE(s->IsOn());
  EXPECT_EQ(s->GetEmitter(), nullptr);
  EXPECT_EQ(Mgr()->GetNumEmitters(), 0);

  c->SendMsg(Id("on"), 0);
  c->SendMsg(Id("off"), 0);
  WorldFrame();
  EXPECT_EQ(s->GetEmitter(), nullptr);
  EXPECT_EQ(Mgr()->GetNumEmitters(), 0);
  c->Release();
}

// A one-shot plays to its end and switches off; saved while it plays it is
// on, after it ended off. A start while it plays plays it once more after.
TEST_F(SoundComponentTest, AOneShotEndsOffAndAStartWhileItPlaysPlaysItOnceMore) {
  ComponentContainer* c = MakeAt("banger", {0, 0, 0});
  SoundComponent* s = Sound(c);
  c->SendMsg(Id("on"), 0);
  WorldFrame();
  SoundEmitter* first = s->GetEmitter();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return first->IsPlaying() != 0; }));
  EXPECT_EQ(Saved(s), 1u);

  c->SendMsg(Id("on"), 0);
  WorldFrame();
  EXPECT_EQ(s->GetEmitter(), first);  // the first plays on
  int frames = 0;
  while (s->GetEmitter() == first && frames++ < 20) WorldFrame();
  ASSERT_NE(s->GetEmitter(), first) << "the one-shot never ended";
  // Handed back at its end; the waiting start makes the second at the next update.
  EXPECT_EQ(s->GetEmitter(), nullptr);
  WorldFrame();
  SoundEmitter* second = s->GetEmitter();
  ASSERT_NE(second, nullptr);

  for (frames = 0; s->GetEmitter() != nullptr && frames < 20; ++frames) WorldFrame();
  EXPECT_EQ(s->GetEmitter(), nullptr);
  EXPECT_FALSE(s->IsOn());
  EXPECT_FALSE(s->IsStartPending());
  EXPECT_EQ(Saved(s), 0u);
  c->Release();
}

// A looping sound whose emitter ended on its own is started again.
TEST_F(SoundComponentTest, ALoopingSoundThatEndsIsStartedAgain) {
  ComponentContainer* c = MakeAt("hummer", {0, 0, 0});
  SoundComponent* s = Sound(c);
  WorldFrame();
  SoundEmitter* e = s->GetEmitter();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return e->IsPlaying() != 0; }));

  e->Stop();  // as when the kit drops its voice
  WorldFrame();
  EXPECT_EQ(s->GetEmitter(), nullptr);
  EXPECT_TRUE(s->IsOn());
  EXPECT_TRUE(s->IsStartPending());
  WorldFrame();
  ASSERT_NE(s->GetEmitter(), nullptr);
  EXPECT_TRUE(FramesUntil([&] { return s->GetEmitter() != nullptr && s->GetEmitter()->IsPlaying() != 0; }));
  EXPECT_EQ(Mgr()->GetNumEmitters(), 1);
  c->Release();
}

TEST_F(SoundComponentTest, APositionalSoundStartsAtItsObjectAndFollowsIt) {
  ComponentContainer* c = MakeAt("banger", {5, 1, -2});
  SoundComponent* s = Sound(c);
  c->SendMsg(Id("on"), 0);
  WorldFrame();
  ASSERT_NE(s->GetEmitter(), nullptr);
  const auto at = [&] {
    const auto& p = s->GetEmitter()->GetPosition();
    return std::array<float, 3>{p.x, p.y, p.z};
  };
  EXPECT_EQ(at(), (std::array<float, 3>{5, 1, -2}));
  MoveTo(c, {7, 1, -3});
  ComponentFactoryMgr::Update(0.05f);
  ASSERT_NE(s->GetEmitter(), nullptr);
  EXPECT_EQ(at(), (std::array<float, 3>{7, 1, -3}));
  c->Release();
}

// Saved state: a loaded "on" starts at the next update, a loaded "off" stops
// at once (and outweighs the start a reset left waiting).
TEST_F(SoundComponentTest, LoadedStateSwitchesTheSound) {
  ComponentContainer* c = MakeAt("banger", {0, 0, 0});
  SoundComponent* s = Sound(c);
  const u8 on[4] = {0, 0, 0, 1}, off[4] = {0, 0, 0, 0};

  EXPECT_EQ(s->PersistenceLoad(on), on + 4);
  EXPECT_TRUE(s->IsStartPending());
  WorldFrame();
  ASSERT_NE(s->GetEmitter(), nullptr);
  EXPECT_EQ(s->PersistenceLoad(off), off + 4);
  EXPECT_EQ(s->GetEmitter(), nullptr);
  EXPECT_EQ(Saved(s), 0u);

  ComponentContainer* hummer = MakeAt("hummer", {0, 0, 0});  // reset: on, start waiting
  Sound(hummer)->PersistenceLoad(off);
  WorldFrame();
  EXPECT_EQ(Sound(hummer)->GetEmitter(), nullptr);
  Sound(hummer)->PersistenceReset();
  WorldFrame();
  EXPECT_NE(Sound(hummer)->GetEmitter(), nullptr);
  c->Release();
  hummer->Release();
}

// An unknown sound is asked for at every update and never plays.
TEST_F(SoundComponentTest, AnUnknownSoundStaysWaiting) {
  ComponentContainer* c = MakeAt("mystery", {0, 0, 0});
  SoundComponent* s = Sound(c);
  for (int i = 0; i < 3; ++i) WorldFrame();
  EXPECT_TRUE(s->IsStartPending());
  EXPECT_EQ(s->GetEmitter(), nullptr);
  EXPECT_EQ(Mgr()->GetNumEmitters(), 0);
  c->Release();
}

// The manager may delete the emitter itself (the world's sounds flushed):
// the component forgets it, and its object can still go.
TEST_F(SoundComponentTest, AnEmitterTheManagerDeletesIsForgotten) {
  ComponentContainer* c = MakeAt("hummer", {0, 0, 0});
  SoundComponent* s = Sound(c);
  WorldFrame();
  ASSERT_NE(s->GetEmitter(), nullptr);
  Mgr()->StopAll();
  EXPECT_EQ(s->GetEmitter(), nullptr);
  ComponentFactoryMgr::Update(0.1f);
  EXPECT_EQ(c->Release(), 1);
}

}  // namespace
