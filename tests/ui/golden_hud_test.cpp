// Pictures of the sample disc's interface: its own script (data/scripts/
// globals.ds) builds the HUD and the pause menu from its own pictures
// (data/textures/hud) and strings, which together use every element kind the
// overlay draws and every draw mode; drawn headless and compared with the
// goldens.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/db.h"
#include "core/stringmgr.h"
#include "host/gx/gxenum.h"
#include "core/input.h"
#include "host/input/pad.h"
#include "render/core/vtxheap.h"
#include "render/rendermgr.h"
#include "tests/render/fontfixture.h"
#include "tests/render/goldenfixture.h"
#include "tests/ui/overlayfixture.h"
#include "player/inputmgr.h"
#include "tools/discwriter/stringwriter.h"
#include "tools/discwriter/texromwriter.h"
#include "ui/gltextmgr.h"
#include "ui/virtualkeyboardelement.h"

namespace {

const std::string kData = BRISVANE_SAMPLE_DATA;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GoldenHudTest : public GoldenTest {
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
    // The interface's pictures under their file names, as the disc's
    // dataset registers them.
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/textures/hud")) {
      discwriter::Image image;
      std::string why;
      ASSERT_TRUE(discwriter::ReadImagePng(entry.path().string(), &image, &why)) << why;
      Texture(Halvoran::Crc32(entry.path().filename().string().c_str()).Value(), image.rgba, image.width,
              image.height, GX_TF_RGBA8);
    }
    // The English strings of the disc.
    DB_New(nullptr, nullptr);
    discwriter::StringFileWriter english;
    std::istringstream lines(ReadText(kData + "/strings/en.txt"));
    for (std::string line; std::getline(lines, line);) {
      const size_t eq = line.find(" = ");
      if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
      english.Add(line.substr(0, eq), line.substr(eq + 3));
    }
    const std::vector<u8> file = english.Text8();
    ASSERT_EQ(DB_pDB->mpStrings->ParseStrings2Mem(file.data(), static_cast<u32>(file.size()), "wiistrus.txt"), 1);
    // Fonts as the game root builds them: header in slot 0, in-game in slot 1.
    mText = MakeTestFont(discwriter::Latin1FontGlyphs(), 20, 0x7E57101);
    mHeader = Fontset_New2("font_header", mText.texture, static_cast<int>(mText.name), mText.metrics);
    mIngame = Fontset_New2("font_ingame", mText.texture, static_cast<int>(mText.name), mText.metrics);
    glTextMgr::AddFont(mIngame);
    glTextMgr::AddFont(mHeader);
    glTextMgr::SetFont(mIngame);
    // The kana page, found by name in the database as the game root leaves it.
    mKanaText = MakeTestFont(discwriter::KanaFontGlyphs(), 16, 0x7E57102, discwriter::KanaFontPath());
    mKana = Fontset_New2("font_kana", mKanaText.texture, static_cast<int>(mKanaText.name), mKanaText.metrics);
    Fontset_InstallDatabaseHooks();
    DB_AddFontset(DB_GROUP_PERMANENT, mKana);

