// The attack definitions and the player's combo graph: the record read from
// text (trigger buttons by name, limb weapons, follow-ups), the graph's
// depth-first build order with shared follow-ups and cycles, the choice of
// the next attack by buttons, weapons, unlocks and the body's attack state,
// and unlocks kept in the game record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "character/attackdefinition.h"
#include "entity/persistentstore.h"
#include "player/attackdefinitiondesc.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

// Attack records written as XML text are loaded into the descriptor manager, a player built from
// them links them into nodes, and the tests then hand button presses straight to AttemptAttack and
// read the outcome from the body. The body holds what is performed and queued, while the player's
// mpCurrentAttack remembers the place in the graph, so a test has to watch both. Node numbers
// follow from the order of the start attacks and follow-ups, and several tests use them directly:
// changing kAttacks or the default starts shifts them. Each test that makes a fighter opens its
// stores first.
constexpr u32 kBtn1 = 0x80000u;
constexpr u32 kBtn2 = 0x200000u;
constexpr u32 kDirUp = 0x40000000u;

// jab -> hook -> upper -> jab (a cycle); kick -> hook (shared); sweep locked.
const char* kAttacks =
    "<attackdefinition name=\"jab\"><attackinfo move=\"punch\" dmgmultiplier=\"1.5\" triggerbuttons=\"btn_1\" "
    "isunlocked=\"1\"/><nextattacks transitionMove=\"jab_to_hook\" attackdef=\"hook\"/></attackdefinition>\n"
    "<attackdefinition name=\"hook\"><attackinfo triggerbuttons=\"BTN_1, dir_up\" isunlocked=\"1\"/>"
    "<nextattacks attackdef=\"upper\"/></attackdefinition>\n"
    "<attackdefinition name=\"upper\"><attackinfo isunlocked=\"1\"/><nextattacks attackdef=\"jab\"/>"
    "</attackdefinition>\n"
    "<attackdefinition name=\"kick\"><attackinfo triggerbuttons=\"btn_2\" isunlocked=\"1\"/>"
    "<rightfootweapon weapontype=\"boot\" activateeffect=\"1\"/><nextattacks attackdef=\"hook\"/>"
    "</attackdefinition>\n"
    "<attackdefinition name=\"sweep\"><attackinfo triggerbuttons=\"btn_2\"/></attackdefinition>\n";

// Adds the attack records to the player world. Presses are built by hand with Buttons, so the
// recorded remote given to MakePlayer stays empty of them.
class PlayerAttackTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    // The attack record type is registered before the text that uses it is read. A failed ASSERT
    // here also keeps the test body from running on missing records.
    ASSERT_TRUE(AttackDefinitionDesc_Register());
    // kAttacks is a row of sibling elements, so it needs one root element around it to be a
    // well-formed document.
    const std::string text = std::string("<descriptors>\n") + kAttacks + "</descriptors>\n";
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "attacks.ddf"), 1);
  }

  // The order of the starts matters twice: it numbers the nodes, and it decides which attack wins
  // when more than one would accept the same press.
  void MakeFighter(const char* starts = "<startattacks attackdef=\"jab\"/><startattacks attackdef=\"kick\"/>"
                                        "<startattacks attackdef=\"sweep\"/>") {
    MakePlayer("-\n", starts);
  }

  int Node(const char* name) const {
    for (int n = 0; n < mPlayer->mnAttackNodes; ++n) {
      if (mPlayer->maAttackNodes[n].Id() == IdOf(name)) return n;
    }
    return -1;
  }

  // What the body performs, as the player's definitions.
  const AttackDefinition* Performing() { return dynamic_cast<const AttackDefinition*>(Body().mpAttackDef); }
  // The cast gives null when nothing is queued, and also when the body holds a definition that is
  // not an AttackDefinition.
  const AttackDefinition* Queued() { return dynamic_cast<const AttackDefinition*>(Body().mpQueuedAttackDef); }
  // Back to idle, as an ended attack leaves the body.
  void Idle() {
    // Only the body is reset. The player's mpCurrentAttack keeps its old node, so the next
    // AttemptAttack has to see from the body that the attack is over.
    Body().SwitchState(kPsIdle);
    Body().mpAttackDef = nullptr;
    Body().mpQueuedAttackDef = nullptr;
  }

  // A pressed button counts as held too, as on a real pad: Buttons(kBtn1, kDirUp) gives pressed
  // 0x80000 and held 0x40080000.
  static Input Buttons(u32 pressed, u32 held) {
    Input in{};
    in.pressed = pressed;
    in.held = held | pressed;
    return in;
  }
};

