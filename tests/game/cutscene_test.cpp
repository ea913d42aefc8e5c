// Cutscenes in a world of containers: a camera object following its tracks
// (position, cut, notes) on the object's placement, its animator's passes
// and done message, the cutscene's cameras in their order, and the cutscene
// player: start, play with its camera, end with the camera's animation and
// the finished message, skippable only once played; a queue behind the
// playing cutscene and the priority that stops it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "character/animkeys.h"
#include "character/animtrack.h"
#include "character/personaiservices.h"
#include "character/personsim.h"
#include "core/input.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/cutsceneingamemgr.h"
#include "game/timescale.h"
#include "host/bigendian.h"
#include "player/camerafixed.h"
#include "player/cameracomponent.h"
#include "player/playermgr.h"
#include "player/cutscenecomponent.h"
#include "player/cutscenehooks.h"
#include "player/playermgrhooks.h"
#include "stream/rominstance.h"
#include "tests/physics/scene_fixture.h"
#include "tools/discwriter/rominstancewriter.h"
#include "ui/overlay.h"

namespace {

using scene::CountMessages;
using scene::Id;

const char* const kArchetypes = R"(
<archetypes>
  <archetype name="shot">
    <component name="log" type="msglog"/>
    <component name="camera" type="camera"> <bool name="isactive" value="1"/> </component>
    <component name="animator" type="cameraanimator">
      <crc32 name="startmessage" value="roll"/>
      <crc32 name="donemessage" value="rolled"/>
      <bool name="isloop" value="1"/>
      <float name="time" value="1"/>
    </component>
  </archetype>
  <archetype name="halfshot">
    <component name="log" type="msglog"/>
    <component name="camera" type="camera"> <bool name="isactive" value="1"/> </component>
    <component name="animator" type="cameraanimator">
      <crc32 name="startmessage" value="roll"/>
      <crc32 name="donemessage" value="rolled"/>
      <bool name="0x6E023A40" value="1"/>
      <float name="time" value="0.5"/>
    </component>
  </archetype>
  <archetype name="scene">
    <component name="log" type="msglog"/>
    <component name="cutscene" type="cutscene">
      <crc32 name="startmessage" value="action"/>
      <crc32 name="stopmessage" value="enough"/>
      <crc32 name="finishedmessage" value="cut"/>
      <crc32 name="0xF95780B4" value="roll"/>
      <int name="0x3356F7D1" value="1"/>
      <list name="0x871641F9"> <item value="shot_c"/> </list>
      <int name="0xB12E777F" value="1"/>
      <int name="0xB6848194" value="1"/>
    </component>
    <component name="camera" type="camera"> <bool name="isactive" value="1"/> </component>
    <component name="animator" type="cameraanimator">
      <crc32 name="startmessage" value="roll"/>
      <bool name="isloop" value="1"/>
      <float name="time" value="1"/>
    </component>
    <component name="actor" type="actor"> <crc32 name="0x992FC97A" value="nobody"/> </component>
  </archetype>
  <archetype name="lowscene">
    <component name="log" type="msglog"/>
    <component name="cutscene" type="cutscene">
      <crc32 name="startmessage" value="low"/>
      <crc32 name="stopmessage" value="lowstop"/>
      <crc32 name="finishedmessage" value="lowdone"/>
      <int name="priority" value="1"/>
    </component>
  </archetype>
  <archetype name="highscene">
    <component name="log" type="msglog"/>
    <component name="cutscene" type="cutscene">
      <crc32 name="startmessage" value="high"/>
      <crc32 name="stopmessage" value="highstop"/>
      <crc32 name="finishedmessage" value="highdone"/>
      <int name="priority" value="2"/>
    </component>
  </archetype>
  <archetype name="talkscene">
    <component name="cutscene" type="cutscene">
      <crc32 name="startmessage" value="talk"/>
      <crc32 name="stopmessage" value="hush"/>
    </component>
    <component name="actor" type="actor"> <crc32 name="0x992FC97A" value="guard"/> </component>
  </archetype>
  <archetype name="blendscene">
    <component name="log" type="msglog"/>
    <component name="cutscene" type="cutscene">
      <crc32 name="startmessage" value="blend"/>
      <crc32 name="stopmessage" value="blendstop"/>
      <crc32 name="0xF95780B4" value="roll"/>
      <int name="0x82515E40" value="1"/>
      <float name="0xC1898C6D" value="1"/>
      <int name="0x02FB66E2" value="1"/>
      <float name="0x1802F71B" value="1"/>
    </component>
    <component name="camera" type="camera"> <bool name="isactive" value="1"/> </component>
    <component name="animator" type="cameraanimator">
      <crc32 name="startmessage" value="roll"/>
      <bool name="isloop" value="1"/>
      <float name="time" value="1"/>
    </component>
  </archetype>
  <archetype name="fadedscene">
    <component name="log" type="msglog"/>
    <component name="cutscene" type="cutscene">
      <crc32 name="startmessage" value="fade"/>
      <crc32 name="stopmessage" value="fadestop"/>
      <crc32 name="finishedmessage" value="faded"/>
      <int name="0x2C64B7F1" value="1"/>
      <int name="0x6E7C6486" value="1"/>
      <float name="0x568D7E82" value="0.5"/>
      <int name="0x636F061C" value="16744448"/>
      <int name="0x6F01CCD2" value="1"/>
      <int name="0x62EE2DEE" value="1"/>
      <float name="0x01973477" value="0.25"/>
      <int name="0xAEEF1AC5" value="33023"/>
      <int name="0xAE1A008A" value="1"/>
      <int name="0xC12556CB" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

// Tracks by key: the position and cut tracks the camera entries name, and
// the note tracks of the objects.
std::map<u32, std::vector<u8>> sTracks;

const AnimTrack* AsTrack(const std::vector<u8>& bytes) { return reinterpret_cast<const AnimTrack*>(bytes.data()); }

const CameraTrackLookup kTestTracks = {
    [](u32 key, int max, const AnimTrack** out) {
      auto it = sTracks.find(key);
      if (it == sTracks.end() || max < 1) return 0;
      out[0] = AsTrack(it->second);
      return 1;
    },
    [](u32 key) -> const AnimTrack* {
      auto it = sTracks.find(key);
      return it != sTracks.end() ? AsTrack(it->second) : nullptr;
    }};

std::vector<u8> Header(u8 type, u8 words, size_t keys) {
  std::vector<u8> bytes(8 + keys * 4 * words);
  bytes[0] = type;
  bytes[1] = words;
  host::WriteBig<u16>(&bytes[4], static_cast<u16>(keys));
  return bytes;
}

// Linear vectors at the times (ticks).
std::vector<u8> VectorTrack(const std::vector<std::pair<float, V_t>>& keys) {
  std::vector<u8> bytes = Header(ANIMKEY_LINV, 4, keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    u8* key = &bytes[8 + 16 * k];
    host::WriteBig<f32>(key, keys[k].first);
    host::WriteBig<f32>(key + 4, keys[k].second.x);
    host::WriteBig<f32>(key + 8, keys[k].second.y);
    host::WriteBig<f32>(key + 12, keys[k].second.z);
  }
  return bytes;
}

std::vector<u8> FloatTrack(const std::vector<std::pair<float, float>>& keys) {
  std::vector<u8> bytes = Header(ANIMKEY_LINF, 2, keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    host::WriteBig<f32>(&bytes[8 + 8 * k], keys[k].first);
    host::WriteBig<f32>(&bytes[12 + 8 * k], keys[k].second);
  }
  return bytes;
}

// One note at the time with a time scale and a message.
std::vector<u8> NoteTrack(float time, float timeScale, u32 message) {
  std::vector<u8> bytes = Header(ANIMKEY_NOTE, 9, 1);
  KeyNote* note = reinterpret_cast<KeyNote*>(&bytes[8]);
  note->time = time;
  note->timeScale = timeScale;
  note->message = message;
  return bytes;
}

struct CameraEntry {
  V_t position{0, 2, -5};
  V_t look{0, 1, 0};
  u32 positionTrack = 0;
  u32 cutTrack = 0;
};

std::vector<u8> EntryBytes(const CameraEntry& e) {
  std::vector<u8> bytes(kInstanceCameraWords * 4, 0);
  const float floats[14] = {e.position.x, e.position.y, e.position.z, e.look.x, e.look.y, e.look.z, 0, 0, 0, 0,
                            0.5f,         100.0f,       1.0f,         1.6f};
  for (int i = 0; i < 14; ++i) host::WriteBig<f32>(&bytes[4 * i], floats[i]);
  host::WriteBig<u32>(&bytes[4 * 14], e.positionTrack);
  host::WriteBig<u32>(&bytes[4 * 18], e.cutTrack);
  return bytes;
}

Input Pressing(u32 buttons) {
  Input in;
  std::memset(&in, 0, sizeof in);
  in.pressed = buttons;
  return in;
}

class CutsceneTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kArchetypes);
    sTracks.clear();
    CameraComponent_SetTrackLookup(&kTestTracks);
    static const CutsceneHooks kHooks = {
        CutSceneInGameMgr::Start, CutSceneInGameMgr::Stop, TimeScale::SetDeltaMultiplier, nullptr, nullptr, nullptr};
    Cutscene_SetHooks(&kHooks);
    // Cameras read the game's time scale as the player manager does.
    static const PlayerMgrHooks kTime = [] {
      PlayerMgrHooks h{};
      h.timeMultiplier = [] { return TimeScale::mvMultiplier; };
      h.unscaledDelta = [] { return TimeScale::mvUnscaledDelta; };
      return h;
    }();
    PlayerMgr_SetHooks(&kTime);
    TimeScale::mvMultiplier = 1.0f;
    CutSceneInGameMgr::Create();
  }
  void TearDown() override {
    CutSceneInGameMgr::Destroy();
    Overlay::Destroy();  // made by the cases that show fades
    PersonSim_SetAiServices(nullptr);  // set by the case that hears voice lines
    Cutscene_SetHooks(nullptr);
    PlayerMgr_SetHooks(nullptr);
    CameraComponent_SetTrackLookup(nullptr);
    TimeScale::mvMultiplier = 1.0f;
    SceneTest::TearDown();
  }

  // An object of the archetype from an instance with a camera entry.
  static ComponentContainer* MakeCamera(const char* name, const char* archetype, V_t at, const CameraEntry& entry) {
    discwriter::RomInstanceWriter writer(Id(name), Id(archetype));
    writer.Position(at.x, at.y, at.z);
    writer.Entry(ROMINSTANCE_ENTRY_CAMERA, EntryBytes(entry));
    RomInstanceStr* instance = StreamInstance(writer.Bytes());
    if (instance == nullptr) return nullptr;
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(instance, nullptr, 1, 0, nullptr, 0, 0);
    instance->Delete(0);
    return c;
  }
  // One world update: the containers, then the cutscene player.
  static void Step(float dt, const Input* in = nullptr) {
    Frame(dt);
    CutSceneInGameMgr::Update(const_cast<Input*>(in), nullptr, dt);
  }
  static CutSceneInGameMgr& Mgr() { return *CutSceneInGameMgr::mpMgr; }
};

