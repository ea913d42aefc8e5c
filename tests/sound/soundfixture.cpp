/*
 * Builds a small disc, starts the sound manager on it and steps it frame by frame for the tests.
 * SetUp selects the manual output and makes the descriptor manager; StartGame or StartFullGame
 * then writes the files, mounts them, reads the descriptors and calls Init, in that order. The
 * sound manager is a singleton that outlives a test, so TearDown only flushes it, and UseOutput
 * ends it when the output has to change. The script fixture adds the script machine and passes
 * arguments and results through the machine's stack.
 */
#include "tests/sound/soundfixture.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/descmgr.h"
#include "core/singleton.h"
#include "host/audio/audiofaults.h"
#include "host/audio/audiooutput.h"
#include "sound/sounddesc.h"
#include "sound/soundoptions.h"
#include "script/dscriptmgr.h"
#include "sound/musicmgr.h"
#include "tools/discwriter/eventprojectwriter.h"
#include "tools/discwriter/soundsynth.h"

using namespace Halvoran::Sound;

// Static because the callback is a plain function with no fixture object; SetUp clears it so that
// one test's calls don't show in the next.
std::vector<int> SoundTest::sCallbackStatuses;

const char* const kSoundDescriptors = R"(<descriptors>
<soundsettings name="soundsettings">
  <banks soundbankmem="1000000"/>
  <group name="sfx" category="effects"/>
  <group name="sfxui" category="interface"/>
  <group name="music" category="music"/>
  <group name="dialog" category="speech"/>
  <ducker source="dialog" dest="music | sfx" factor="0.5" attack="0.2" release="1.0"/>
</soundsettings>
<sfxeventgroups name="sfxeventgroups">
  <sfxeventgroup name="ambience" index="0" static="true"/>
  <sfxeventgroup name="effects" index="1" static="true"/>
  <sfxeventgroup name="cutscene" index="2"/>
</sfxeventgroups>
<sfxbanks name="banks">
  <sfxbank name="sfx" folder_wii="sound" file="sfx" alwaysloaded="yes"/>
</sfxbanks>
<sounds name="sounds">
  <group name="music"/>
  <sound name="hum" id="0" bank="sfx" isloop="true"/>
  <group name="sfx"/>
  <sound name="bang" id="1" bank="sfx" falloffstart="2" falloffend="20"/>
  <sound name="chord" id="2" bank="sfx"/>
  <group name="dialog"/>
  <sound name="line" id="3" bank="sfx" subtitle="line_1"/>
  <group name="sfxui"/>
  <sound name="click" id="2" bank="sfx"/>
  <group name="sfx"/>
  <sound name="boom" id="4" bank="sfx"/>
</sounds>
</descriptors>
)";

// For the bank fx an id is the sound's place in the list WriteMoreDisc passes to WriteSampleBank;
// id -1 marks a sound with a file of its own.
const char* const kMoreDescriptors = R"(<descriptors>
<sfxbanks name="morebanks">
  <sfxbank name="fx" folder_wii="sound" file="fx" alwaysloaded="yes"/>
</sfxbanks>
<sounds name="more">
  <group name="sfx"/>
  <sound name="step" id="0" bank="fx"/>
  <sound name="bell" id="1" bank="fx" falloffstart="2" falloffend="30"/>
  <sound name="drone" id="2" bank="fx" isloop="true"/>
  <sound name="nofile" id="-1" file="music/none"/>
  <group name="music"/>
  <sound name="theme" id="-1" file="music/theme"/>
  <sound name="sting" id="-1" file="music/sting"/>
  <sound name="calm" id="-1" file="music/calm"/>
  <group name="dialog"/>
  <sound name="hello" id="0" bank="voice" subtitle="hello"/>
</sounds>
</descriptors>
)";

