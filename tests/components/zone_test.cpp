// Zones over the physics world: persons' trigger bodies (made by the person
// simulation through the program's zone-list hooks) walk through nested and
// overlapping zones; precedence by priority, defaults on leaving, the
// eight-zone limit, switching zones on and off, saving, and zones and bodies
// that come and go inside the world's step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "components/zonecomponent.h"
#include "components/zonelist.h"
#include "components/zoneproperties.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"
#include "render/rainmgr.h"
#include "render/rendermgr.h"
#include "sound/musicmgr.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

// Zones are boxes from -half to +half round their instance's position.
const char* const kZoneArchetypes = R"(
<archetypes>
  <archetype name="fogpark">
    <component name="zone" type="zone">
      <bool name="isactive" value="1"/>
      <crc32 name="createmessage" value="zoneon"/>
      <crc32 name="destroymessage" value="zoneoff"/>
    </component>
    <component name="fog" type="fogzone">
      <bool name="isactive" value="1"/>
      <int name="color" value="1056816"/>
      <float name="start" value="5"/>
      <float name="end" value="50"/>
    </component>
    <component name="hurt" type="damagezone">
      <float name="damage" value="0.1"/>
      <float name="delay" value="1"/>
    </component>
  </archetype>
  <archetype name="fogthick">
    <component name="zone" type="zone">
      <bool name="isactive" value="1"/>
    </component>
    <component name="fog" type="fogzone">
      <bool name="isactive" value="1"/>
      <int name="color" value="255"/>
      <float name="start" value="1"/>
      <float name="end" value="10"/>
    </component>
    <component name="fog2" type="fogzone">
      <bool name="isactive" value="1"/>
      <int name="color" value="65280"/>
      <float name="start" value="2"/>
      <float name="end" value="20"/>
    </component>
  </archetype>
  <archetype name="windy">
    <component name="zone" type="zone">
      <bool name="isactive" value="1"/>
    </component>
    <component name="wind" type="windzone"/>
    <component name="tune" type="ambientmusiczone">
      <float name="min_time" value="1"/>
      <float name="max_time" value="3"/>
      <list name="0x10F9FC83">
        <item value="m1"/> <item value="m2"/> <item value="m3"/> <item value="m4"/> <item value="m5"/>
        <item value="m6"/> <item value="m7"/> <item value="m8"/> <item value="m9"/> <item value="m10"/>
      </list>
    </component>
  </archetype>
  <archetype name="offzone">
    <component name="zone" type="zone">
      <crc32 name="createmessage" value="zoneon"/>
      <crc32 name="destroymessage" value="zoneoff"/>
    </component>
    <component name="hurt" type="damagezone">
      <float name="damage" value="0.5"/>
      <float name="delay" value="2"/>
    </component>
  </archetype>
  <archetype name="everything">
    <component name="zone" type="zone">
      <bool name="isactive" value="1"/>
    </component>
    <component name="fog" type="fogzone">
      <bool name="isactive" value="1"/>
      <float name="start" value="3"/>
      <float name="end" value="30"/>
    </component>
    <component name="hurt" type="damagezone">
      <float name="damage" value="0.2"/>
      <float name="delay" value="1"/>
    </component>
    <component name="wind" type="windzone"/>
    <component name="hum" type="ambientsoundzone">
      <bool name="isactive" value="1"/>
      <crc32 name="sound" value="hum"/>
    </component>
    <component name="tune" type="ambientmusiczone">
      <list name="0x10F9FC83"> <item value="tune"/> </list>
    </component>
    <component name="rain" type="environmentzone">
      <bool name="0xB599A0C0" value="1"/>
    </component>
  </archetype>
  <archetype name="deadfog">
    <component name="zone" type="zone">
      <bool name="isactive" value="1"/>
    </component>
    <component name="fog" type="fogzone">
      <float name="start" value="7"/>
    </component>
    <component name="hum" type="ambientsoundzone">
      <crc32 name="sound" value="other"/>
    </component>
  </archetype>
  <archetype name="banks">
    <component name="zone" type="zone">
      <bool name="isactive" value="1"/>
    </component>
    <component name="banks" type="soundbankzone">
      <list name="banklist"> <item value="birds"/> </list>
    </component>
  </archetype>
  <archetype name="overview">
    <component name="zone" type="zone">
      <bool name="isactive" value="1"/>
    </component>
    <component name="map" type="mapzone">
      <float name="range" value="120"/>
    </component>
    <component name="rail" type="railcamzone">
      <bool name="isactive" value="1"/>
      <crc32 name="name" value="street_rail"/>
    </component>
  </archetype>
  <archetype name="backwards">
    <component name="fog" type="fogzone">
      <bool name="isactive" value="1"/>
      <float name="start" value="6"/>
    </component>
    <component name="zone" type="zone">
      <bool name="isactive" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

