// The hit listeners: the attack listener's attack types (names, ids, masks),
// its enable messages and saved state; the first-person listener's message
// once or after its re-arm delay, and its saved hit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/crc32.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "host/bigendian.h"
#include "player/attacklistenercomponent.h"
#include "tests/core/nameid.h"

namespace {

using testnames::Id;

// The dummy's list ends in a name that is no attack type, so parsing has to drop it and keep the
// other two. Of the two targets, only bell sets a delay, and the tests expect bell to be shootable
// and onceonly not to be.
const char* const kHitListenerArchetypes = R"(
<archetypes>
  <archetype name="dummy">
    <component name="ears" type="attacklistener">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="listen"/>
      <crc32 name="stopmessage" value="deaf"/>
      <crc32 name="0xD2B16B66" value="ouch"/>
      <list name="attacktypes"><item value="attack_range"/><item value="attack_aoe"/><item value="nonsense"/></list>
    </component>
  </archetype>
  <archetype name="bell">
    <component name="bell" type="fpilistener">
      <float name="delay" value="2"/>
      <crc32 name="message" value="ding"/>
      <int name="0xFCC3BB2F" value="1"/>
    </component>
  </archetype>
  <archetype name="onceonly">
    <component name="bell" type="fpilistener">
      <int name="0x724FC9E2" value="1"/>
      <crc32 name="message" value="ding"/>
    </component>
  </archetype>
</archetypes>
)";

std::vector<u32> gMessages;
// The observer is a plain function with no context argument, so what it sees goes into a global
// that every test shares and SetUp empties.
void ObserveHit(const ComponentContainer*, u32 msg) { gMessages.push_back(msg); }

class HitListenerTest : public ::testing::Test {
 protected:
  // The managers must exist before the archetypes are parsed and containers made from them. The
  // observer goes in last and comes out first in TearDown, so setup and teardown traffic isn't
  // recorded.
  void SetUp() override {
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_GT(ArchetypeMgr::ParseFile(kHitListenerArchetypes, static_cast<int>(std::strlen(kHitListenerArchetypes)), "archetyp.at"), 0);
    gMessages.clear();
    ComponentContainer::SetMessageObserver(ObserveHit);
  }
  void TearDown() override {
    ComponentContainer::SetMessageObserver(nullptr);
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
  }

  // Null when the container can't be made or lacks such a component, so callers assert on it
  // first. The cast is unchecked and relies on kType matching C. Tests never delete the result;
  // the managers are torn down after each one.
  template <class C>
  C* Make(const char* archetype) {
    Mtx_t m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(&m, Id(archetype), 1, 0, 0, nullptr);
    if (c == nullptr) return nullptr;
    return static_cast<C*>(c->GetComponentByType(C::kType));
  }
};

TEST(AttackTypes, NamesIdsAndMasks) {
  // The result is a mask bit, not an index, and 0 stands for a name that isn't an attack type.
  EXPECT_EQ(AttackListenerComponent::ConvertCRCtoAttackType(static_cast<int>(Id("attack_magic"))), 4);
  EXPECT_EQ(AttackListenerComponent::ConvertCRCtoAttackType(static_cast<int>(Id("attack_fire"))), 0);
  for (int i = 0; i < kNumAttackTypes; ++i) EXPECT_EQ(static_cast<u32>(g_attackTypes[i]), Id(g_attackTypesStrings[i]));
  char text[64];
  // 5 is 1 | 4, melee and magic. Parsing ignores case and order: aoe 8 | melee 1 gives 9.
  AttackListenerComponent::CreateStringFromAttackTypes(5, text);
  EXPECT_STREQ(text, "attack_melee|attack_magic");
  EXPECT_EQ(AttackListenerComponent::ParseAttackTypesFromString("ATTACK_AOE, attack_melee"), 9);
}

TEST_F(HitListenerTest, TheAttackListenerAnswersTheTypesItAcceptsWhileEnabled) {
  auto* ears = Make<AttackListenerComponent>("dummy");
  ASSERT_NE(ears, nullptr);
  EXPECT_EQ(ears->mParams.attacktypes, 2u | 8u) << "an unknown name is left out";
  ears->PersistenceReset();
  ASSERT_TRUE(ears->IsEnabled());
  struct Case {
    int bits;
    size_t messages;
  };
  // Against the accepted mask 10 (2 | 8), 1 shares no bit, 3 shares bit 2, 8 shares bit 8 and 0
  // shares none.
  for (const Case c : {Case{1, 0}, Case{1 | 2, 1}, Case{8, 1}, Case{0, 0}}) {
    gMessages.clear();
    ears->Hit(c.bits);
    EXPECT_EQ(gMessages.size(), c.messages) << c.bits;
    if (c.messages == 1) {
      EXPECT_EQ(gMessages[0], Id("ouch"));
    }
  }
  ears->GetOwner()->SendMsg(Id("deaf"), 0);
  // Cleared after the send, so that only what Hit causes is counted.
  gMessages.clear();
  ears->Hit(2);
  EXPECT_TRUE(gMessages.empty()) << "disabled";

  // The enabled state is saved as one big-endian 32-bit word, 0 here after the stop message;
  // loading 1 turns the listener on again.
  u8 saved[4];
  ears->PersistenceSave(saved);
  EXPECT_EQ(host::ReadBig<u32>(saved), 0u);
  host::WriteBig<u32>(saved, 1);
  ears->PersistenceLoad(saved);
  EXPECT_TRUE(ears->IsEnabled());
}

TEST_F(HitListenerTest, AFreshAttackListenerIsDisabled) {
  auto* ears = Make<AttackListenerComponent>("dummy");
  ASSERT_NE(ears, nullptr);
  // Init alone leaves it off; the test above needed PersistenceReset to enable it.
  ears->Init();
  EXPECT_FALSE(ears->IsEnabled());
}

TEST_F(HitListenerTest, TheFirstPersonTargetRearmsAfterItsDelay) {
  auto* bell = Make<FPIListenerComponent>("bell");
  ASSERT_NE(bell, nullptr);
  EXPECT_TRUE(bell->IsShootable());
  bell->Hit();  // 0 s
  bell->Update(1.0f);
  bell->Hit();  // 1 s: too soon
  EXPECT_EQ(gMessages, (std::vector<u32>{Id("ding")}));
  // 1 + 1.5 = 2.5 s since the first hit, past the delay of 2. Only 1.5 s have passed since the
  // refused hit, so a refused hit must not restart the delay.
  bell->Update(1.5f);
  bell->Hit();  // 2.5 s
  EXPECT_EQ(gMessages, (std::vector<u32>{Id("ding"), Id("ding")}));
  u8 saved[4];
  bell->PersistenceSave(saved);
  EXPECT_EQ(host::ReadBig<u32>(saved), 1u);
}

TEST_F(HitListenerTest, AFirstHitOnlyTargetLoadedAsHitStaysSilent) {
  auto* bell = Make<FPIListenerComponent>("onceonly");
  ASSERT_NE(bell, nullptr);
  EXPECT_FALSE(bell->IsShootable());
  u8 saved[4];
  host::WriteBig<u32>(saved, 1);
  bell->PersistenceLoad(saved);
  // However long it waits, a target loaded as hit doesn't re-arm; only the reset below lets it
  // send again.
  bell->Update(100.0f);
  bell->Hit();
  EXPECT_TRUE(gMessages.empty());
  bell->PersistenceReset();
  bell->Hit();
  EXPECT_EQ(gMessages, (std::vector<u32>{Id("ding")}));
}

}  // namespace