void SoundTest::SetUp() {
  DiscFixture::SetUp();
  // An ASSERT that fails inside UseOutput returns only from there; this wrapper makes SetUp stop
  // too.
  ASSERT_NO_FATAL_FAILURE(UseOutput(host::audio::Output::Manual));
  DescMgr::Create(DescMgr::kGameHeapSize);
  ASSERT_TRUE(SoundDesc_Register());
  sCallbackStatuses.clear();
}

void SoundTest::TearDown() {
  // The manager lives until the program ends; what a test loaded goes now.
  if (SoundMgr* mgr = SoundMgr::GetIfCreated()) mgr->Flush();
  DescMgr::Destroy();
  SoundOptions_Reset();
  host::audio::ClearFaults();
  DiscFixture::TearDown();
}

// A running manager stays on the output it started with, so a change means ending it. After a test
// on the null device, the next SetUp asks for Manual, finds another output active and calls
// EndManager; the next Mgr() makes the manager anew.
void SoundTest::UseOutput(host::audio::Output output) {
  host::audio::SetOutput(output);
  if (SoundMgr::GetIfCreated() == nullptr || host::audio::ActiveOutput() == output) return;
  EndManager();
}

void SoundTest::EndManager() {
  if (SoundMgr::GetIfCreated() == nullptr) return;
  // Of the singletons of these tests the manager goes first at exit: the exit
  // handler ends it.
  namespace L = Halvoran::Private::SingletonLongevity;
  ASSERT_GT(L::g_trackerArray.count, 0u);
  // The last entry of the tracker array is the one that goes first at exit, and its longevity
  // value tells whether it is the manager's.
  ASSERT_EQ(L::g_trackerArray.items[L::g_trackerArray.count - 1]->Longevity(), SoundMgr::kLongevity);
  L::AtExitFn();
  ASSERT_EQ(SoundMgr::GetIfCreated(), nullptr);
}

void SoundTest::WriteDisc() {
  using discwriter::EncodeSound;
  using discwriter::MakeTone;
  using discwriter::SoundEncoding;
  constexpr int kRate = 22050;
  discwriter::EventProjectDef project;
  project.bank.push_back({EncodeSound(MakeTone(220, 1.0f, kRate, 2), 2, kRate, SoundEncoding::Vorbis), "hum"});
  project.bank.push_back({EncodeSound(MakeTone(440, mBangSeconds, kRate, 1), 1, kRate, SoundEncoding::Wav16), "bang"});
  project.bank.push_back({EncodeSound(MakeTone(330, 0.5f, kRate, 1), 1, kRate, SoundEncoding::Wav16), "line"});
  discwriter::EventDef hum{"hum", {{0, 1.0f}}};
  hum.loop = true;
  discwriter::EventDef bang{"bang", {{1, 1.0f}}};
  bang.is3D = true;
  bang.minDistance = 2.0f;
  bang.maxDistance = 20.0f;
  // Uses the samples of bang and line together, so a test that raises mBangSeconds lengthens part
  // of chord as well.
  discwriter::EventDef chord{"chord", {{1, 0.5f}, {2, 0.5f}}};
  discwriter::EventDef line{"line", {{2, 1.0f}}};
  project.bank.push_back({EncodeSound(discwriter::MakeNoise(0.3f, kRate, 1), 1, kRate, SoundEncoding::Wav16), "boom"});
  discwriter::EventDef boom{"boom", {{3, 1.0f}}};
  project.groups = {{"ambience", {hum}}, {"effects", {bang, chord, line}}, {"cutscene", {boom}}};
  Write("sound/sfx.fev", discwriter::WriteEventProject(project));
  Write("sound.ddf", std::string(kSoundDescriptors));
}

