// Scripts and the sound layer: the "soundmgr" table and the emitter objects
// of class "soundemitter", as Talmyr code calls them.
#include <gtest/gtest.h>

#include "host/audio/audiooutput.h"
#include "script/talmyrobject.h"
#include "sound/soundbank.h"
#include "sound/soundemitter.h"
#include "sound/soundgroup.h"
#include "tests/sound/soundfixture.h"

namespace {

using namespace Halvoran;
using namespace Halvoran::Sound;

class SoundScripts : public SoundScriptTest {
 protected:
  void SetUp() override {
    SoundScriptTest::SetUp();
    StartFullGame();
  }
  static std::string LastError() { return VM::GetLastError(); }
  static int Emitters() { return Mgr()->GetNumEmitters(); }
};

// Through the null device, at real-time pace, as the game plays them.
class NullDeviceScripts : public SoundScripts {
 protected:
  void SetUp() override {
    SoundScriptTest::SetUp();
    // The manager starts on it when the test has a process of its own (as
    // under ctest); else it keeps the output it started on.
    host::audio::SetOutput(host::audio::Output::Null);
    StartFullGame();
  }
};

TEST_F(NullDeviceScripts, ScriptsPlayAndStopSoundsAndEmitters) {
  ASSERT_TRUE(Load(
      "function start()\n"
      "  soundmgr:playanddie('step')\n"
      "  soundmgr:playanddie('bell', 1, 2, 3)\n"
      "  soundmgr:playanddie('bell', {x = 1, y = 2, z = 3})\n"
      "  drone = soundmgr:createemitter('drone')\n"
      "  drone:play()\n"
      "  soundlog(\"playing\", drone:isplaying())\n"
      "end\n"
      "function check() soundlog(\"playing\", drone:isplaying()) end\n"
      "function halt() drone:stop() soundlog(\"stopped\", drone:isplaying()) drone:release() end\n"
      "function again() drone:play() end\n"
      "function stopall() soundmgr:stop() end\n"));
  Run("start");
  EXPECT_EQ(Emitters(), 4);
  // The fire-and-forget sounds go once played; the emitter loops on.
  EXPECT_TRUE(FramesUntil([] { return Emitters() == 1; }, 20));
  Run("check");
  Run("halt");
  EXPECT_EQ(Log(), (std::vector<std::string>{"playing true", "playing true", "stopped false"}));
  EXPECT_EQ(Emitters(), 0);
  // The released emitter's table names no object any more (and, with the
  // last emitter gone, its class has gone too): a script error, nothing plays.
  const int errors = VM::GetErrorCount();
  Run("again");
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_EQ(Emitters(), 0);
  // stop() stops everything at once.
  Run("start");
  Run("stopall");
  EXPECT_EQ(Emitters(), 0);
}

TEST_F(SoundScripts, ArgumentsOfTheTableAreCheckedBeforeAnythingPlays) {
  ASSERT_TRUE(Load(
      "function call(what)\n"
      "  if what == 1 then return soundmgr:createemitter('drone', 1, 2) end\n"
      "  if what == 2 then return soundmgr:createemitter('nosuch') end\n"
      "  if what == 3 then soundmgr:playanddie(5) end\n"
      "  if what == 4 then soundmgr:playanddie('step', 1, 2) end\n"
      "  if what == 5 then soundmgr:playanddie('step', 1, 'y', 3) end\n"
      "  if what == 6 then soundmgr:playanddie('step', 7) end\n"
      "  if what == 7 then soundmgr:enableducking(1) end\n"
      "  if what == 8 then soundmgr:playonremote('step', 'two') end\n"
      "  if what == 9 then soundmgr:handleeventgroup('cutscene', true, 5) end\n"
      "  if what == 10 then soundmgr:stop(1) end\n"
      "end\n"));
  struct Case {
    int what;
    const char* error;
  };
  const Case cases[] = {
      {1, "createemitter() : invalid number of parameters"},
      {2, "createemiiter() - failed"},
      {3, "soundmgr:play() : param 1 (name) must be a crc"},
      {4, "soundmgr:play() : no overloaded function takes 3 parameters"},
      {5, "soundmgr:play() : param 3 (ypos) must be a Number"},
      {6, "soundmgr:play() : param 2 must be a position"},
      {7, "DEnableDucking() : bool expected"},
      {8, "soundmgr:playonremote() : param 2 (channel) must be a number"},
      {9, "handleeventgroup() : param 3 (callback) must be a function"},
      {10, "soundmgr:stop() : currently only supports StopAll()"},
  };
  SoundEmitter* drone = Mgr()->CreateEmitter(Crc32("drone"), nullptr, nullptr, 0);
  drone->Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VM::VarType result = Run("call", {Number(static_cast<float>(c.what))});
    EXPECT_EQ(LastError(), c.error);
    EXPECT_EQ(result.type, VM::TYPE_NIL);
    EXPECT_EQ(Emitters(), 1) << "nothing made or played, nothing stopped";
  }
  EXPECT_EQ(Mgr()->IsAllSwpBankLoaded(), 1);
  EXPECT_EQ(drone->IsPlaying(), 1);
}

