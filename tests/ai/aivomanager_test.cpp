// The voice-over manager over the sound manager of a test disc (its output
// mixed frame by frame): lines cut or queued per speaker, the done callback,
// the subtitle of a line, the limits of ten speakers and eight waiting lines,
// and lines the speaker's lookup does not give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aihooks.h"
#include "ai/aivomanager.h"
#include "ai/vosoundcomponent.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "script/vm.h"
#include "script/vmglobals.h"
#include "sound/soundemitter.h"
#include "tests/sound/soundfixture.h"

namespace {

using Halvoran::Crc32;

// 'a' is "chord", 'b' is "line" (its subtitle "line_1"), 'n' is nothing.
constexpr char kLookup[] = R"(
function lookup(line, speaker)
  if line == 'a' then return 'chord' end
  if line == 'b' then return 'line' end
  if line == 'i' then return 'ignored' end
  return nil
end
function done() soundlog("done") end
)";

// The subtitle hooks are plain functions without access to the fixture, so what they record lives
// here. "+line_1" is that subtitle shown, "+?" another one shown, and "-" a subtitle taken down.
std::vector<std::string> sSubtitles;

class AiVoManagerTest : public SoundScriptTest {
 protected:
  void SetUp() override {
    SoundScriptTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(Load(kLookup));
    sSubtitles.clear();
    // The table is static because the hooks are called long after SetUp() has returned, so its
    // address has to stay valid.
    static const AiGameHooks kHooks = {nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       [](u32 id) { sSubtitles.push_back(id == Crc32("line_1").Value() ? "+line_1" : "+?"); },
                                       [] { sSubtitles.push_back("-"); }};
    Ai_SetGameHooks(&kHooks);
    AiVoManager::Create();
  }
  // The reverse of SetUp(): the voice manager goes while its hooks and the sound manager under it
  // still exist.
  void TearDown() override {
    AiVoManager::Destroy();
    Ai_SetGameHooks(nullptr);
    SoundScriptTest::TearDown();
  }
  static VM::VMObject* Fn(const char* name) { return VM::GetFunction(VM::GetVar(Crc32(name).Value())); }
  // The line is a one-letter tag, passed as its hash; the script's lookup turns it into a sound
  // name. The manager's answer is 1 or 0.
  static int Queue(const V_t* who, const char* line) {
    return AiVoManager::QueuePlay(who, nullptr, Fn("lookup"), Crc32(line).Value(), true);
  }
  // Without a name for the callback the line is played with none.
  static int Play(const V_t* who, const char* line, const char* done = nullptr) {
    return AiVoManager::Play(who, nullptr, Fn("lookup"), Crc32(line).Value(), done ? Fn(done) : nullptr, false);
  }
  // Slots are found by the address of the speaker's position. Null means the speaker holds no
  // slot, so a condition that may run after the slot is freed has to test for it before reading a
  // field.
  static const AiVoManager::VOInfo* SlotOf(const V_t* who) {
    for (int i = 0; i < AiVoManager::kSlots; ++i) {
      if (AiVoManager::Slot(i)->speaker == who) return AiVoManager::Slot(i);
    }
    return nullptr;
  }
  // Frames until the condition holds (the voices served after each).
  template <class Cond>
  static bool Until(Cond cond) {
    // The sound frame comes first, then the manager's update, then the condition, so the condition
    // sees what the manager made of that frame. The result is false if the condition never held.
    return FramesUntil([&] {
      AiVoManager::Update(0.1f);
      return cond();
    });
  }

  // All positions are equal, so only their addresses tell the speakers apart. There are more of
  // them than slots, which leaves speakers to be turned away.
  V_t mSpeakers[12] = {};
};

TEST_F(AiVoManagerTest, AQueuedLineWaitsForTheRunningOneAndShowsItsSubtitle) {
  const V_t* guard = &mSpeakers[0];
  EXPECT_EQ(Queue(guard, "a"), 1);
  EXPECT_EQ(Queue(guard, "b"), 1);
  EXPECT_TRUE(Until([&] { return AiVoManager::IsVoPlaying(guard) == 1; })) << "the first starts";
  // The running line is not counted: "a" plays and only "b" waits.
  EXPECT_EQ(SlotOf(guard)->queued, 1u);
  EXPECT_TRUE(sSubtitles.empty()) << "the chord has no subtitle";
  // The count falls to 0 when "b" leaves the queue and starts, which is also when its subtitle
  // comes up.
  ASSERT_TRUE(Until([&] { return SlotOf(guard) != nullptr && SlotOf(guard)->queued == 0; }));
  EXPECT_EQ(sSubtitles, std::vector<std::string>{"+line_1"});
  EXPECT_EQ(AiVoManager::SubtitleOwner(), guard);
  ASSERT_TRUE(Until([&] { return SlotOf(guard) == nullptr; })) << "freed when its lines are over";
  // The subtitle is taken down along with the slot, and its owner is cleared with it.
  EXPECT_EQ(sSubtitles, (std::vector<std::string>{"+line_1", "-"}));
  EXPECT_EQ(AiVoManager::SubtitleOwner(), nullptr);
}