// The eye follows the position track from the object's placement; the cut
// track makes the camera live after half a second; the note at 1.5 s sends
// its message and halves the game's speed; one pass ends with the done
// message, once.
TEST_F(CutsceneTest, CameraFollowsItsTracksCutAndNotes) {
  sTracks[Id("pan")] = VectorTrack({{0, {0, 2, -5}}, {9600, {4, 2, -5}}});
  sTracks[Id("pan_cut")] = FloatTrack({{0, 0}, {2400, 0}, {2401, 1}, {9600, 1}});
  sTracks[Id("shot_a")] = NoteTrack(7000, 0.5f, Id("noted"));
  CameraEntry entry;
  entry.positionTrack = Id("pan");
  entry.cutTrack = Id("pan_cut");
  ComponentContainer* shot = MakeCamera("shot_a", "shot", {10, 0, 0}, entry);
  ASSERT_NE(shot, nullptr);
  auto* camera = Find<CameraComponent>(shot);
  ASSERT_NE(camera->GetCamGame(), nullptr) << "isactive: on after the reset";
  EXPECT_EQ(camera->mTime.end, 9600.0f);
  Frame(0.25f);
  EXPECT_FALSE(camera->IsShowing()) << "the cut track says 0";

  shot->SendMsg(Id("roll"), 0);
  struct Expect {
    float eyeX;
    bool live;
    int noted, rolled;
  };
  const Expect steps[] = {{10.5f, false, 0, 0}, {11.0f, false, 0, 0}, {11.5f, true, 0, 0}, {12.0f, true, 0, 0},
                          {12.5f, true, 0, 0},  {13.0f, true, 1, 0},  {13.5f, true, 1, 0}, {14.0f, true, 1, 1},
                          {14.0f, true, 1, 1}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    Frame(0.25f);
    const Expect& e = steps[i];
    EXPECT_NEAR(camera->GetCamGame()->cam.eye.x, e.eyeX, 1e-3f) << "step " << i;
    EXPECT_NEAR(camera->GetCamGame()->cam.look.x, 10.0f, 1e-3f) << "look-at on the object";
    EXPECT_EQ(camera->IsShowing(), e.live) << "step " << i;
    EXPECT_EQ(CountMessages("noted"), e.noted) << "step " << i;
    EXPECT_EQ(CountMessages("rolled"), e.rolled) << "step " << i;
  }
  EXPECT_EQ(TimeScale::mvMultiplier, 0.5f);
  EXPECT_EQ(camera->AnimIsDone(), 1);
}