TEST_F(PlayerAttackTest, ARecordReadsItsButtonsLimbsAndFollowUps) {
  DescMgr::Fixup();
  const auto* kick = static_cast<const AttackDefinitionDesc*>(DescMgr::FindName("kick", static_cast<int>(kAttackDefinitionTypeId)));
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(kick->triggerbuttons.get(), kBtn2);
  // The right foot's element lands in limb slot 3; the other four slots, absent from the text,
  // must keep the "none" weapon.
  EXPECT_EQ(kick->limbs[3].weapontype.get(), IdOf("boot"));
  EXPECT_EQ(kick->limbs[3].activateeffect.get(), 1);
  for (int k : {0, 1, 2, 4}) EXPECT_EQ(kick->limbs[k].weapontype.get(), kAttackWeaponNone) << k;
  // The kick's text names neither value, so these are the record's defaults.
  EXPECT_EQ(kick->dmgmultiplier.get(), 1.0f);
  EXPECT_EQ(kick->attackRange.get(), 1.0f);
  const auto* hook = static_cast<const AttackDefinitionDesc*>(DescMgr::FindName("hook", static_cast<int>(kAttackDefinitionTypeId)));
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->triggerbuttons.get(), kBtn1 | kDirUp) << "names in any case, comma and blank between";
  const auto* sweep = static_cast<const AttackDefinitionDesc*>(DescMgr::FindName("sweep", static_cast<int>(kAttackDefinitionTypeId)));
  ASSERT_NE(sweep, nullptr);
  EXPECT_EQ(sweep->isunlocked.get(), 0);
  EXPECT_EQ(AttackDefinitionDesc_NextCount(*sweep), 0);

  char text[64];
  AttackDefinitionBitField_ParseBitFieldToStr(static_cast<int>(kBtn1 | kDirUp | 0x1u), text, sizeof text);
  EXPECT_STREQ(text, "btn_1|dir_up") << "bits without a name are left out";
  // An unknown name is skipped without ending the parse, and both the bar and the blank separate
  // names. The result has its top bit set, hence the cast to a signed int.
  EXPECT_EQ(AttackDefinitionBitField_ParseBitFieldStr("dir_left|nonsense btn_6"), static_cast<int>(0x80001000u));

  // A record of another type under an attack's name is not an attack.
  AttackDefinition view(static_cast<int>(IdOf("player")));
  EXPECT_EQ(view.Desc(), nullptr);
}

TEST_F(PlayerAttackTest, TheGraphIsBuiltDepthFirstWithEachAttackOnce) {
  const TestStores stores;
  MakeFighter();
  // jab, its follow-up hook, hook's upper (whose jab exists), then kick
  // (whose hook exists), then sweep.
  ASSERT_EQ(mPlayer->mnAttackNodes, 5);
  EXPECT_EQ(Node("jab"), 0);
  EXPECT_EQ(Node("hook"), 1);
  EXPECT_EQ(Node("upper"), 2);
  EXPECT_EQ(Node("kick"), 3);
  EXPECT_EQ(Node("sweep"), 4);
  PlayerAttackDefinition* nodes = mPlayer->maAttackNodes;
  // Links are pointers into the player's own node array, so they are compared by address.
  EXPECT_EQ(nodes[0].next[0], &nodes[1]);
  EXPECT_EQ(nodes[2].next[0], &nodes[0]) << "the cycle links back";
  EXPECT_EQ(nodes[3].next[0], &nodes[1]) << "the shared follow-up is built once";
  EXPECT_EQ(mPlayer->mapStartAttacks[2], &nodes[4]);
  EXPECT_EQ(nodes[4].unlocked, 0);
  // Adding an attack that is already in the graph returns its existing node, and an unknown one
  // returns -1; neither may change the count.
  EXPECT_EQ(mPlayer->AddAttack(static_cast<int>(IdOf("kick"))), 3);
  EXPECT_EQ(mPlayer->AddAttack(static_cast<int>(IdOf("no_such_attack"))), -1);
  EXPECT_EQ(mPlayer->mnAttackNodes, 5);
}

