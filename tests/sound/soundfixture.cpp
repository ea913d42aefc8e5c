#include "tests/sound/soundfixture.h"

#include <chrono>
#include <thread>

#include "core/descmgr.h"
#include "host/audio/audiofaults.h"
#include "host/audio/audiooutput.h"
#include "sound/sounddesc.h"
#include "sound/soundoptions.h"
#include "tools/discwriter/eventprojectwriter.h"

using namespace Halvoran::Sound;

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
</sounds>
</descriptors>
)";

void SoundTest::SetUp() {
  DiscFixture::SetUp();
  host::audio::SetOutput(host::audio::Output::Manual);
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

void SoundTest::WriteDisc() {
  using discwriter::EncodeSound;
  using discwriter::MakeTone;
  using discwriter::SoundEncoding;
  constexpr int kRate = 22050;
  discwriter::EventProjectDef project;
  project.bank.push_back({EncodeSound(MakeTone(220, 1.0f, kRate, 2), 2, kRate, SoundEncoding::Vorbis), "hum"});
  project.bank.push_back({EncodeSound(MakeTone(440, 0.5f, kRate, 1), 1, kRate, SoundEncoding::Wav16), "bang"});
  project.bank.push_back({EncodeSound(MakeTone(330, 0.5f, kRate, 1), 1, kRate, SoundEncoding::Wav16), "line"});
  discwriter::EventDef hum{"hum", {{0, 1.0f}}};
  hum.loop = true;
  discwriter::EventDef bang{"bang", {{1, 1.0f}}};
  bang.is3D = true;
  bang.minDistance = 2.0f;
  bang.maxDistance = 20.0f;
  discwriter::EventDef chord{"chord", {{1, 0.5f}, {2, 0.5f}}};
  discwriter::EventDef line{"line", {{2, 1.0f}}};
  project.groups = {{"ambience", {hum}}, {"effects", {bang, chord, line}}};
  Write("sound/sfx.fev", discwriter::WriteEventProject(project));
  Write("sound.ddf", std::string(kSoundDescriptors));
}

void SoundTest::LoadDescriptors(const std::string& text) {
  ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "sound.ddf"), 1);
}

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
  Mgr()->Update(dt);
}

void SoundTest::RecordDiscError(int status, void*) { sCallbackStatuses.push_back(status); }