struct FogSeen {
  float start;
  float end;
  float r, g, b;
};

FogSeen Fog() {
  const RenderFogSet* f = RenderMgr_GetFogSet(0);
  return {f->targetStart, f->targetEnd, f->targetColor[0], f->targetColor[1], f->targetColor[2]};
}

class ZoneTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // As the program installs them.
    PersonSim_SetZoneListHooks({ZoneList_Create, ZoneList_Destroy, ZoneList_IsInZone});
    LoadArchetypes(kZoneArchetypes);
    PersonSimDesc_SetDefaults(&mDesc);
    mDesc.hurtbyzones = 1;
    FogZoneComponent::SetDefaultFog();
  }
  void TearDown() override {
    for (PersonSim* p : mPersons) {
      p->Destroy();
      delete p;
    }
    mPersons.clear();
    SceneTest::TearDown();
    PersonSim_SetZoneListHooks({});
  }

  // A zone of the archetype, its box half a side round the position.
  static ComponentContainer* Zone(const char* name, const char* archetype, float priority, V_t at, float half) {
    return MakeBoxInstance(name, archetype, at, half, priority);
  }

  // A person (player number 0, 1 or 2) with its trigger body in the world.
  PersonSim* Person(int player, V_t at) {
    auto* p = new PersonSim();
    p->ResetForCreate();
    p->mpDesc = &mDesc;
    p->mnPlayer = static_cast<s8>(player);
    p->mvPos = at;
    p->mnFlags |= kPsfKeyFrameBody;
    p->InitPhysical(0);
    EXPECT_NE(p->mpKeyFrameBody, nullptr);
    EXPECT_NE(p->mpZoneList, nullptr);
    mPersons.push_back(p);
    return p;
  }

  static void MoveTo(PersonSim* p, V_t at) {
    p->mpKeyFrameBody->setPosition(hkVector4(at.x, at.y, at.z));
    Frame();
  }

  PersonSimDesc mDesc{};
  std::vector<PersonSim*> mPersons;
};