// Tracks come from data and may be of any key type. Each type in the
// position slot (named by the entry) and as the object's own rotation track:
// a type whose value is as wide as the slot reads is taken, a narrower one is
// refused, and a wider one (a position-and-rotation key writes seven floats)
// is evaluated without writing past what the camera holds.
TEST_F(CutsceneTest, TracksOfEveryKeyTypeFeedTheirSlotsOrAreRefused) {
  for (u8 type = 0; type < ANIMKEY_NUM_TYPES; ++type) {
    if (!AnimKeyType_IsValid(type)) continue;
    SCOPED_TRACE(testing::Message() << "key type " << int{type});
    sTracks.clear();
    std::vector<u8> track = Header(type, static_cast<u8>(AnimKeyType_Words(type)), 2);
    sTracks[Id("anytrack")] = track;
    std::vector<u8> own = track;
    own[3] = 2;  // the rotation channel
    sTracks[Id("shot_k")] = own;
    CameraEntry entry;
    entry.positionTrack = Id("anytrack");
    ComponentContainer* shot = MakeCamera("shot_k", "shot", {0, 0, 0}, entry);
    ASSERT_NE(shot, nullptr);
    auto* camera = Find<CameraComponent>(shot);
    ASSERT_NE(camera->GetCamGame(), nullptr);
    const u32 floats = AnimKeyType_OutputFloats(type);
    const bool note = type == ANIMKEY_NOTE;
    EXPECT_EQ(camera->mapTracks[CameraComponent::kPosition] != nullptr, floats >= 3);
    EXPECT_EQ(camera->mapTracks[CameraComponent::kRotation] != nullptr, !note && floats >= 4);
    shot->SendMsg(Id("roll"), 0);
    Frame(0.25f);
    shot->Release();
    Frame(0.0f);
  }
}