    InputMgr::Create();  // the menu asks for the held buttons
    // The on-screen keyboard's record, as the universe's descriptors give it.
    ASSERT_TRUE(VirtualKeyboardElementDesc_Register());
    const std::string universe = ReadText(kData + "/descriptors/universe.xml");
    const size_t from = universe.find("<virtualkeyboardelement");
    const size_t to = universe.find("</virtualkeyboardelement>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    LoadOverlayDescriptors("", universe.substr(from, to + std::strlen("</virtualkeyboardelement>") - from) + "\n");
    Overlay::Create(nullptr);
    Overlay::Update(nullptr, nullptr, 0);
    Overlay::Update(nullptr, nullptr, 0);
    const std::string script = ReadText(kData + "/scripts/globals.ds");
    ASSERT_EQ(DScriptMgr::LoadScript(script.c_str(), static_cast<int>(script.size()), "globals.ds"), 1)
        << DScriptMgr::GetLastLoadError().message;
  }
  void TearDown() override {
    Overlay::Destroy();
    InputMgr::Destroy();
    InputMgr::DestroyTalmyrClass();
    glTextMgr::Destroy();
    Fontset_Delete(mHeader);
    Fontset_Delete(mIngame);
    FreeTestFont(&mText);
    DB_Delete();
    Database_SetFontHooks(nullptr);
    Fontset_Delete(mKana);
    FreeTestFont(&mKanaText);
    RenderMgr_Delete();
    DescMgr::Destroy();
    DScriptMgr::Destroy();
    VtxHeap_Init(nullptr, 0);  // no later case draws into the freed ring
    Mem_Free(mVertices);
    GoldenTest::TearDown();
  }

  static void Call(const char* function) { DScriptMgr::Call(Halvoran::Crc32(function).Value(), 0, -1); }

  // How many pixels of the last frame, from column x rightwards, are not
  // the cleared background: what was drawn there.
  static int DrawnFromColumn(u32 x) {
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    if (!gx::Video_ReadLastFrame(&rgba, &w, &h)) return -1;
    const u8 clear[3] = {26, 31, 41};  // glClearColor(0.1, 0.12, 0.16)
    int drawn = 0;
    for (u32 row = 0; row < h; ++row)
      for (u32 col = x; col < w; ++col)
        for (int c = 0; c < 3; ++c)
          if (std::abs(rgba[(row * w + col) * 4 + c] - clear[c]) > 2) {
            ++drawn;
            break;
          }
    return drawn;
  }

  static void Draw() {
    glClear(0);
    Overlay::Update(nullptr, nullptr, 0.016f);  // pending elements whose textures are in join their layers
    Overlay::Render();
    RenderMgr_Render();
  }

  void* mVertices = nullptr;
  TestFont mText, mKanaText;
  Fontset* mKana = nullptr;
  Fontset* mHeader = nullptr;
  Fontset* mIngame = nullptr;
};

// The HUD, then the pause menu over it. No game state is installed here: the
// overlay reports a music volume of 0, which the panel's knob shows (the
// panel shows what the game plays).
TEST_F(GoldenHudTest, HudAndPauseMenu) {
  Call("hud_start");
  const int errors = VM::GetErrorCount();
  ASSERT_TRUE(DScriptMgr::LoadScript("function show() hud_set(0.6, 12, 70) end\n", 41, "test.ds") == 1);
  Call("show");
  Draw();
  EXPECT_TRUE(Frame("hud"));
  ASSERT_TRUE(Overlay::RunUser(Halvoran::Crc32("pausemenu").Value(), 1, 0, 0));
  Draw();
  EXPECT_TRUE(Frame("hud_pause_menu"));
  EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
}

// The disc's end screen asks for A on its last line, which blinks: half a
// second fading in, half a second held, half a second fading out, again and
// again while the screen waits.
TEST_F(GoldenHudTest, TheEndScreensRequestForABlinks) {
  const int errors = VM::GetErrorCount();
  Call("theend_bfldhnjbjaaa");
  Overlay* o = Overlay::mpOverlay;
  ASSERT_GT(o->manLayerCount[4], 0);
  const OverlayElement* press = o->mapLayers[4][o->manLayerCount[4] - 1];
  const struct {
    float at;  // seconds since the screen opened
    float alpha;
  } expected[] = {{0.25f, 0.5f}, {0.75f, 1.0f}, {1.25f, 0.5f}, {1.4f, 0.2f}, {1.6f, 0.2f}, {1.75f, 0.5f}, {3.75f, 1.0f}};
  constexpr float kStep = 0.05f;
  float now = 0.0f;
  for (const auto& e : expected) {
    while (now < e.at - kStep / 2) {
      Overlay::Update(nullptr, nullptr, kStep);
      now += kStep;
    }
    EXPECT_NEAR(press->mAlpha, e.alpha, 0.11f) << "at " << e.at << " s";
  }
  Draw();
  EXPECT_TRUE(Frame("the_end_screen"));
  EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
}