// The player walks into a park (priority 5) and on into a thicker fog inside
// it (priority 1) and out again: each step applies the strongest fog, and
// leaving the inner zone, whose types the park also carries, keeps the
// park's damage; leaving the park sets the default fog and no damage. A
// non-player in the same zones is hurt but sees no fog of its own.
TEST_F(ZoneTest, NestedZonesApplyTheStrongestAndRestoreOnLeaving) {
  Zone("park", "fogpark", 5.0f, {0, 0, 0}, 10.0f);
  Zone("thick", "fogthick", 1.0f, {5, 0, 0}, 2.0f);
  PersonSim* player = Person(1, {-30, 0, 0});
  PersonSim* walker = Person(0, {-30, 0, 0});
  Frame();
  EXPECT_EQ(Fog().start, 10.0f);

  struct Step {
    V_t at;
    float start, end, r, g, b;
    float damage;
    int inPark, inThick;
  };
  const Step steps[] = {
      {{-5, 0, 0}, 5, 50, 0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0.1f, 1, 0},
      {{5, 0, 0}, 1, 10, 1.0f, 0, 0, 0.1f, 1, 1},  // the first fog of the thick zone acts
      {{-5, 0, 0}, 5, 50, 0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0.1f, 1, 0},
      {{-30, 0, 0}, 10, 400, 24 / 255.0f, 20 / 255.0f, 22 / 255.0f, 0.0f, 0, 0},
  };
  for (const Step& s : steps) {
    MoveTo(player, s.at);
    walker->mpKeyFrameBody->setPosition(hkVector4(s.at.x, s.at.y, s.at.z));
    Frame();
    const FogSeen fog = Fog();
    EXPECT_EQ(fog.start, s.start) << s.at.x;
    EXPECT_EQ(fog.end, s.end) << s.at.x;
    EXPECT_NEAR(fog.r, s.r, 1e-6f) << s.at.x;
    EXPECT_NEAR(fog.g, s.g, 1e-6f) << s.at.x;
    EXPECT_NEAR(fog.b, s.b, 1e-6f) << s.at.x;
    EXPECT_EQ(player->mfZoneDamage, s.damage) << s.at.x;
    EXPECT_EQ(walker->mfZoneDamage, s.damage) << s.at.x;
    EXPECT_EQ(player->IsInZone(static_cast<int>(Id("park"))), s.inPark) << s.at.x;
    EXPECT_EQ(player->IsInZone(static_cast<int>(Id("thick"))), s.inThick) << s.at.x;
  }
}

// The debug listing writes a line a listed zone, the strongest (the last
// entry) at the top, each further one 24 lower, naming the zone's container.
TEST_F(ZoneTest, TheListingNamesTheZonesStrongestFirst) {
  struct Line {
    f32 x, y;
    std::string text;
  };
  static std::vector<Line> printed;
  printed.clear();
  ZoneList_SetTextPrinter([](f32 x, f32 y, const char* text) { printed.push_back({x, y, text}); });
  Zone("park", "fogpark", 5.0f, {0, 0, 0}, 10.0f);
  Zone("thick", "fogthick", 1.0f, {5, 0, 0}, 2.0f);
  PersonSim* player = Person(1, {5, 0, 0});
  Frame();
  player->mpZoneList->RenderList();
  ZoneList_SetTextPrinter(nullptr);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].x, 32.0f);
  EXPECT_EQ(printed[0].y, 432.0f);
  EXPECT_EQ(printed[1].y, 408.0f);
  char thick[16], park[16];
  std::snprintf(thick, sizeof thick, "0x%08x", Id("thick"));
  std::snprintf(park, sizeof park, "0x%08x", Id("park"));
  EXPECT_EQ(printed[0].text.rfind(thick, 0), 0u) << printed[0].text;
  EXPECT_EQ(printed[1].text.rfind(park, 0), 0u) << printed[1].text;
}

// Two zones of equal priority carrying fog: the one entered last acts, and
// when it is left the other acts again.
TEST_F(ZoneTest, AmongEqualPrioritiesTheLastEnteredActs) {
  Zone("a", "fogpark", 2.0f, {0, 0, 0}, 4.0f);
  Zone("b", "fogthick", 2.0f, {6, 0, 0}, 4.0f);
  PersonSim* player = Person(1, {-20, 0, 0});
  MoveTo(player, {-2, 0, 0});  // a only
  EXPECT_EQ(Fog().start, 5.0f);
  MoveTo(player, {3, 0, 0});  // then b as well
  EXPECT_EQ(Fog().start, 1.0f);
  MoveTo(player, {-2, 0, 0});  // b left
  EXPECT_EQ(Fog().start, 5.0f);
  MoveTo(player, {3, 0, 0});
  MoveTo(player, {8, 0, 0});  // a left; b alone
  EXPECT_EQ(Fog().start, 1.0f);
}

