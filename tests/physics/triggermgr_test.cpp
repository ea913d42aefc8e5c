// The trigger broadphase: filter words, the pair rule, when enters and exits
// are heard, the dense handle table and its limits, and callbacks that change
// the broadphase while a change is being reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/snipheap.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"

namespace {

u32 Bits(const char* names) { return TriggerMgr::ParseCollisionFilterStr(names); }

// Triggers without a container: the manager needs only their words and boxes.
TriggerComponent* NewTrigger(V_t at, float range, u32 word, bool on = true) {
  TriggerComponentParams params{};
  params.range = range;
  params.triggerpos[0] = at.x;
  params.triggerpos[1] = at.y;
  params.triggerpos[2] = at.z;
  auto* trigger = new TriggerComponent(0, nullptr, &params);
  trigger->Init();
  trigger->AddTriggerBits(word);
  if (on) trigger->TurnOn();
  return trigger;
}

void MoveTrigger(TriggerComponent* trigger, V_t at) {
  trigger->mParams.triggerpos[0] = at.x;
  trigger->mParams.triggerpos[1] = at.y;
  trigger->mParams.triggerpos[2] = at.z;
  trigger->UpdateAABB();
}

class TriggerTest : public ::testing::Test {
 protected:
  // What the listeners heard, in order: "+name trigger" and "-name trigger".
  struct Ear {
    std::string name;
    std::vector<std::string>* log;
    std::map<TriggerComponent*, std::string>* names;
  };

  void SetUp() override {
    Mem_InitCoreHeaps();
    ASSERT_NE(TriggerMgr::Create(static_cast<int>(TRIGGER_GROUP_MASK), static_cast<int>(TRIGGER_TRIP_MASK),
                                 TriggerMgr_GetParseArrayString(), TriggerMgr_GetParseArrayCrc32()),
              nullptr);
  }
  void TearDown() override { TriggerMgr::Destroy(); }

  static void Enter(TriggerComponent* t, void* user) {
    auto* ear = static_cast<Ear*>(user);
    ear->log->push_back("+" + ear->name + " " + (*ear->names)[t]);
  }
  static void Exit(TriggerComponent* t, void* user) {
    auto* ear = static_cast<Ear*>(user);
    ear->log->push_back("-" + ear->name + " " + (*ear->names)[t]);
  }

  TriggerComponent* Trigger(const char* name, V_t at, float range, u32 word, bool on = true) {
    TriggerComponent* t = NewTrigger(at, range, word, false);
    mNames[t] = name;
    if (on) t->TurnOn();
    return t;
  }
  TriggerListener* Listener(const char* name, V_t at, float radius, u32 word, bool add = true,
                            TriggerComponent** inside = nullptr, int* count = nullptr, int capacity = 0) {
    mEars.push_back(new Ear{name, &mLog, &mNames});
    TriggerListener* l = TriggerListener::Create(&at, radius, Enter, Exit, mEars.back(), inside, count, capacity);
    l->maSlots[0].mvFilter = word;
    l->ApplyFilters(1);
    if (add) l->Add();
    return l;
  }
  std::vector<std::string> TakeLog() { return std::exchange(mLog, {}); }

  void TearDownEars() {
    for (Ear* ear : mEars) delete ear;
  }
  ~TriggerTest() override { TearDownEars(); }

