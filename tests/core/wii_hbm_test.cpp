// The Home Button Menu wrapper over a scripted menu library: its files, the
// opening on home (sound paused, rumble stopped, pointers on, the frame
// copied), the choices it reports to the run loop and the not-available icon.
#include "core/wii_hbm.h"

#include <gtest/gtest.h>

#include <string>

#include "core/snipsys_wii.h"
#include "host/input/pad.h"
#include "host/os.h"
#include "host/sc.h"
#include "tests/core/hbm_fake.h"

namespace {

class HomeMenu : public testing::Test {
 protected:
  // Boots the controllers with the recording and creates the wrapper with its
  // library (no files on the disc), enabled and ready.
  void Boot(const std::string& recording) {
    host::SetManualClock(true);
    ASSERT_TRUE(host::Pad_UseRecordedText(recording.c_str(), "test"));
    System_Init(1, 1, 0, nullptr, 1, 1);
    fake = &FakeMenu::Install();
    HBMmgr::Create();
    mgr = HBMmgr::mpMgr;
    ASSERT_NE(mgr, nullptr);
    HBMmgr::WiiHomeMenuInit(0);
    HBMmgr::SetHomeMenuReady(1, 0x891A9B12);
    HBMmgr::SetHomeMenuEnable(1);
  }
  void TearDown() override {
    HBMmgr::Destroy();
    host::SetManualClock(false);
  }
  // One frame of the run loop while the menu may run.
  int Frame(double seconds = 1.0 / 60) {
    host::AdvanceManualClock(seconds);
    System_UpdatePad(static_cast<float>(seconds));
    return HBMmgr::WiiHomeMenuUpdate();
  }