// Eight zones hold a person; a ninth, whatever its priority, neither acts
// nor answers IsInZone, and stays out when a listed one is left.
TEST_F(ZoneTest, ANinthZoneIsNotListed) {
  for (int i = 0; i < 8; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "z%d", i);
    Zone(name, "offzone", 9.0f, {0, 0, 0}, 5.0f)->SendMsg(Id("zoneon"), 0);
  }
  PersonSim* player = Person(1, {0, 0, 0});
  Zone("ninth", "fogthick", 0.0f, {0, 0, 0}, 5.0f);
  Frame();
  EXPECT_EQ(player->mpZoneList->GetCount(), 8);
  EXPECT_EQ(player->IsInZone(static_cast<int>(Id("ninth"))), 0);
  EXPECT_EQ(Fog().start, 10.0f) << "the ninth zone's fog does not act";
}

// The destroy message takes the zone out of the lists at once (defaults
// set); the create message on a zone that is on changes nothing. A zone
// saves 1 while on, and loading 0 switches it off.
TEST_F(ZoneTest, SwitchingAZoneOffTakesItFromThePersonsInside) {
  ComponentContainer* zone = Zone("park", "fogpark", 5.0f, {0, 0, 0}, 10.0f);
  PersonSim* player = Person(1, {0, 0, 0});
  Frame();
  ASSERT_EQ(player->mfZoneDamage, 0.1f);
  zone->SendMsg(Id("zoneon"), 0);
  EXPECT_EQ(player->mpZoneList->GetCount(), 1);
  zone->SendMsg(Id("zoneoff"), 0);
  EXPECT_EQ(player->mpZoneList->GetCount(), 0);
  EXPECT_EQ(player->mfZoneDamage, 0.0f);
  EXPECT_EQ(Fog().start, 10.0f);

  auto* z = Find<ZoneComponent>(zone);
  u8 word[4];
  z->PersistenceSave(word);
  EXPECT_EQ(word[3], 0);
  zone->SendMsg(Id("zoneon"), 0);
  EXPECT_EQ(player->mpZoneList->GetCount(), 1) << "a sensor added over a body reports it at once";
  z->PersistenceSave(word);
  EXPECT_EQ(word[3], 1);
  word[3] = 0;
  z->PersistenceLoad(word);
  EXPECT_FALSE(z->IsOn());
  EXPECT_EQ(player->mpZoneList->GetCount(), 0);
}

// A zone keeps the box it was made with when its container moves; a zone
// off after a reset (isactive 0) holds nobody until switched on.
TEST_F(ZoneTest, TheSensorKeepsItsBoxAndOnlyActiveZonesHold) {
  ComponentContainer* off = Zone("off", "offzone", 1.0f, {20, 0, 0}, 3.0f);
  ComponentContainer* park = Zone("park", "fogpark", 5.0f, {0, 0, 0}, 3.0f);
  PersonSim* player = Person(1, {20, 0, 0});
  Frame();
  EXPECT_EQ(player->mpZoneList->GetCount(), 0);
  off->SendMsg(Id("zoneon"), 0);
  EXPECT_EQ(player->mfZoneDamage, 0.5f);

  Mtx_t m = park->mWorld;
  m.m[3][0] = 20.0f;
  park->mWorld = m;
  park->mLocal = m;
  Frames(2);
  EXPECT_EQ(player->IsInZone(static_cast<int>(Id("park"))), 0);
}

// Ambient music for player 1: a playlist of the first eight of ten names,
// emptied when the player leaves; wind acts on anyone.
TEST_F(ZoneTest, MusicAndWindZones) {
  ComponentContainer* windy = Zone("windy", "windy", 3.0f, {0, 0, 0}, 3.0f);
  PersonSim* player = Person(1, {0, 0, 0});
  PersonSim* walker = Person(0, {0, 0, 0});
  Frame();
  EXPECT_EQ(MusicMgr::smnPlaylistEntries, 8);
  EXPECT_EQ(MusicMgr::smaPlaylist[7], static_cast<int>(Id("m8")));
  EXPECT_EQ(MusicMgr::smvMaxTimeBetweenEntries, 3.0f);
  EXPECT_EQ(player->mpWindZone, FindType(windy, WindZoneComponent::kType));
  EXPECT_EQ(walker->mpWindZone, FindType(windy, WindZoneComponent::kType));
  MoveTo(player, {10, 0, 0});
  EXPECT_EQ(MusicMgr::smnPlaylistEntries, 0);
  EXPECT_EQ(player->mpWindZone, nullptr);
  EXPECT_NE(walker->mpWindZone, nullptr);
}