// Play-to 0.5 stops half-way and then reports done; with the game frozen the
// camera still runs on the unscaled frame time.
TEST_F(CutsceneTest, AnimatorPlaysToAFractionThroughAFreeze) {
  sTracks[Id("pan")] = VectorTrack({{0, {0, 2, -5}}, {9600, {4, 2, -5}}});
  CameraEntry entry;
  entry.positionTrack = Id("pan");
  ComponentContainer* shot = MakeCamera("shot_h", "halfshot", {0, 0, 0}, entry);
  ASSERT_NE(shot, nullptr);
  auto* camera = Find<CameraComponent>(shot);
  shot->SendMsg(Id("roll"), 0);
  TimeScale::mvMultiplier = 0.0f;
  TimeScale::mvUnscaledDelta = 0.5f;
  Frame(0.0f);  // the frozen world's time: the camera takes the unscaled 0.5 s
  EXPECT_NEAR(camera->GetCamGame()->cam.eye.x, 1.0f, 1e-3f);
  TimeScale::mvMultiplier = 1.0f;
  for (int i = 0; i < 6; ++i) Frame(0.5f);
  EXPECT_NEAR(camera->GetCamGame()->cam.eye.x, 2.0f, 1e-3f) << "stopped at the middle";
  EXPECT_EQ(CountMessages("rolled"), 1);
}