void SoundTest::WriteMoreDisc() {
  using discwriter::EncodeSound;
  using discwriter::SoundEncoding;
  constexpr int kRate = 22050;
  auto wav = [](const std::vector<float>& samples) { return EncodeSound(samples, 1, kRate, SoundEncoding::Wav16); };
  auto ogg = [](const std::vector<float>& samples) { return EncodeSound(samples, 1, kRate, SoundEncoding::Vorbis); };
  discwriter::BankSound bell{wav(discwriter::MakeTone(880, 0.3f, kRate, 1)), "bell"};
  bell.is3D = true;
  discwriter::BankSound drone{wav(discwriter::MakeNoise(0.5f, kRate, 1, 0.2f, 7)), "drone"};
  drone.loop = true;
  Write("sound/fx.wii", discwriter::WriteSampleBank({{wav(discwriter::MakeNoise(0.2f, kRate, 1)), "step"}, bell, drone}));
  // Plain samples: longer than what a stream reads ahead, so that it starves
  // when the disc goes.
  Write("music/theme.wii", wav(discwriter::MakeTune(discwriter::SampleTune(), 600, kRate, 1)));
  // Four beats, 1 + 1 + 2, at 480 a minute last 0.5 s.
  Write("music/sting.wii", ogg(discwriter::MakeTune({{659.25f, 1}, {783.99f, 1}, {1046.5f, 2}}, 480, kRate, 1)));
  Write("music/calm.wii", ogg(discwriter::MakeTone(196, 0.6f, kRate, 1, 0.3f)));
  // Both language banks hold their one sound at index 0, so the id in the hello row fits either,
  // though the names inside the banks differ.
  Write("m01/vo/vo_eng.wii", discwriter::WriteSampleBank({{ogg(discwriter::MakeTone(300, 0.3f, kRate, 1)), "hello"}}));
  Write("m01/vo/vo_ger.wii", discwriter::WriteSampleBank({{ogg(discwriter::MakeTone(350, 0.3f, kRate, 1)), "hallo"}}));
}

void SoundTest::StartFullGame() {
  WriteDisc();
  WriteMoreDisc();
  Mount();
  LoadDescriptors(kSoundDescriptors);
  LoadDescriptors(kMoreDescriptors);
  ASSERT_NE(Mgr()->GetEventSystem(), nullptr);
  Mgr()->Init();
  // The sample bank is in once a frame has seen it open.
  Frame();
}

void SoundTest::LoadDescriptors(const std::string& text) {
  ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "sound.ddf"), 1);
}

// Runs no frame after Init, unlike StartFullGame, so the first update is left to the test.
void SoundTest::StartGame() {
  WriteDisc();
  Mount();
  LoadDescriptors(kSoundDescriptors);
  ASSERT_NE(Mgr()->GetEventSystem(), nullptr);
  Mgr()->Init();
}

void SoundTest::Frame(float dt) {
  if (host::audio::ActiveOutput() == host::audio::Output::Manual) {
    // The layer's thread finishes what it can do first: frames are then the
    // same on every run.
    host::audio::WaitForIdle();
    host::audio::RenderFrames(static_cast<u32>(dt * static_cast<float>(host::audio::MixRate())), nullptr);
  } else {
    // The null device keeps real time.
    std::this_thread::sleep_for(std::chrono::duration<float>(dt));
  }
  // Then what the game's frame runs after the sound manager.
  Mgr()->Update(dt);
  MusicMgr::Update(dt);
  if (DScriptMgr::IsCreated()) {
    VM::CollectGarbage();
    DScriptMgr::Update(dt);
  }
}

void SoundTest::RecordDiscError(int status, void*) { sCallbackStatuses.push_back(status); }

namespace {

std::vector<std::string> sScriptLog;

std::string ValueText(const VM::VarType& v) {
  char text[32];
  switch (v.type) {
    case VM::TYPE_NIL:
      return "nil";
    case VM::TYPE_BOOLEAN:
      return v.value != 0 ? "true" : "false";
    case VM::TYPE_NUMBER:
      // %g drops trailing zeros, so 3.0 logs as 3 and 0.5 as 0.5, and its text fits in 32
      // characters.
      std::snprintf(text, sizeof text, "%g", static_cast<double>(v.GetNumber()));
      return text;
    case VM::TYPE_STRING:
      return VM::GetString(&v);
    default:
      return VM::TypeName(v.type);
  }
}

// Each call adds one line, an empty one when there are no arguments. For example soundlog(1.5,
// true, nil) logs 1.5 true nil.
void DSoundLog(int nArgs, int) {
  std::string line;
  for (int i = 0; i < nArgs; ++i) {
    if (i > 0) line += ' ';
    line += ValueText(*VM::Arg(nArgs, i));
  }
  sScriptLog.push_back(line);
}

}  // namespace