// Player 1's sound-bank link follows the zone whose groups are loaded: the
// next zone replaces it, leaving every sound-bank zone clears it; other
// persons have none.
TEST_F(ZoneTest, TheSoundBankLinkFollowsPlayerOne) {
  ComponentContainer* west = Zone("west", "banks", 3.0f, {0, 0, 0}, 2.0f);
  ComponentContainer* east = Zone("east", "banks", 3.0f, {6, 0, 0}, 2.0f);
  PersonSim* player = Person(1, {-10, 0, 0});
  PersonSim* walker = Person(0, {-10, 0, 0});
  MoveTo(player, {0, 0, 0});
  EXPECT_EQ(player->mpSoundBankZone, FindType(west, SoundBankZoneComponent::kType));
  MoveTo(player, {6, 0, 0});
  EXPECT_EQ(player->mpSoundBankZone, FindType(east, SoundBankZoneComponent::kType));
  MoveTo(player, {20, 0, 0});
  EXPECT_EQ(player->mpSoundBankZone, nullptr);
  MoveTo(walker, {0, 0, 0});
  EXPECT_EQ(walker->mpSoundBankZone, nullptr);
}

// A container deletes its components in their order: a zone whose property
// comes first in the archetype is switched off as the property goes, so the
// player inside gets the default fog and the zone never reaches a property
// that is gone.
TEST_F(ZoneTest, AZoneWhosePropertiesGoFirst) {
  ComponentContainer* zone = Zone("backwards", "backwards", 1.0f, {0, 0, 0}, 3.0f);
  PersonSim* player = Person(1, {0, 0, 0});
  Frame();
  EXPECT_EQ(Fog().start, 6.0f);
  zone->Release();
  EXPECT_EQ(Fog().start, 10.0f);
  EXPECT_EQ(player->mpZoneList->GetCount(), 0);
}

// Who each type acts for: fog and music for player 1 only; ambient sound and
// rain for the players; damage and wind for anyone. An inactive fog zone that
// wins sets the default fog; an inactive ambient-sound zone that wins
// changes nothing.
TEST_F(ZoneTest, EachPropertyActsForItsPersons) {
  Zone("all", "everything", 5.0f, {0, 0, 0}, 3.0f);
  RainMgr::Create(0);
  const struct {
    int player;
    bool fogAndMusic, soundAndRain;
  } cases[] = {{0, false, false}, {1, true, true}, {2, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.player);
    FogZoneComponent::SetDefaultFog();
    MusicMgr::smnPlaylistEntries = 0;
    RainMgr::Disable();
    PersonSim* p = Person(c.player, {0, 0, 0});
    Frame();
    EXPECT_EQ(Fog().start, c.fogAndMusic ? 3.0f : 10.0f);
    EXPECT_EQ(MusicMgr::smnPlaylistEntries, c.fogAndMusic ? 1 : 0);
    EXPECT_EQ(p->mnAmbientSound, c.soundAndRain ? Id("hum") : 0u);
    EXPECT_EQ(RainMgr::mpMgr->IsEnabled(), c.soundAndRain);
    EXPECT_EQ(p->mfZoneDamage, 0.2f);
    EXPECT_NE(p->mpWindZone, nullptr);
    MoveTo(p, {20, 0, 0});
    EXPECT_EQ(p->mnAmbientSound, 0u);
  }

  PersonSim* player = Person(1, {0, 0, 0});
  Zone("dead", "deadfog", 1.0f, {0, 0, 0}, 3.0f);
  Frame();
  EXPECT_EQ(Fog().start, 10.0f) << "the inactive fog zone wins with the default fog";
  EXPECT_EQ(player->mnAmbientSound, Id("hum")) << "the inactive sound zone wins and changes nothing";
  RainMgr::Destroy();
}

// What map and rail-camera zones hand the game above them, in calls.
std::vector<std::string> sGameCalls;