// The own camera, the child's, then the listed container's; max 2 keeps the
// first two. An object without a camera entry stays off.
TEST_F(CutsceneTest, GathersItsCamerasInOrder) {
  ComponentContainer* scene = MakeCamera("scene_1", "scene", {0, 0, 0}, CameraEntry{});
  ComponentContainer* child = MakeCamera("shot_b", "shot", {5, 0, 0}, CameraEntry{});
  ComponentContainer* listed = MakeCamera("shot_c", "shot", {9, 0, 0}, CameraEntry{});
  ASSERT_TRUE(scene && child && listed);
  ASSERT_TRUE(scene->AddChild(child, 0, 0));
  auto* cutscene = Find<CutsceneComponent>(scene);
  CameraComponent* cameras[3] = {};
  ASSERT_EQ(cutscene->GetCameras(cameras, 3), 3);
  EXPECT_EQ(cameras[0], Find<CameraComponent>(scene));
  EXPECT_EQ(cameras[1], Find<CameraComponent>(child));
  EXPECT_EQ(cameras[2], Find<CameraComponent>(listed));
  CameraComponent* two[2] = {};
  EXPECT_EQ(cutscene->GetCameras(two, 2), 2);
  EXPECT_EQ(two[1], cameras[1]);

  ComponentContainer* plain = MakeAt("shot", {0, 0, 0});
  EXPECT_EQ(Find<CameraComponent>(plain)->GetCamGame(), nullptr);
}

// The cutscene plays from its start message, shows its camera, ends with
// the camera's animation (finished message, played) and goes idle; the skip
// is refused the first time and taken the second; an actor whose character
// is not found does not hold the cutscene.
TEST_F(CutsceneTest, PlaysToItsEndThenSkipsOncePlayed) {
  sTracks[Id("pan")] = VectorTrack({{0, {0, 2, -5}}, {4800, {4, 2, -5}}});
  CameraEntry entry;
  entry.positionTrack = Id("pan");
  ComponentContainer* scene = MakeCamera("scene_1", "scene", {0, 0, 0}, entry);
  ASSERT_NE(scene, nullptr);
  const Input skip = Pressing(INPUT_BUTTON_B);
  EXPECT_EQ(CutSceneInGameMgr::GetCamera(), nullptr);

  scene->SendMsg(Id("action"), 0);
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kStarting);
  EXPECT_EQ(CutSceneInGameMgr::IsPlaying(), 1);
  Step(0.25f);
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kPlaying);
  Step(0.25f, &skip);
  Step(0.25f);
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kPlaying) << "not skippable before it was played";
  CamGame* view = CutSceneInGameMgr::GetCamera();
  ASSERT_NE(view, nullptr);
  EXPECT_NEAR(view->cam.eye.x, 2.0f, 0.6f) << "the cutscene camera's eye";
  int steps = 0;
  while (Mgr().mnState != CutSceneInGameMgr::kIdle && steps < 20) {
    Step(0.25f);
    ++steps;
  }
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kIdle);
  EXPECT_EQ(CountMessages("cut"), 1);
  EXPECT_EQ(Find<CutsceneComponent>(scene)->mnPlayed, 1);
  EXPECT_EQ(CutSceneInGameMgr::GetCamera(), nullptr);
  EXPECT_EQ(Find<CameraComponent>(scene)->GetCamGame(), nullptr) << "switched off at the stop";

  Find<CameraComponent>(scene)->TurnOn();
  scene->SendMsg(Id("action"), 0);
  Step(0.25f);
  Step(0.25f, &skip);
  Step(0.25f);  // the skip stops it
  Step(0.25f);  // and it ends
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kIdle) << "skipped";
  EXPECT_EQ(CountMessages("cut"), 2);
}