void SoundScriptTest::SetUp() {
  SoundTest::SetUp();
  // The machine has to exist before the tables of the two managers are published into it.
  DScriptMgr::Create();
  ASSERT_TRUE(DScriptMgr::IsCreated());
  DScriptMgr::AddFunction("soundlog", -1, DSoundLog, nullptr);
  sScriptLog.clear();
  // A manager made now publishes its table itself; one made by an earlier
  // test, before this machine, is asked to.
  if (SoundMgr* mgr = SoundMgr::GetIfCreated()) mgr->InitTalmyrClass();
  MusicMgr::Create();
  MusicMgr::RegisterTalmyrInterface();
}

void SoundScriptTest::TearDown() {
  // SoundTest::TearDown flushes too, but only after the script machine is gone; this flush comes
  // while the machine and the tables are still there.
  if (SoundMgr* mgr = SoundMgr::GetIfCreated()) mgr->Flush();
  SoundMgr::DestroyTalmyrClass();
  MusicMgr::DestroyTalmyrClass();
  DScriptMgr::Destroy();
  SoundTest::TearDown();
}

bool SoundScriptTest::Load(const std::string& source) {
  return DScriptMgr::LoadScript(source.data(), static_cast<int>(source.size()), "soundtest.ds") == 1;
}

// Arguments go into stack slots 0 upwards and the result into slot 40, so at most 40 arguments
// fit. The result slot is set to nil first: a function that returns nothing could otherwise seem
// to return an earlier call's value.
VM::VarType SoundScriptTest::Run(const char* name, std::initializer_list<VM::VarType> args) {
  int i = 0;
  for (const VM::VarType& a : args) VM::maFullStack[i++] = a;
  VM::maFullStack[kResult] = VM::VarType{};
  DScriptMgr::Call(Halvoran::Crc32(name).Value(), i, kResult);
  return VM::maFullStack[kResult];
}

// Slot 0 holds the table itself and the arguments start at slot 1: two arguments fill slots 0 to 2
// and the count passed is 3. A method that isn't found fails the test and gives nil without a
// call.
VM::VarType SoundScriptTest::Method(u32 globalId, const char* name, const std::vector<VM::VarType>& args) {
  VM::VMObject* self = VM::GetTable(VM::GetVar(globalId));
  const VM::VarType* fn = self != nullptr ? VM::GetTableVar(self, Halvoran::Crc32(name).Value()) : nullptr;
  EXPECT_NE(fn, nullptr) << name;
  if (fn == nullptr) return VM::VarType{};
  VM::SetTable(&VM::maFullStack[0], self);
  for (size_t i = 0; i < args.size(); ++i) VM::maFullStack[1 + i] = args[i];
  VM::maFullStack[kResult] = VM::VarType{};
  DScriptMgr::Call(VM::GetFunction(fn), static_cast<int>(args.size()) + 1, kResult);
  return VM::maFullStack[kResult];
}

std::vector<std::string>& SoundScriptTest::Log() { return sScriptLog; }

VM::VarType SoundScriptTest::Name(const char* name) {
  VM::VarType v;
  VM::SetUserdata(&v, Halvoran::Crc32(name).Value());
  return v;
}

VM::VarType SoundScriptTest::Number(float f) {
  VM::VarType v;
  VM::SetNumber(&v, f);
  return v;
}

VM::VarType SoundScriptTest::Bool(bool b) {
  VM::VarType v;
  VM::SetBool(&v, b ? 1 : 0);
  return v;
}