// Map zones act for player 1 and keep their range when it leaves; rail-camera
// zones act for both players, player 1 setting the rail it comes back to,
// and only player 2 leaving gives the camera back to it.
TEST_F(ZoneTest, MapAndRailCameraZonesReachTheGameForTheirPlayers) {
  sGameCalls.clear();
  ZoneProperties_SetHooks({
      [](float range) { sGameCalls.push_back("range " + std::to_string(static_cast<int>(range))); },
      [](u32 name, int player1) {
        sGameCalls.push_back(std::string(name == Id("street_rail") ? "rail" : "other rail") +
                             (player1 != 0 ? " for player 1" : ""));
      },
      [] { sGameCalls.push_back("back to player 1's rail"); },
      nullptr, nullptr, nullptr, nullptr});
  Zone("overview", "overview", 5.0f, {0, 0, 0}, 3.0f);
  const struct {
    int player;
    std::vector<std::string> entering, leaving;
  } cases[] = {
      {0, {}, {}},
      {1, {"range 120", "rail for player 1"}, {"range 120"}},
      {2, {"rail"}, {"back to player 1's rail"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.player);
    PersonSim* p = Person(c.player, {20, 0, 0});
    Frame();
    sGameCalls.clear();
    MoveTo(p, {0, 0, 0});
    EXPECT_EQ(sGameCalls, c.entering);
    sGameCalls.clear();
    MoveTo(p, {20, 0, 0});
    EXPECT_EQ(sGameCalls, c.leaving);
  }
  ZoneProperties_SetHooks({});
}

// Zones and bodies that come and go inside the world's step: the world holds
// their adds and removes until the step ends, by which time a zone or a
// person may be gone. A zone destroyed mid-step leaves the persons inside at
// once; a person taken apart mid-step leaves its zones at once; a body added
// mid-step comes into its zones when the step ends.
class StepHook : public hkpWorldPostCollideListener {
 public:
  void postCollideCallback(hkpWorld*, const hkStepInfo&) override {
    if (mAction) {
      auto action = std::move(mAction);
      mAction = nullptr;
      action();
    }
  }
  std::function<void()> mAction;
};

TEST_F(ZoneTest, ZonesAndBodiesComingAndGoingInsideTheStep) {
  StepHook hook;
  HavokPhysics::GetWorld()->addWorldPostCollideListener(&hook);
  ComponentContainer* park = Zone("park", "fogpark", 5.0f, {0, 0, 0}, 10.0f);
  PersonSim* player = Person(1, {0, 0, 0});
  PersonSim* walker = Person(0, {1, 0, 0});
  Frame();
  ASSERT_EQ(walker->mfZoneDamage, 0.1f);

  // A person taken apart in the step: it leaves the park at once.
  hook.mAction = [&] {
    walker->Destroy();
    EXPECT_EQ(walker->mfZoneDamage, 0.0f);
  };
  Frame();
  EXPECT_TRUE(hook.mAction == nullptr);
  mPersons.erase(mPersons.begin() + 1);
  delete walker;

  // The park destroyed in the step: the player leaves it before it goes.
  hook.mAction = [&] { park->Release(); };
  Frame();
  EXPECT_EQ(player->mpZoneList->GetCount(), 0);
  EXPECT_EQ(Fog().start, 10.0f);
  EXPECT_EQ(player->mfZoneDamage, 0.0f);

  // A zone switched on and a body added in the step come together when the
  // step ends.
  ComponentContainer* off = Zone("off", "offzone", 1.0f, {0, 0, 0}, 3.0f);
  PersonSim* late = nullptr;
  hook.mAction = [&] {
    off->SendMsg(Id("zoneon"), 0);
    late = Person(2, {0, 0, 0});
    EXPECT_EQ(late->mpZoneList->GetCount(), 0);
  };
  Frame();
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->mfZoneDamage, 0.5f);
  EXPECT_EQ(player->mfZoneDamage, 0.5f);
  HavokPhysics::GetWorld()->removeWorldPostCollideListener(&hook);
}

}  // namespace