// Priority 2 started while 1 plays stops it and plays after it; 1 started
// while 2 plays waits behind it.
TEST_F(CutsceneTest, QueuesBehindThePlayingCutsceneAndHonoursPriority) {
  ComponentContainer* low = MakeAt("lowscene", {0, 0, 0});
  ComponentContainer* high = MakeAt("highscene", {0, 0, 0});
  low->SendMsg(Id("low"), 0);
  Step(0.1f);
  ASSERT_EQ(Mgr().mpCutscene, Find<CutsceneComponent>(low));
  high->SendMsg(Id("high"), 0);
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kEnding) << "the lower one stops";
  Step(0.1f);
  EXPECT_EQ(CountMessages("lowdone"), 1);
  EXPECT_EQ(Mgr().mpCutscene, Find<CutsceneComponent>(high));
  Step(0.1f);
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kPlaying);

  low->SendMsg(Id("low"), 0);
  Step(0.1f);
  EXPECT_EQ(Mgr().mpCutscene, Find<CutsceneComponent>(high)) << "the lower one waits";
  low->SendMsg(Id("lowstop"), 0);  // not the playing one: ignored
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kPlaying);
  high->SendMsg(Id("highstop"), 0);
  Step(0.1f);
  EXPECT_EQ(CountMessages("highdone"), 1);
  EXPECT_EQ(Mgr().mpCutscene, Find<CutsceneComponent>(low));
  Step(0.1f);
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kPlaying);
}