// The disc's naming keyboard: a name typed on the PC keyboard, the pointer
// over a key (which becomes the cursor, drawn grown), then the kana layout
// with its wide keys of the space line, its kana drawn from the kana page
// with a kana name typed; the name goes to the script on OK.
TEST_F(GoldenHudTest, NamingKeyboard) {
  const int errors = VM::GetErrorCount();
  const char* script = "function kb_named(name) kb_name = name end\n"
                       "function kb_open() name_prompt(kb_named) end\n"
                       "function kb_kana() name_keyboard:setlanguage(1) end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script, static_cast<int>(std::strlen(script)), "test.ds"), 1);
  Call("kb_open");
  Overlay* o = Overlay::mpOverlay;
  ASSERT_GT(o->manLayerCount[4], 0);
  auto* kb = static_cast<VirtualKeyboardElement*>(o->mapLayers[4][o->manLayerCount[4] - 1]);
  ASSERT_TRUE(kb->IsTalmyrType(VirtualKeyboardElement::kTalmyrTypeId));
  EXPECT_EQ(kb->mVisible, 0) << "hidden until its word list has loaded";
  // No disc here: the list arrives as the database's completion hands it over.
  const std::string list = ReadText(kData + "/scripts/filt_us.txt");
  kb->BuildFilterTable(list.data(), static_cast<u32>(list.size()));
  kb->mVisible = 1;
  for (u32 c : {u32{'A'}, u32{'d'}, u32{'a'}}) kb->TypeCharacter(c);
  // The pointer over e (row 1, column 2: x 160 to 196, y 302 to 338 up).
  // (Read as a pad reads it: watched off the screen, then moving onto it.)
  Input in{};
  in.connected = 1;
  Input_TrackPointer(&in, true);
  in.pointerValid = 1;
  in.pointerX = 178.0f / 320.0f - 1.0f;
  in.pointerY = 1.0f - 320.0f / 240.0f;
  Input_TrackPointer(&in, true);
  Overlay::Update(&in, nullptr, 0.016f);
  Draw();
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{1, 2}));
  EXPECT_TRUE(Frame("keyboard_latin"));
  // The pointer resting on e holds no light against the d-pad, drawn or not:
  // right lights r, left e again (and the keys settle for the next picture).
  const auto frame = [&](u32 pressed) {
    in.pressed = in.held = pressed;
    Input_TrackPointer(&in, true);
    Overlay::Update(&in, nullptr, 0.016f);
    Draw();
  };
  frame(INPUT_BUTTON_RIGHT);
  frame(0);
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{1, 3}));
  frame(INPUT_BUTTON_LEFT);
  for (int i = 0; i < 25; ++i) frame(0);
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{1, 2}));
  // Every key, OK and Cancel on the right among them, lies on the panel.
  EXPECT_EQ(DrawnFromColumn(static_cast<u32>(std::ceil(kb->mX + kb->mWidth))), 0);
  Call("kb_kana");
  in.pointerValid = 0;
  for (int i = 0; i < 3; ++i) kb->TypeCharacter(host::kTypedBackspace);
  for (u32 c : {0x3055u, 0x304Fu, 0x3089u}) kb->TypeCharacter(c);  // さくら
  Overlay::Update(&in, nullptr, 0.016f);
  Draw();
  EXPECT_TRUE(Frame("keyboard_kana"));
  kb->TypeCharacter(0x0D);
  const VM::VarType* name = VM::GetVar(Halvoran::Crc32("kb_name").Value());
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(VM::GetString(name), "\x55\x4F\x89");
  EXPECT_EQ(o->manLayerCount[4], 0) << "the script removed the keyboard";
  EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
}

}  // namespace
