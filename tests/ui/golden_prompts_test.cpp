// Pictures of the players' interaction prompts on the overlay, drawn headless:
// one player's prompts as a column of panels with white text, the last one
// lowest; two players' as lines of text in each player's colour. The display
// fades in while the player manager says a prompt is there and out after.
#include <sstream>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/stringmgr.h"
#include "host/gx/gxenum.h"
#include "player/player.h"
#include "player/playermgr.h"
#include "render/core/vtxheap.h"
#include "render/rendermgr.h"
#include "tests/core/nameid.h"
#include "tests/render/fontfixture.h"
#include "tests/render/goldenfixture.h"
#include "tests/stream/stream_test_disc.h"
#include "tests/ui/overlayfixture.h"
#include "tools/discwriter/stringwriter.h"
#include "tools/discwriter/texromwriter.h"
#include "ui/gltextmgr.h"
#include "ui/playerinteracttext.h"

namespace {

using testnames::Id;

class GoldenPromptsTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    mVertices = _Mem_AllocAlign(65536, ALIGN_32);
    VtxHeap_Init(mVertices, 65536);
    DScriptMgr::Create();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(EffectDesc_Register());
    ASSERT_TRUE(OverlayDesc_Register());
    ASSERT_NE(RenderMgr_New(), nullptr);
    DB_New(nullptr, nullptr);
    discwriter::StringFileWriter english;
    english.Add("prompt_open", "Open");
    english.Add("prompt_talk", "Talk");
    english.Add("prompt_climb", "Climb");
    const std::vector<u8> file = english.Text8();
    ASSERT_EQ(DB_pDB->mpStrings->ParseStrings2Mem(file.data(), static_cast<u32>(file.size()), "wiistrus.txt"), 1);
    mText = MakeTestFont(discwriter::Latin1FontGlyphs(), 20, 0x7E57101);
    mIngame = Fontset_New2("font_ingame", mText.texture, static_cast<int>(mText.name), mText.metrics);
    glTextMgr::AddFont(mIngame);
    glTextMgr::SetFont(mIngame);
    LoadOverlayDescriptors(
        "<interacttext x=\"0.55\" y=\"0.3\" size=\"1\" tex=\"prompt_panel\" width=\"0.35\" height=\"0.1\"/>");
    Overlay::Create(nullptr);
    Overlay::Update(nullptr, nullptr, 0);
    Overlay::Update(nullptr, nullptr, 0);
    PlayerMgr::Create();
    // Players without bodies: the display reads only their prompts.
    Mtx_t m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    for (Player*& p : mPlayers) p = new Player(m, 0, 1, 0, 0);
  }
  void TearDown() override {
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = PlayerMgr::mpPlayerMgr->mapPlayers[1] = nullptr;
    PlayerInteractText::Clear();
    PlayerMgr::Destroy();
    for (Player* p : mPlayers) delete p;
    Overlay::Destroy();
    glTextMgr::Destroy();
    Fontset_Delete(mIngame);
    FreeTestFont(&mText);
    DB_Delete();
    RenderMgr_Delete();
    DescMgr::Destroy();
    DScriptMgr::Destroy();
    VtxHeap_Init(nullptr, 0);  // no later case draws into the freed ring
    Mem_Free(mVertices);
    GoldenTest::TearDown();
  }

  // As the player manager ends its update: the display shows while any
  // player has a prompt; then a second of the overlay (fully faded in).
  void Show(int any) {
    PlayerInteractText::ShowPrompts(any);
    for (int i = 0; i < 60; ++i) Overlay::Update(nullptr, nullptr, 1.0f / 60);
  }
  static void Draw() {
    glClear(0);
    Overlay::Render();
    RenderMgr_Render();
  }

  void* mVertices = nullptr;
  TestFont mText;
  Fontset* mIngame = nullptr;
  Player* mPlayers[2] = {nullptr, nullptr};
};

TEST_F(GoldenPromptsTest, OnePlayersPanelsAndTwoPlayersColouredLines) {
  // The panel, streamed in on the first draw: a dark blue plate with a light rim.
  StreamTestDisc disc;
  discwriter::Image panel;
  panel.width = 64;
  panel.height = 16;
  panel.rgba.resize(64 * 16 * 4);
  for (u32 y = 0; y < 16; ++y) {
    for (u32 x = 0; x < 64; ++x) {
      const bool rim = x < 2 || y < 2 || x > 61 || y > 13;
      u8* t = &panel.rgba[(y * 64 + x) * 4];
      t[0] = rim ? 200 : 30, t[1] = rim ? 200 : 40, t[2] = rim ? 220 : 90, t[3] = 220;
    }
  }
  disc.Add(STREAM_TYPE_TEXTURE, Id("prompt_panel"), discwriter::TexRomBytes(panel, discwriter::TexRomSpec{}));
  ASSERT_TRUE(disc.Publish());
  PlayerMgr& mgr = *PlayerMgr::mpPlayerMgr;
  mgr.mapPlayers[0] = mPlayers[0];
  mgr.mnPlayerCount = 1;
  mPlayers[0]->AddPrompt(Id("prompt_open"));
  mPlayers[0]->AddPrompt(Id("prompt_talk"));
  Show(1);
  EXPECT_EQ(Overlay::mpOverlay->mpMessageDisplay, PlayerInteractText::Get());
  EXPECT_EQ(Overlay::mpOverlay->mfMessageLevel, 1.0f);
  Draw();
  ASSERT_TRUE(disc.Settle());
  Draw();
  EXPECT_TRUE(Frame("prompts_one_player"));

  mgr.mapPlayers[1] = mPlayers[1];
  mgr.mnPlayerCount = 2;
  mPlayers[1]->AddPrompt(Id("prompt_climb"));
  Show(1);
  Draw();
  EXPECT_TRUE(Frame("prompts_two_players"));

  // No prompt: the display fades out.
  Show(0);
  EXPECT_EQ(Overlay::mpOverlay->mbMessageShown, 0);
  EXPECT_EQ(Overlay::mpOverlay->mfMessageLevel, 0.0f);
  mgr.mnPlayerCount = 0;
  PlayerInteractText::Clear();  // the panel goes back before the disc
}

}  // namespace