  FakeMenu* fake = nullptr;
  HBMmgr* mgr = nullptr;
};

TEST(HomeMenuFiles, LayoutFollowsTheConsoleLanguage) {
  struct Case {
    int language;
    const char* file;
    int region;
  };
  const Case cases[] = {
      {0, "global/hbm/homeBtn.arc", 0},     {1, "global/hbm/homeBtn_ENG.arc", 1}, {2, "global/hbm/homeBtn_GER.arc", 2},
      {3, "global/hbm/homeBtn_FRA.arc", 3}, {4, "global/hbm/homeBtn_SPA.arc", 4}, {5, "global/hbm/homeBtn_ITA.arc", 5},
      {6, "global/hbm/homeBtn_NED.arc", 6}, {7, "global/hbm/homeBtn_ENG.arc", 1}, {200, "global/hbm/homeBtn_ENG.arc", 1},
  };
  for (const Case& c : cases) {
    int region = c.language;
    EXPECT_STREQ(HBM_LayoutFile(&region), c.file);
    EXPECT_EQ(region, c.region) << c.language;
  }
}

TEST_F(HomeMenu, WithoutItsFilesTheLibraryIsCreatedAtOnceInTheConsoleLanguage) {
  host::SetConsoleLanguage(SC_LANG_GERMAN);
  Boot("");
  host::SetConsoleLanguage(-1);
  EXPECT_EQ(mgr->created, 1);
  EXPECT_EQ(fake->creates, 1);
  EXPECT_EQ(mgr->expectedCount, 0);
  EXPECT_EQ(mgr->dataInfo.region, SC_LANG_GERMAN);
  EXPECT_EQ(mgr->dataInfo.messageFlag, 0);
  EXPECT_NE(mgr->dataInfo.mem, nullptr);
  EXPECT_EQ(mgr->dataInfo.memSize, HBM_WORK_MEMORY);
  EXPECT_EQ(mgr->dataInfo.frameDelta, 1.0f);

  // Asked again, the menu keeps the library and work memory it has.
  void* const mem = mgr->dataInfo.mem;
  HBMmgr::WiiHomeMenuInit(0);
  EXPECT_EQ(fake->creates, 1);
  EXPECT_EQ(mgr->dataInfo.mem, mem);
}

TEST_F(HomeMenu, TheLastOfItsFilesCreatesTheLibrary) {
  host::SetManualClock(true);
  fake = &FakeMenu::Install();
  HBMmgr::Create();
  mgr = HBMmgr::mpMgr;
  mgr->expectedCount = HBM_FILES;  // as WiiHomeMenuInit leaves it with every file on the disc
  char files[HBM_FILES][4];
  for (int context = 1; context <= HBM_FILES; ++context) {
    EXPECT_EQ(mgr->created, 0);
    HBMmgr::HBMLoadFileCB(nullptr, files[context - 1], 100 + context, reinterpret_cast<void*>(context));
  }
  EXPECT_EQ(mgr->created, 1);
  EXPECT_EQ(fake->creates, 1);
  EXPECT_EQ(mgr->dataInfo.layoutBuf, files[0]);
  EXPECT_EQ(mgr->soundArchive, files[1]);
  EXPECT_EQ(mgr->dataInfo.spkSeBuf, files[2]);
  EXPECT_EQ(mgr->dataInfo.configBuf, files[3]);
  EXPECT_EQ(mgr->iconTexture, files[4]);
  EXPECT_EQ(mgr->dataInfo.configBufSize, 105u);  // the icon's size, as the library expects it
  EXPECT_EQ(mgr->dataInfo.msgBuf, files[5]);
  HBMmgr::HBMLoadFileCB(nullptr, files[0], 1, reinterpret_cast<void*>(9));  // an unknown context
  EXPECT_EQ(fake->creates, 1);
}

TEST_F(HomeMenu, HomeOpensTheMenuOverTheFrozenFrameAndBackGoesOnWithTheGame) {
  Boot("-\nhome\n- *10\n");
  Input_Rumble(Sys_Inputs, 5.0f, 1.0f);
  EXPECT_EQ(Frame(), 0);
  ASSERT_TRUE(host::Pad_IsMotorOn(0));
  EXPECT_EQ(mgr->open, 0);

  EXPECT_EQ(Frame(), 0);  // home
  EXPECT_EQ(mgr->open, 1);
  EXPECT_EQ(HBMmgr::IsHomeMenuStart(), 1);
  EXPECT_EQ(fake->frameCopies, 1);
  EXPECT_EQ(fake->pauses, 1);
  EXPECT_EQ(fake->creates, 2);  // recreated on opening
  EXPECT_EQ(fake->inits, 1);
  EXPECT_EQ(fake->soundsCreated, 1);
  EXPECT_FALSE(host::Pad_IsMotorOn(0));
  EXPECT_EQ(Sys_Inputs->rumbleTime, 0.0f);
  for (int chan = 0; chan < 4; ++chan) EXPECT_TRUE(host::Pad_IsDpdEnabled(chan));
  // The library sees the system pad's samples on entry 0; no second remote is there.
  ASSERT_NE(fake->lastControllers, nullptr);
  EXPECT_EQ(fake->lastControllers[0].kpad, Wii_ControllerStatus[0]);
  EXPECT_EQ(fake->lastControllers[1].kpad, nullptr);

  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(fake->draws, 2);
  EXPECT_EQ(fake->framesBehind, 2);
  fake->calcResult = 0;
  fake->choice = 0;
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(mgr->open, 0);
  EXPECT_EQ(fake->resumes, 1);
  EXPECT_EQ(fake->stops, 0);
  EXPECT_EQ(fake->graphicsResets, 1);
  EXPECT_EQ(fake->soundsDeleted, 1);
  EXPECT_EQ(mgr->soundBuffer, nullptr);
  for (int chan = 0; chan < 4; ++chan) EXPECT_FALSE(host::Pad_IsDpdEnabled(chan));
}

TEST_F(HomeMenu, TheInterfaceCursorKeepsItsPointerSensor) {
  Boot("home\n- *3\n");
  fake->cursorPads = 1;  // pad 0 shows the interface's cursor
  KPADDisableDPD(0);
  Frame();
  EXPECT_FALSE(host::Pad_IsDpdEnabled(0));
  EXPECT_TRUE(host::Pad_IsDpdEnabled(1));
}

TEST_F(HomeMenu, EachChoiceReportsItsExit) {
  struct Case {
    int choice;
    int result;
    int stops;
  };
  for (const Case& c : {Case{HBM_SELECT_SYSTEM_MENU, 2, 1}, Case{HBM_SELECT_RESET, 1, 1}, Case{0, 0, 0},
                        Case{7, 0, 0}}) {
    SCOPED_TRACE(c.choice);
    Boot("home\n- *3\n");
    Frame();
    ASSERT_EQ(mgr->open, 1);
    fake->calcResult = 0;
    fake->choice = c.choice;
    EXPECT_EQ(Frame(), c.result);
    EXPECT_EQ(mgr->open, 0);
    EXPECT_EQ(fake->resumes, 1);  // sounds resume in every case...
    EXPECT_EQ(fake->stops, c.stops);  // ...and stop when the game is left
    HBMmgr::Destroy();
  }
}

TEST_F(HomeMenu, WhileDisabledHomeShowsTheNotAvailableIconOnce) {
  Boot("home\n- *5\nhome\n-\n");
  HBMmgr::SetHomeMenuEnable(0);
  fake->iconLoad = 0;
  Frame();
  EXPECT_EQ(mgr->banActive, 1);
  EXPECT_EQ(mgr->open, 0);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(mgr->banStep, 0);  // waits for the interface's icon
  fake->iconLoad = 1;
  HBMmgr::SetHomeMenuEnable(1);  // enabled meanwhile: the press that comes now is ignored
  Frame(0.0);                    // home again
  EXPECT_EQ(mgr->banStep, 1);
  EXPECT_EQ(mgr->open, 0);

  struct Step {
    double seconds;
    int step;
    f32 alpha;
  };
  const Step steps[] = {
      {0.125, 1, 0.5f}, {0.125, 2, 1.0f},  // fades in over 250 ms
      {0.5, 2, 1.0f},   {0.5, 3, 1.0f},    // stays a second
      {0.1, 3, 0.6f},   {0.15, 3, 0.0f},   // fades out over 250 ms
  };
  for (const Step& s : steps) {
    Frame(s.seconds);
    EXPECT_EQ(mgr->banStep, s.step) << s.seconds;
    EXPECT_NEAR(fake->iconAlpha, s.alpha, 0.01f) << s.seconds;
  }
  EXPECT_EQ(mgr->banActive, 0);
  EXPECT_EQ(fake->iconFrees, 1);
  EXPECT_EQ(fake->frameCopies, 0);  // never opened
}

// An icon that cannot load (no file of the disc holds it), or that is not in
// by the time the whole sequence would have shown it, ends the sequence
// without a picture: the next home is heard, and opens the menu once the
// game allows it.
TEST_F(HomeMenu, AnIconThatDoesNotLoadEndsTheSequenceAndTheNextHomeOpensTheMenu) {
  const struct {
    const char* what;
    int iconLoad;
    int framesWaiting;  // frames after the press the sequence surely still waits at step 0
  } cases[] = {
      {"cannot load", -1, 0},
      {"still loading", 0, 88},  // about 1.5 s, the sequence's own length, at 60 frames a second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Boot("home\n- *100\nhome\n- *10\n");
    HBMmgr::SetHomeMenuEnable(0);
    fake->iconLoad = c.iconLoad;
    Frame();  // home, refused
    EXPECT_EQ(mgr->refusedCount, 1);
    for (int i = 0; i < c.framesWaiting; ++i) {
      Frame();
      ASSERT_EQ(mgr->banActive, 1) << "frame " << i;
      ASSERT_EQ(mgr->banStep, 0);
    }
    for (int i = 0; i < 4 && mgr->banActive != 0; ++i) Frame();
    EXPECT_EQ(mgr->banActive, 0);
    EXPECT_EQ(fake->iconFrees, 1);
    EXPECT_EQ(fake->iconAlpha, 0.0f);
    HBMmgr::SetHomeMenuEnable(1);
    for (int i = 0; i < 110 && mgr->open == 0; ++i) Frame();
    EXPECT_EQ(mgr->open, 1) << "the next home opens the menu";
    EXPECT_EQ(mgr->openCount, 1);
    EXPECT_EQ(mgr->refusedCount, 1);
    HBMmgr::Destroy();
  }
}

}  // namespace