  std::vector<std::string> mLog;
  std::map<TriggerComponent*, std::string> mNames;
  std::vector<Ear*> mEars;
};

using Strings = std::vector<std::string>;

TEST(TriggerNames, FilterWordsFromNamesAndIds) {
  const char** names = TriggerMgr_GetParseArrayString();
  const int* crcs = TriggerMgr_GetParseArrayCrc32();
  EXPECT_STREQ(names[15], "playercallback");
  EXPECT_STREQ(names[30], "player");
  for (int i = 17; i <= 26; ++i) {
    EXPECT_STREQ(names[i], "");
    EXPECT_EQ(crcs[i], 0);
  }
  EXPECT_EQ(static_cast<u32>(crcs[0]), Halvoran::Crc32("person").Value());

  // Names in any case, separated by a comma, a blank and a bar; unknown
  // names add nothing.
  EXPECT_EQ(TriggerMgr::ParseCollisionFilterStr("Player, heat|nosuchname"), (1u << 30) | (1u << 2));
  const int ids[] = {crcs[30], 12345, 0, crcs[1]};
  EXPECT_EQ(TriggerMgr::ParseCollisionFilterCrc32(ids, 4), (1u << 30) | (1u << 17) | (1u << 1));
  char text[400];
  TriggerMgr::ParseCollisionFilterToStr((1u << 31) | (1u << 17) | (1u << 2) | 1u, text);
  EXPECT_STREQ(text, "person|heat|data");
}

// A listener hears a trigger when one slot shares a side and a kind with it,
// once per such slot.
TEST_F(TriggerTest, PairRuleNeedsASideAndAKindInOneSlot) {
  struct Case {
    const char* listener[3];
    const char* trigger;
    int enters;
  };
  const Case cases[] = {
      {{"player|person"}, "player|heat", 0},                 // no shared kind
      {{"player|person"}, "player|heat|person", 1},          // side and kind
      {{"heat|person"}, "heat|person", 0},                    // kinds only
      {{"player|ally"}, "player|ally", 0},                    // sides only
      {{"ally|heat", "player|person"}, "player|heat", 0},     // side and kind in different slots
      {{"player|heat", "ally|heat", "enemies|fire"}, "player|ally|heat", 2},
      {{"player|heat", "player|heat"}, "player|heat", 2},
  };
  for (const Case& c : cases) {
    TriggerComponent* inside[4];
    int count = 0;
    TriggerListener* l = Listener("L", {0, 0, 0}, 1, 0, false, inside, &count, 4);
    int slots = 0;
    for (const char* words : c.listener) {
      if (words != nullptr) l->maSlots[slots++].mvFilter = Bits(words);
    }
    l->ApplyFilters(slots);
    TriggerComponent* t = Trigger("T", {0.5f, 0, 0}, 1, Bits(c.trigger));
    l->Add();
    EXPECT_EQ(TakeLog().size(), static_cast<size_t>(c.enters)) << c.trigger;
    EXPECT_EQ(count, c.enters);
    EXPECT_TRUE(std::all_of(inside, inside + count, [&](TriggerComponent* x) { return x == t; }));
    l->Destroy();
    EXPECT_EQ(TakeLog().size(), static_cast<size_t>(c.enters));  // one exit per enter
    EXPECT_EQ(count, 0);
    delete t;
  }
}

TEST_F(TriggerTest, SameKindsNeverPair) {
  Trigger("T1", {0, 0, 0}, 2, Bits("player|heat"));
  Trigger("T2", {0.5f, 0, 0}, 2, Bits("player|heat"));
  Listener("L1", {9, 0, 0}, 2, Bits("player|heat"));
  Listener("L2", {9.5f, 0, 0}, 2, Bits("player|heat"));
  TriggerMgr::Update(1.0f / 30);
  EXPECT_EQ(TriggerMgr::spBroadPhase->GetNumPairs(), 0);
  EXPECT_TRUE(TakeLog().empty());
}

// Moved boxes count at the next update with time in it; adding, removing and
// switching count at once.
TEST_F(TriggerTest, WhenEntersAndExitsAreHeard) {
  const u32 word = Bits("player|heat");
  TriggerComponent* t = Trigger("T", {0, 0, 0}, 1, word);
  TriggerListener* l = Listener("L", {5, 0, 0}, 1, word);
  EXPECT_TRUE(TakeLog().empty());

  l->mvPos = {1.5f, 0, 0};
  l->UpdateAABB();
  EXPECT_TRUE(TakeLog().empty());
  TriggerMgr::Update(0.0f);
  EXPECT_TRUE(TakeLog().empty());
  TriggerMgr::Update(1.0f / 30);
  EXPECT_EQ(TakeLog(), Strings{"+L T"});
  TriggerMgr::Update(1.0f / 30);
  EXPECT_TRUE(TakeLog().empty());

  t->TurnOff();  // at once, not at the next update
  EXPECT_EQ(TakeLog(), Strings{"-L T"});
  t->TurnOn();
  EXPECT_EQ(TakeLog(), Strings{"+L T"});
  l->Remove();
  EXPECT_EQ(TakeLog(), Strings{"-L T"});
  EXPECT_EQ(l->mpHandle, nullptr);
  l->Add();
  EXPECT_EQ(TakeLog(), Strings{"+L T"});

  // A changed word: exits with the old word, enters with the new.
  l->maSlots[0].mvFilter = Bits("ally|heat");
  l->ApplyFilters(1);
  EXPECT_EQ(TakeLog(), Strings{"-L T"});
  t->AddTriggerBits(Bits("ally"));
  EXPECT_EQ(TakeLog(), Strings{"+L T"});

  // A trigger moving away.
  MoveTrigger(t, {-10, 0, 0});
  TriggerMgr::Update(1.0f / 30);
  EXPECT_EQ(TakeLog(), Strings{"-L T"});
  delete t;
  l->Destroy();
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(TriggerTest, ListenerRadiusIsAtLeastATenth) {
  const V_t at{0, 0, 0};
  for (auto [given, kept] : {std::pair{0.05f, 0.1f}, {2.0f, 2.0f}, {-1.0f, 0.1f}}) {
    TriggerListener* l = TriggerListener::Create(&at, given, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(l->mvRadius, kept);
    EXPECT_EQ(l->mnSlots, 1);
    l->Destroy();
  }
}

// Destroying the handle in slot 3 of 10 moves the handle of slot 9 there with
// its box.
TEST_F(TriggerTest, HandleSlotsStayDense) {
  std::vector<TriggerComponent*> triggers;
  for (int i = 0; i < 10; ++i) triggers.push_back(Trigger("T", {10.0f * i, 0, 0}, 1, Bits("player|heat")));
  ASSERT_EQ(TriggerMgr::scBroadPhaseObjects, 10);
  TriggerMgrHkBroadPhaseHandle* last = TriggerMgr::sapBroadPhaseObjects[9];
  TriggerMgrHkBroadPhaseHandle* third = TriggerMgr::sapBroadPhaseObjects[3];
  const TriggerAABB box = TriggerMgr::saAABBs[9];
  triggers[3]->TurnOff();
  EXPECT_EQ(TriggerMgr::scBroadPhaseObjects, 9);
  EXPECT_EQ(TriggerMgr::sapBroadPhaseObjects[3], last);
  EXPECT_EQ(last->mnSlot, 3);
  EXPECT_EQ(TriggerMgr::saAABBs[3].mMin[0], box.mMin[0]);
  EXPECT_EQ(TriggerMgr::sapBroadPhaseObjects[9], third);  // parked for reuse
  for (int i = 0; i < 9; ++i) EXPECT_EQ(TriggerMgr::sapBroadPhaseObjects[i]->mnSlot, i);

  // The moved trigger still pairs by its box.
  TriggerListener* l = Listener("L", {90, 0, 0}, 1, Bits("player|heat"));
  EXPECT_EQ(TakeLog().size(), 1u);
  l->Destroy();
  for (TriggerComponent* t : triggers) delete t;
}

// Beyond 400 handles, 200 listeners or an inside array's capacity nothing is
// written past the tables; callbacks still run.
TEST_F(TriggerTest, FixedTablesRefuseWhatDoesNotFit) {
  std::vector<TriggerListener*> listeners;
  for (int i = 0; i < TriggerMgr::kMaxListeners; ++i) {
    const V_t at{0, 100, 0};
    listeners.push_back(TriggerListener::Create(&at, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    ASSERT_NE(listeners.back(), nullptr);
  }
  const V_t at{0, 0, 0};
  EXPECT_EQ(TriggerListener::Create(&at, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  for (TriggerListener* l : listeners) l->Add();
  EXPECT_EQ(TriggerMgr::scBroadPhaseObjects, 200);

  std::vector<TriggerComponent*> triggers;
  for (int i = 0; i < 201; ++i) triggers.push_back(NewTrigger({0, 0, 0}, 1, Bits("player|heat")));
  EXPECT_EQ(TriggerMgr::scBroadPhaseObjects, 400);
  EXPECT_EQ(triggers.back()->mnOn, 0);  // no handle was free: it stays off
  EXPECT_EQ(triggers.back()->mpHandle, nullptr);
  EXPECT_EQ(TriggerMgrHkBroadPhaseHandle::Create(TriggerMgrHkBroadPhaseHandle::kKindTrigger, nullptr), nullptr);

  // An inside array of two, with 200 switched-on triggers around.
  listeners.back()->Destroy();
  listeners.pop_back();
  TriggerComponent* inside[3] = {};
  int count = 0;
  TriggerListener* l = Listener("L", {0, 0, 0}, 1, Bits("player|heat"), false, inside, &count, 2);
  ASSERT_NE(l, nullptr);
  l->Add();
  EXPECT_EQ(TakeLog().size(), 200u);  // every switched-on trigger is heard
  EXPECT_EQ(count, 2);
  EXPECT_EQ(inside[2], nullptr);
  l->Destroy();
  EXPECT_EQ(TakeLog().size(), 200u);
  EXPECT_EQ(count, 0);
  for (TriggerListener* x : listeners) x->Destroy();
  for (TriggerComponent* t : triggers) delete t;
  EXPECT_EQ(TriggerMgr::scBroadPhaseObjects, 0);
}

// Callbacks that end the pair being heard, or others still waiting in the
// same walk.
TEST_F(TriggerTest, CallbacksMayRemoveWhatTheWalkStillHolds) {
  const u32 word = Bits("player|heat");
  struct Scene {
    TriggerComponent* trigger;
    TriggerListener* listeners[3];
    int enters[3];
    int exits[3];
    int action;  // 0: switch the trigger off, 1: destroy the listener, 2: delete the trigger
  };
  for (int action = 0; action < 3; ++action) {
    static Scene scene;
    scene = Scene{};
    scene.action = action;
    auto enter = [](TriggerComponent* t, void* user) {
      const int i = static_cast<int>(reinterpret_cast<intptr_t>(user));
      ++scene.enters[i];
      if (i != 0) return;
      if (scene.action == 0) t->TurnOff();
      if (scene.action == 1) {
        scene.listeners[0]->Destroy();
        scene.listeners[0] = nullptr;
      }
      if (scene.action == 2) {
        delete t;
        scene.trigger = nullptr;
      }
    };
    auto exit = [](TriggerComponent*, void* user) { ++scene.exits[reinterpret_cast<intptr_t>(user)]; };
    scene.trigger = NewTrigger({0, 0, 0}, 1, word);
    for (int i = 0; i < 3; ++i) {
      const V_t far{20.0f + i, 0, 0};
      scene.listeners[i] = TriggerListener::Create(&far, 1, enter, exit, reinterpret_cast<void*>(intptr_t{i}),
                                                   nullptr, nullptr, 0);
      // Two matching slots: the walk over the slots must stop too.
      scene.listeners[i]->maSlots[0].mvFilter = word;
      scene.listeners[i]->maSlots[1].mvFilter = word;
      scene.listeners[i]->ApplyFilters(2);
      scene.listeners[i]->Add();
    }
    // All three walk in at once; listener 0 is heard first (created first).
    for (TriggerListener* l : scene.listeners) {
      l->mvPos = {0.5f, 0, 0};
      l->UpdateAABB();
    }
    TriggerMgr::Update(1.0f / 30);
    SCOPED_TRACE(action);
    EXPECT_EQ(scene.enters[0], 1);
    if (action == 0 || action == 2) {
      // The others had not been heard yet: they hear nothing, and listener 0
      // hears one exit for its one enter.
      EXPECT_EQ(scene.enters[1] + scene.enters[2], 0);
      EXPECT_EQ(scene.exits[0], 1);
    } else {
      EXPECT_EQ(scene.enters[1], 2);
      EXPECT_EQ(scene.enters[2], 2);
      EXPECT_EQ(scene.exits[0], 1);
    }
    EXPECT_EQ(TriggerMgr::spBroadPhase->GetNumPairs(), action == 1 ? 2 : 0);
    TriggerMgr::Update(1.0f / 30);
    EXPECT_EQ(scene.enters[0], 1);
    for (TriggerListener* l : scene.listeners) {
      if (l != nullptr) l->Destroy();
    }
    delete scene.trigger;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.enters[i], scene.exits[i]) << i;
    EXPECT_EQ(TriggerMgr::scBroadPhaseObjects, 0);
  }
}

// A handle freed in a callback is used again by a trigger switched on in the
// same callback: the pairs still waiting for the old one are not given to it.
TEST_F(TriggerTest, AReusedHandleDoesNotInheritWaitingPairs) {
  const u32 word = Bits("player|heat");
  static TriggerComponent* sOld;
  static TriggerComponent* sNew;
  static std::vector<std::pair<TriggerComponent*, int>> sHeard;
  sHeard.clear();
  sOld = NewTrigger({0, 0, 0}, 1, word);
  sNew = NewTrigger({100, 0, 0}, 1, word, false);
  auto enter = [](TriggerComponent* t, void*) {
    sHeard.push_back({t, +1});
    if (t == sOld) {
      sOld->TurnOff();
      sNew->TurnOn();  // takes the handle object sOld just gave back
    }
  };
  auto exit = [](TriggerComponent* t, void*) { sHeard.push_back({t, -1}); };
  const V_t far{50, 0, 0};
  TriggerListener* a = TriggerListener::Create(&far, 1, enter, exit, nullptr, nullptr, nullptr, 0);
  TriggerListener* b = TriggerListener::Create(&far, 1, enter, exit, nullptr, nullptr, nullptr, 0);
  for (TriggerListener* l : {a, b}) {
    l->maSlots[0].mvFilter = word;
    l->ApplyFilters(1);
    l->Add();
    l->mvPos = {0, 0, 0};
    l->UpdateAABB();
  }
  TriggerMgr::Update(1.0f / 30);
  using Heard = std::vector<std::pair<TriggerComponent*, int>>;
  EXPECT_EQ(sHeard, (Heard{{sOld, +1}, {sOld, -1}}));
  a->Destroy();
  b->Destroy();
  delete sOld;
  delete sNew;
}

// Many listeners and triggers moving at random while callbacks switch
// triggers, delete them, change words and remove, add and destroy listeners:
// no exit is ever heard without its enter, and once things stand still every
// listener has heard exactly the triggers it overlaps.
TEST_F(TriggerTest, RandomChangesInsideCallbacksKeepEveryListenerRight) {
  constexpr int kListeners = 12;
  constexpr int kTriggers = 12;
  const u32 words[] = {Bits("player|heat"), Bits("ally|heat|fire"), Bits("player|fire"), Bits("enemies|heat")};
  struct World {
    std::mt19937 random;
    TriggerListener* listeners[kListeners] = {};
    TriggerComponent* triggers[kTriggers] = {};
    std::map<std::pair<int, TriggerComponent*>, int> balance;
    int actions = 0;
    bool calm = false;
    bool broken = false;
  };
  static World* w;
  // What a callback may do to any listener or trigger.
  static void (*act)() = [] {
    if (w->calm) return;
    const int pick = static_cast<int>(w->random() % 100);
    TriggerComponent*& t = w->triggers[w->random() % kTriggers];
    const int li = static_cast<int>(w->random() % kListeners);
    TriggerListener*& l = w->listeners[li];
    ++w->actions;
    if (pick < 8 && t != nullptr) {
      t->TurnOff();
    } else if (pick < 16 && t != nullptr) {
      t->TurnOn();
    } else if (pick < 20 && t != nullptr) {
      TriggerComponent* victim = t;
      t = nullptr;
      delete victim;
    } else if (pick < 26 && l != nullptr) {
      l->Remove();
    } else if (pick < 32 && l != nullptr) {
      l->Add();
    } else if (pick < 36 && l != nullptr) {
      TriggerListener* victim = l;
      l = nullptr;
      victim->Destroy();
      // A destroyed listener has heard the exit of every enter.
      for (const auto& [key, count] : w->balance) {
        if (key.first == li && count != 0) w->broken = true;
      }
    } else if (pick < 42 && l != nullptr) {
      l->maSlots[1].mvFilter = w->random() % 2 ? Bits("player|heat") : 0;
      l->ApplyFilters(2);
    } else if (pick < 46 && t != nullptr) {
      t->AddTriggerBits(Bits("ally"));
    } else {
      --w->actions;
    }
  };
  auto enter = [](TriggerComponent* t, void* user) {
    ++w->balance[{static_cast<int>(reinterpret_cast<intptr_t>(user)), t}];
    act();
  };
  auto exit = [](TriggerComponent* t, void* user) {
    if (--w->balance[{static_cast<int>(reinterpret_cast<intptr_t>(user)), t}] < 0) w->broken = true;
    act();
  };

  for (unsigned seed : {12345u, 7u, 2024u}) {
    SCOPED_TRACE(seed);
    World world;
    world.random.seed(seed);
    w = &world;
    auto chance = [&](int percent) { return static_cast<int>(world.random() % 100) < percent; };
    auto place = [&]() {
      return V_t{static_cast<float>(world.random() % 12), static_cast<float>(world.random() % 3), 0};
    };
    for (int frame = 0; frame < 300; ++frame) {
      // Deleted triggers must have been left by every listener.
      for (auto it = world.balance.begin(); it != world.balance.end();) {
        const bool live = std::find(std::begin(world.triggers), std::end(world.triggers), it->first.second) !=
                          std::end(world.triggers);
        if (!live && it->second != 0) world.broken = true;
        it = live ? std::next(it) : world.balance.erase(it);
      }
      for (int i = 0; i < kListeners; ++i) {
        TriggerListener*& l = world.listeners[i];
        if (l == nullptr && chance(20)) {
          const V_t at = place();
          l = TriggerListener::Create(&at, 1.5f, enter, exit, reinterpret_cast<void*>(intptr_t{i}), nullptr, nullptr,
                                      0);
          l->maSlots[0].mvFilter = words[world.random() % 4];
          l->ApplyFilters(1);
          l->Add();
        } else if (l != nullptr && chance(30)) {
          l->mvPos = place();
          l->UpdateAABB();
        }
      }
      for (TriggerComponent*& t : world.triggers) {
        if (t == nullptr && chance(20)) {
          t = NewTrigger(place(), 1.0f, words[world.random() % 4]);
        } else if (t != nullptr && chance(20)) {
          MoveTrigger(t, place());
        }
      }
      TriggerMgr::Update(1.0f / 30);
      ASSERT_FALSE(world.broken) << "frame " << frame;
    }
    EXPECT_GT(world.actions, 200);

    // Once nothing moves or changes, every listener has heard exactly the
    // triggers it overlaps and matches, once per matching slot.
    world.calm = true;
    TriggerMgr::Update(1.0f / 30);
    TriggerMgr::Update(1.0f / 30);
    for (int i = 0; i < kListeners; ++i) {
      TriggerListener* l = world.listeners[i];
      for (TriggerComponent* t : world.triggers) {
        int expected = 0;
        if (l != nullptr && t != nullptr && l->IsInBroadPhase() && t->mnOn != 0) {
          const TriggerAABB lb = TriggerMgrHkBroadPhaseHandle::SphereBox(l->mvPos, l->mvRadius);
          const TriggerAABB tb = TriggerMgrHkBroadPhaseHandle::SphereBox(t->mvPos, t->mvRadius);
          if (TriggerBroadPhase::Overlaps(lb, tb)) {
            for (int s = 0; s < l->mnSlots; ++s) {
              const u32 x = l->maSlots[s].mvActiveFilter & t->mvActiveFilter;
              if ((x & TRIGGER_GROUP_MASK) != 0 && (x & TRIGGER_TRIP_MASK) != 0) ++expected;
            }
          }
        }
        const auto found = world.balance.find({i, t});
        EXPECT_EQ(found == world.balance.end() ? 0 : found->second, expected) << "listener " << i;
      }
    }
    for (TriggerListener* l : world.listeners) {
      if (l != nullptr) l->Destroy();
    }
    for (TriggerComponent* t : world.triggers) delete t;
    for (const auto& [key, count] : world.balance) EXPECT_EQ(count, 0);
    EXPECT_FALSE(world.broken);
    EXPECT_EQ(TriggerMgr::scBroadPhaseObjects, 0);
    EXPECT_EQ(TriggerMgr::spBroadPhase->GetNumPairs(), 0);
  }
}

}  // namespace