// A cutscene with fades and sliding bars, with the overlay that shows them:
// it fades out to its start colour (a colour word is 0x00RRGGBB) before it
// plays, fades in as it plays while the bars slide in at 1.5 a second; a
// pause holds it (darkened) and the unpause lets it go on; the stop fades
// out to the stop colour, then fades in and slides the bars out, and the
// cutscene is idle once they are gone.
TEST_F(CutsceneTest, FadesBarsAndAPauseAroundTheCutscene) {
  Overlay::Create(nullptr);
  const float dt = 0.1f;
  auto frame = [&] {
    Overlay::Update(nullptr, nullptr, dt);
    Step(dt);
  };
  const Overlay& o = *Overlay::mpOverlay;
  ComponentContainer* scene = MakeAt("fadedscene", {0, 0, 0});
  scene->SendMsg(Id("fade"), 0);
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kStarting);
  EXPECT_FLOAT_EQ(o.mfFadeRed, 1.0f);
  EXPECT_NEAR(o.mfFadeGreen, 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(o.mfFadeBlue, 0.0f);
  EXPECT_FLOAT_EQ(o.mfFadeRate, 2.0f) << "out over half a second";
  int frames = 0;
  while (Mgr().mnState == CutSceneInGameMgr::kStarting && frames < 20) {
    frame();
    ++frames;
  }
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kPlaying);
  EXPECT_GE(frames, 5) << "it waited for the fade";
  EXPECT_FLOAT_EQ(o.mfFadeRate, -2.0f) << "and fades in as it plays";

  frame();
  EXPECT_NEAR(o.mfBarAmount, 0.15f, 1e-5f);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(o.mfBarAmount, 1.0f);
  EXPECT_EQ(o.mfFadeAmount, 0.0f);

  CutSceneInGameMgr::DoPause();
  EXPECT_EQ(Mgr().mbHold, 1);
  EXPECT_EQ(o.mbDarkenFrame, 1);
  const float blend = Mgr().mfBlendTime;
  frame();
  EXPECT_EQ(Mgr().mfBlendTime, blend) << "held";
  CutSceneInGameMgr::DoPause();
  EXPECT_EQ(o.mbDarkenFrame, 0);
  frame();
  EXPECT_GT(Mgr().mfBlendTime, blend);

  scene->SendMsg(Id("fadestop"), 0);
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kFadingOut);
  EXPECT_FLOAT_EQ(o.mfFadeRed, 0.0f);
  EXPECT_FLOAT_EQ(o.mfFadeBlue, 1.0f);
  frames = 0;
  while (Mgr().mnState == CutSceneInGameMgr::kFadingOut && frames < 40) {
    frame();
    ++frames;
  }
  EXPECT_EQ(o.mfFadeAmount, 1.0f) << "stopped once faded out";
  EXPECT_FLOAT_EQ(o.mfFadeRate, -4.0f) << "then fades back in over a quarter second";
  while (Mgr().mnState != CutSceneInGameMgr::kIdle && frames < 40) {
    frame();
    ++frames;
  }
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kIdle);
  EXPECT_EQ(CountMessages("faded"), 1);
  EXPECT_EQ(o.mfBarAmount, 0.0f) << "idle once the bars are out";
  EXPECT_EQ(o.mfFadeAmount, 0.0f);
}

// Stopping a cutscene stops the voice line of each actor's person (a skip
// The view blends from the player's camera (eye at x 10) to the cutscene's
// (x 0) over the blend-in second, and back from where the cutscene stopped
// to the player's over the blend-out second after the stop; a frame is a
// quarter second.
TEST_F(CutsceneTest, TheViewBlendsInFromThePlayersCameraAndOutBackToIt) {
  sTracks[Id("still")] = VectorTrack({{0, {0, 2, -5}}, {9600, {0, 2, -5}}});
  CameraEntry entry;
  entry.positionTrack = Id("still");
  ComponentContainer* scene = MakeCamera("blend_1", "blendscene", {0, 0, 0}, entry);
  ASSERT_NE(scene, nullptr);
  Mtx_t at{};
  for (int i = 0; i < 4; ++i) at.m[i][i] = 1.0f;
  auto* playerCamera = new CameraFixed(at);
  playerCamera->GetCamera()->cam.eye = {10, 2, -5};
  playerCamera->GetCamera()->cam.look = {10, 0, 0};
  playerCamera->mbLocked = 1;
  PlayerMgr::Create();
  PlayerMgr::SetActiveCamera(playerCamera);
  scene->SendMsg(Id("blend"), 0);
  std::vector<float> blendIn, blendOut;
  for (int i = 0; i < 6; ++i) {
    Step(0.25f);
    const CamGame* view = CutSceneInGameMgr::GetCamera();
    blendIn.push_back(view != nullptr ? view->cam.eye.x : -1.0f);
  }
  scene->SendMsg(Id("blendstop"), 0);
  for (int i = 0; i < 6; ++i) {
    Step(0.25f);
    const CamGame* view = CutSceneInGameMgr::GetCamera();
    blendOut.push_back(view != nullptr ? view->cam.eye.x : -1.0f);
  }
  PlayerMgr::SetActiveCamera(nullptr);
  PlayerMgr::Destroy();
  delete playerCamera;

  // A quarter of the way a frame: in from the player's eye to the
  // cutscene's, out back to the player's; after that the game's own camera
  // shows again (no cutscene view, -1 here).
  const std::vector<float> in = {10.0f, 7.5f, 5.0f, 2.5f, 0.0f, 0.0f};
  const std::vector<float> out = {2.5f, 5.0f, 7.5f, -1.0f, -1.0f, -1.0f};
  ASSERT_EQ(blendIn.size(), in.size());
  ASSERT_EQ(blendOut.size(), out.size());
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_NEAR(blendIn[i], in[i], 1e-3f) << "in, frame " << i;
    EXPECT_NEAR(blendOut[i], out[i], 1e-3f) << "out, frame " << i;
  }
}