TEST_F(SoundScripts, PlayOnRemoteTruncatesItsChannelAndDuckingSwitches) {
  ASSERT_TRUE(Load(
      "function remote() soundmgr:playonremote('step', 2.9) end\n"
      "function duck(on) soundmgr:enableducking(on) end\n"));
  Run("remote");
  EXPECT_EQ(host::audio::GetRemoteSpeaker(2).channels, 1);
  Run("duck", {Bool(false)});
  Mgr()->Play(Crc32("line"));  // a dialogue line would duck music and effects
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Mgr()->GetGroupByName(Crc32("music"))->GetDuckLevel(), 1.0f);
  Run("duck", {Bool(true)});
  Frame();
  EXPECT_LT(Mgr()->GetGroupByName(Crc32("music"))->GetDuckLevel(), 1.0f);
}

TEST_F(SoundScripts, SwapGroupLoadedWithoutACallbackCallsNothing) {
  ASSERT_TRUE(Load(
      "function loaded() soundlog(\"loaded\") end\n"
      "function quiet() return soundmgr:handleeventgroup('cutscene', true) end\n"
      "function loud() return soundmgr:handleeventgroup('cutscene', true, loaded) end\n"
      "function free() return soundmgr:handleeventgroup(0, false) end\n"));
  EXPECT_EQ(Run("quiet").type, VM::TYPE_NIL);
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsAllSwpBankLoaded() == 1; }, 5));
  EXPECT_TRUE(Log().empty());
  Run("free");
  Run("loud");
  ASSERT_TRUE(FramesUntil([] { return !Log().empty(); }, 5));
  EXPECT_EQ(Log(), std::vector<std::string>{"loaded"});
}

// The class table goes with the last emitter and is built again for the
// next; a released emitter's table finds no object.
TEST_F(SoundScripts, EmitterClassTableLivesWhileEmittersDo) {
  ASSERT_TRUE(Load(
      "function make() first = soundmgr:createemitter('step', 1, 2, 3) second = soundmgr:createemitter('step') end\n"
      "function dropfirst() first:release() first:play() end\n"
      "function dropsecond() second:release() end\n"));
  Run("make");
  auto* emitter =
      static_cast<SoundEmitter*>(TalmyrObject::GetThis(VM::GetVar(Crc32("first").Value()), SoundEmitter::kTalmyrTypeId));
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->GetPosition().z, 3.0f);
  Run("dropfirst");
  EXPECT_EQ(LastError(), "*** SoundEmitter::DPlay - Error, could not find Talmyr Object ***\n");
  EXPECT_EQ(Emitters(), 1);
  EXPECT_NE(SoundEmitter_pClassTable, nullptr);
  Run("dropsecond");
  EXPECT_EQ(SoundEmitter_pClassTable, nullptr);
  Run("make");
  EXPECT_NE(SoundEmitter_pClassTable, nullptr);
  EXPECT_EQ(Emitters(), 2);
}

}  // namespace