TEST_F(AiVoManagerTest, PlayCutsTheRunningLineAfterItsCallbackAndTheQueueGoesOn) {
  const V_t* guard = &mSpeakers[0];
  EXPECT_EQ(Play(guard, "a", "done"), 1);
  EXPECT_EQ(Queue(guard, "a"), 1);
  EXPECT_EQ(Play(guard, "b"), 1);
  // No frame has passed since Play(), so the cut line's callback ran inside that call.
  EXPECT_EQ(Log(), std::vector<std::string>{"done"}) << "the cut line's callback";
  EXPECT_EQ(SlotOf(guard)->queued, 1u) << "the queue stays";

  // Stop keeps the queue, which waits for the speaker's next line.
  AiVoManager::Stop(guard);
  EXPECT_EQ(AiVoManager::IsVoPlaying(guard), 0);
  // One second of frames would be enough for the waiting line to start if Stop() let the queue run
  // on. The waiting line also keeps the slot from being freed, so a stopped speaker can go on
  // holding one of the ten.
  for (int i = 0; i < 10; ++i) {
    Frame(0.1f);
    AiVoManager::Update(0.1f);
  }
  ASSERT_NE(SlotOf(guard), nullptr);
  EXPECT_EQ(SlotOf(guard)->queued, 1u);
  EXPECT_EQ(Play(guard, "a"), 1);
  // The queue moves again only because a new line was started and came to its end.
  ASSERT_TRUE(Until([&] { return SlotOf(guard) != nullptr && SlotOf(guard)->queued == 0; }))
      << "the queued line follows the new one";
}

TEST_F(AiVoManagerTest, TenSpeakersEightWaitingLinesAndLinesWithoutASound) {
  // Ten speakers each with a line and one waiting: no slot can be taken.
  for (int i = 0; i < AiVoManager::kSlots; ++i) {
    EXPECT_EQ(Queue(&mSpeakers[i], "a"), 1) << i;
    // The second line keeps each slot in use beyond the first, so none can come free for the
    // eleventh speaker.
    EXPECT_EQ(Queue(&mSpeakers[i], "a"), 1) << i;
  }
  EXPECT_EQ(Play(&mSpeakers[10], "a"), 0) << "an eleventh speaker while ten talk";
  EXPECT_EQ(Queue(&mSpeakers[10], "a"), 0);

  // Speaker 0 already has one line waiting, so the loop starts at 1 and adds seven more to make
  // eight.
  for (int i = 1; i < AiVoManager::kQueueSize; ++i) EXPECT_EQ(Queue(&mSpeakers[0], "a"), 1);
  // The caller cannot tell from the result that the line was dropped; only the unchanged count
  // shows it.
  EXPECT_EQ(Queue(&mSpeakers[0], "a"), 1) << "a ninth waiting line is dropped, still 1";
  EXPECT_EQ(SlotOf(&mSpeakers[0])->queued, 8u);

  EXPECT_EQ(Play(&mSpeakers[1], "n"), 1) << "nothing to say is no failure for Play";
  // The lookup is asked before the running line is cut, so a line without a sound leaves the
  // speaker talking.
  EXPECT_NE(SlotOf(&mSpeakers[1])->emitter, nullptr) << "and the running line goes on";
  // The lookup does return a name here, but the name 'ignored' is refused.
  EXPECT_EQ(Queue(&mSpeakers[1], "i"), 0) << "'ignored'";
  // The helper passes a lookup each time, so this case calls the manager directly. A missing
  // lookup function is a failure, unlike a lookup that returns nil.
  EXPECT_EQ(AiVoManager::Play(&mSpeakers[1], nullptr, nullptr, Crc32("a").Value(), nullptr, false), 0)
      << "no lookup";
}

// World objects that talk: a container whose "vosound" components play
// their lines (the lookup a script global names) on their start messages.
constexpr char kSpeakerArchetypes[] = R"(<archetypes>
  <archetype name="crier">
    <component name="call" type="vosound">
      <crc32 name="startmessage" value="speak"/>
      <crc32 name="stopmessage" value="hush"/>
      <crc32 name="votag" value="b"/>
      <crc32 name="0x0FFC3B71" value="lookup"/>
      <bool name="positional" value="1"/>
    </component>
    <component name="other" type="vosound">
      <crc32 name="startmessage" value="shout"/>
      <crc32 name="votag" value="a"/>
      <crc32 name="0x0FFC3B71" value="lookup"/>
    </component>
  </archetype>
  <archetype name="mute">
    <component name="nolookup" type="vosound">
      <crc32 name="startmessage" value="speak"/>
      <crc32 name="votag" value="a"/>
      <crc32 name="0x0FFC3B71" value="nosuchfunction"/>
    </component>
  </archetype>