// does not leave the guard talking over the game).
std::vector<const V_t*> sStoppedSpeakers;

TEST_F(CutsceneTest, StoppingEndsTheActorsVoiceLine) {
  static PersonSim* guard = nullptr;
  PersonSim person;
  person.ResetForCreate();
  guard = &person;
  static const CutsceneHooks kWithGuard = {CutSceneInGameMgr::Start, CutSceneInGameMgr::Stop,
                                           TimeScale::SetDeltaMultiplier,
                                           [](u32 name) { return name == Id("guard") ? guard : nullptr; },
                                           nullptr, nullptr};
  Cutscene_SetHooks(&kWithGuard);
  static const PersonAiServices kVoice{nullptr, [](const V_t* speaker) { sStoppedSpeakers.push_back(speaker); },
                                       nullptr, nullptr, nullptr, nullptr};
  PersonSim_SetAiServices(&kVoice);
  sStoppedSpeakers.clear();
  ComponentContainer* scene = MakeAt("talkscene", {0, 0, 0});
  scene->SendMsg(Id("talk"), 0);
  Step(0.1f);
  EXPECT_TRUE(sStoppedSpeakers.empty());
  scene->SendMsg(Id("hush"), 0);
  Step(0.1f);
  EXPECT_EQ(sStoppedSpeakers, std::vector<const V_t*>{&person.mvLightPos});
  CutSceneInGameMgr::Stop(1, nullptr);
  guard = nullptr;
}

// The waiting cutscene's object is held while it waits: let go by its owner
// (streamed out), it still plays once the one before it ends. An immediate
// stop (a mission restarting) ends the wait too: the let-go object goes at
// the restart's flush, and the next cutscene's end starts nothing.
TEST_F(CutsceneTest, TheQueueHoldsItsObjectAndAnImmediateStopEmptiesIt) {
  ComponentContainer* first = MakeAt("lowscene", {0, 0, 0}, Id("first"));
  ComponentContainer* waiting = MakeAt("lowscene", {1, 0, 0}, Id("waiting"));
  first->SendMsg(Id("low"), 0);
  waiting->SendMsg(Id("low"), 0);
  ASSERT_EQ(Mgr().mpQueued, Find<CutsceneComponent>(waiting)) << "equal priority waits";
  waiting->Release();
  Step(0.1f);
  first->SendMsg(Id("lowstop"), 0);
  Step(0.1f);
  EXPECT_EQ(Mgr().mpCutscene, Find<CutsceneComponent>(waiting)) << "the waiting one plays after all";
  EXPECT_EQ(CountMessages("lowdone"), 1);

  first->SendMsg(Id("low"), 0);
  ASSERT_EQ(Mgr().mpQueued, Find<CutsceneComponent>(first));
  first->Release();
  CutSceneInGameMgr::Stop(1, nullptr);
  EXPECT_EQ(Mgr().mpCutscene, nullptr);
  EXPECT_EQ(Mgr().mpQueued, nullptr);
  ComponentContainerMgr::Flush();  // as a restart does
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("first")), nullptr) << "nothing holds it any more";

  ComponentContainer* next = MakeAt("highscene", {2, 0, 0});
  next->SendMsg(Id("high"), 0);
  Step(0.1f);
  next->SendMsg(Id("highstop"), 0);
  Step(0.1f);
  EXPECT_EQ(CountMessages("highdone"), 1);
  EXPECT_EQ(Mgr().mpCutscene, nullptr) << "the emptied queue starts nothing";
  EXPECT_EQ(Mgr().mnState, CutSceneInGameMgr::kIdle);
}

}  // namespace