TEST_F(PlayerAttackTest, ButtonsHeldButtonsAndLocksChooseTheAttack) {
  const TestStores stores;
  MakeFighter();
  Settle();
  struct Case {
    const char* what;
    u32 pressed, held;
    const char* started;  // null: no attack
  };
  const Case cases[] = {
      {"btn_1 starts the jab", kBtn1, 0, "jab"},
      {"another held button stops it", kBtn1, kBtn2, nullptr},
      {"a held direction does not count", kBtn1, kDirUp, "jab"},
      {"held without a press starts nothing", 0, kBtn1, nullptr},
      {"btn_2: the kick wants a boot on the right foot, the sweep is locked", kBtn2, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the attack started by one case would still be running in the next, and the
    // press would be judged as a follow-up.
    Idle();
    const Input in = Buttons(c.pressed, c.held);
    EXPECT_EQ(mPlayer->AttemptAttack(&in), c.started != nullptr ? 1 : 0);
    if (c.started != nullptr) {
      ASSERT_NE(Performing(), nullptr);
      EXPECT_EQ(Performing()->Id(), IdOf(c.started));
      EXPECT_EQ(Body().mnState, kPsAttack);
      EXPECT_EQ(Body().mnAttackInMove, 0) << "a start attack blends in with nothing";
    }
  }
  EXPECT_TRUE(mPlayer->UnlockAttack(IdOf("sweep"), true));
  Idle();
  const Input btn2 = Buttons(kBtn2, 0);
  // The starts are tried in order: the jab wants btn_1, the kick still lacks its boot, so the
  // third one, now unlocked, is reached.
  EXPECT_EQ(mPlayer->AttemptAttack(&btn2), 1);
  EXPECT_EQ(Performing()->Id(), IdOf("sweep")) << "the first start attack that passes";
}

TEST_F(PlayerAttackTest, AFollowUpComesOnlyWhileTheAttackRuns) {
  const TestStores stores;
  MakeFighter();
  Settle();
  const Input btn1 = Buttons(kBtn1, 0);
  // These buttons fit the hook as a follow-up but also start the jab from idle, since a held
  // direction does not count there. The same input therefore shows which list the player chose
  // from.
  const Input hookButtons = Buttons(kBtn1, kDirUp);
  ASSERT_EQ(mPlayer->AttemptAttack(&btn1), 1);
  EXPECT_EQ(mPlayer->mpCurrentAttack, &mPlayer->maAttackNodes[0]);

  ASSERT_EQ(Body().mnState, kPsAttack);
  EXPECT_EQ(mPlayer->AttemptAttack(&hookButtons), 0) << "the body takes a follow-up only in its attack step";
  // A refused attempt must not move the player on in the graph, or the next press would be matched
  // against the follow-ups of an attack that was never performed.
  EXPECT_EQ(mPlayer->mpCurrentAttack, &mPlayer->maAttackNodes[0]);

  // In the jab's attack step the hook is its follow-up, blending in with the
  // jab's transition move.
  Body().mnAttackPhase = 3;
  ASSERT_EQ(mPlayer->AttemptAttack(&hookButtons), 1);
  EXPECT_EQ(Queued(), &mPlayer->maAttackNodes[1]);
  // The blend-in move belongs to the link, so it is read from the jab's follow-up entry and not
  // from the hook's own record.
  EXPECT_EQ(Body().mnAttackInMove, mPlayer->maAttackNodes[0].Desc()->nextattacks[0].getTransitionMove());
  // The player's place moves on as soon as the body accepts the follow-up, although the jab is
  // still being performed.
  EXPECT_EQ(mPlayer->mpCurrentAttack, &mPlayer->maAttackNodes[1]);
  EXPECT_EQ(mPlayer->AttemptAttack(&btn1), 0) << "the body refuses a second queued attack";
  EXPECT_EQ(mPlayer->mpCurrentAttack, &mPlayer->maAttackNodes[1]);

  // The attack is over: the same press starts again from the start attacks.
  Idle();
  ASSERT_EQ(mPlayer->AttemptAttack(&hookButtons), 1);
  EXPECT_EQ(Performing()->Id(), IdOf("jab"));
  EXPECT_EQ(mPlayer->mpCurrentAttack, &mPlayer->maAttackNodes[0]);
}

TEST_F(PlayerAttackTest, AnUnlockChangeSurvivesASaveAndReload) {
  const TestStores stores;
  MakeFighter();
  EXPECT_TRUE(mPlayer->UnlockAttack(IdOf("jab"), false));
  EXPECT_FALSE(mPlayer->UnlockAttack(IdOf("no_such_attack"), true));
  // The lock lives only in the node until this writes it to the game record, so it has to come
  // before the delete.
  mPlayer->UpdateGameState();
  delete mPlayer;
  mPlayer = nullptr;
  Mtx_t start = animtest::IdentityMtx();
  // Unlocks are stored by node number, so they fit only because the same starts rebuild the same
  // order. With the jab and the sweep locked, nodes 1 to 3 are open and the low five bits are 0xE.
  // The stores were declared first and so outlive this player.
  Player again(start, static_cast<int>(IdOf("player")), 1, 0, 0);
  EXPECT_EQ(again.maAttackNodes[0].unlocked, 0) << "locked although its descriptor says unlocked";
  EXPECT_EQ(again.maAttackNodes[1].unlocked, 1);
  EXPECT_EQ(again.maAttackNodes[4].unlocked, 0);
}

}  // namespace
}  // namespace playertest