</archetypes>)";

// Adds the entity managers on top of the voice manager, so that lines are started by messages to
// world objects instead of by direct calls.
class VOSoundComponentTest : public AiVoManagerTest {
 protected:
  void SetUp() override {
    AiVoManagerTest::SetUp();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    // The length leaves out the string's closing zero. A result of 0 or less means that nothing
    // usable was parsed, and the tests could not make their objects.
    ASSERT_GT(ArchetypeMgr::ParseFile(kSpeakerArchetypes, static_cast<int>(sizeof kSpeakerArchetypes - 1), "archetyp.at"),
              0);
  }
  // The containers go before the voice manager, because an object that goes gives up its voice
  // slot and needs the manager for that.
  void TearDown() override {
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    AiVoManagerTest::TearDown();
  }
  // The matrix is the identity with the place in its fourth row. The caller has to release the
  // container.
  static ComponentContainer* Make(const char* archetype, V_t at) {
    Mtx_t m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return ComponentContainerMgr::CreateContainer(&m, Crc32(archetype).Value(), 1, 0, 0, nullptr);
  }
  // Either "vosound" component will do here, as both components of an object give the same
  // speaker.
  static const V_t* SpeakerOf(ComponentContainer* c) {
    return static_cast<VOSoundComponent*>(c->GetComponentByType(VOSoundComponent::kType))->Speaker();
  }
};

// The object speaks from where it stands, and its line follows it; a second
// component of the object speaks as the same speaker and cuts the first
// line; the stop message stops it; an object that goes takes its slot along.
TEST_F(VOSoundComponentTest, AnObjectSaysItsLineFromWhereItStands) {
  ComponentContainer* crier = Make("crier", {3, 0, 4});
  ASSERT_NE(crier, nullptr);
  const V_t* speaker = SpeakerOf(crier);
  crier->SendMsg(Crc32("speak").Value(), 0);
  ASSERT_NE(SlotOf(speaker), nullptr);
  ASSERT_TRUE(Until([&] { return AiVoManager::IsVoPlaying(speaker) == 1; }));
  EXPECT_EQ(sSubtitles, std::vector<std::string>{"+line_1"});
  // The "call" component is positional, so its emitter starts at the container's place.
  const Halvoran::Math::Vector3* heard = &SlotOf(speaker)->emitter->GetPosition();
  EXPECT_FLOAT_EQ(heard->x, 3.0f);
  EXPECT_FLOAT_EQ(heard->z, 4.0f);
  crier->SetWorldPosition({5, 0, 4});
  // Moving the object does not move the sound by itself; the manager's update carries the new
  // place over to the emitter.
  AiVoManager::Update(0.1f);
  EXPECT_FLOAT_EQ(SlotOf(speaker)->emitter->GetPosition().x, 5.0f) << "the line follows its speaker";

  crier->SendMsg(Crc32("shout").Value(), 0);
  int slots = 0;
  for (int i = 0; i < AiVoManager::kSlots; ++i) slots += AiVoManager::Slot(i)->speaker != nullptr ? 1 : 0;
  EXPECT_EQ(slots, 1) << "one speaker for the object";
  // The "other" component sets no "positional", so the cleared flag shows whose line now holds the
  // slot.
  EXPECT_FALSE(SlotOf(speaker)->positional) << "the second component's line cut the first";

  // "hush" is the stop message of "call", while the running line came from "other". It still
  // stops, because stopping goes by the speaker and not by the component that started the line.
  crier->SendMsg(Crc32("hush").Value(), 0);
  EXPECT_EQ(AiVoManager::IsVoPlaying(speaker), 0);
  crier->SendMsg(Crc32("speak").Value(), 0);
  ASSERT_NE(SlotOf(speaker), nullptr);
  // The object is released in mid-line and no update follows: the slot must be freed at once, or
  // the manager would keep the address of a position that is gone.
  crier->Release();
  EXPECT_EQ(SlotOf(speaker), nullptr) << "the slot went with the object";
}

TEST_F(VOSoundComponentTest, WithoutALookupFunctionNothingIsSaid) {
  ComponentContainer* mute = Make("mute", {0, 0, 0});
  ASSERT_NE(mute, nullptr);
  mute->SendMsg(Crc32("speak").Value(), 0);
  // The lookup names a global that the script does not define, so the start message takes no slot
  // at all.
  EXPECT_EQ(SlotOf(SpeakerOf(mute)), nullptr);
  mute->Release();
}

}  // namespace
