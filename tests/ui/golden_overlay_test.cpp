// Pictures of the overlay drawn through the render bins, headless: layered
// elements (the system layers held back until a system condition is
// raised), the turning loading icon, the iris closing over the frozen frame,
// and a fade over the elements; and movies, which need the graphics layer.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/crc32.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/db.h"
#include "core/db_fix.h"
#include "core/descmgr.h"
#include "core/node.h"
#include "core/stringmgr.h"
#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "render/components/billboardcomponent.h"
#include "render/datasetfixups.h"
#include "host/dvd.h"
#include "host/gx/video.h"
#include "host/ostime.h"
#include "render/rendermgr.h"
#include "sound/soundmgr.h"
#include "script/dscriptmgr.h"
#include "stream/citygrid.h"
#include "stream/stream_mem_alloc.h"
#include "stream/streammgr.h"
#include "tests/render/goldenfixture.h"
#include "tests/ui/overlayfixture.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/moviewriter.h"
#include "tools/discwriter/stringwriter.h"
#include "stream/texromstr.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/texromwriter.h"
#include "tools/discwriter/vararraywriter.h"
#include "ui/compcontainerelement.h"
#include "ui/overlaydesc.h"
#include "ui/textureelement.h"

namespace {

// A square of size texels: a two-colour checker with a border.
std::vector<u8> Checker(u32 size, const u8 a[4], const u8 b[4]) {
  std::vector<u8> rgba(size * size * 4);
  for (u32 y = 0; y < size; ++y) {
    for (u32 x = 0; x < size; ++x) {
      const bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
      const u8* c = border ? b : (((x / 4) + (y / 4)) % 2 ? a : b);
      for (int k = 0; k < 4; ++k) rgba[(y * size + x) * 4 + k] = c[k];
    }
  }
  return rgba;
}

// A dataset of texture records in the game's database, as the global dataset
// holds the interface's pictures: its textures are registered under their
// ids while the object lives.
class PictureDataset {
 public:
  explicit PictureDataset(const std::vector<std::pair<u32, discwriter::Image>>& pictures) {
    Render_InstallDatasetFixers();
    DB_New(nullptr, nullptr);
    discwriter::DatasetWriter writer;
    for (const auto& [id, image] : pictures) writer.Add(DATASET_TEXTURE, id, discwriter::TexRomBytes(image, {}));
    const std::vector<u8> bytes = writer.Bytes();
    auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_128));
    std::memcpy(block, bytes.data(), bytes.size());
    mDataset = Dataset_New();
    EXPECT_TRUE(Dataset_NewROM(mDataset, block, static_cast<u32>(bytes.size()), "global/global.wii"));
    Dataset_Fixup(mDataset, nullptr);
    mEntry = DatabaseEntry_New(DB_GROUP_PERMANENT, DB_ENTRY_DATASET, mDataset, "global/global.wii");
    List_AddTail(&DB_pDB->mpDatabase->entries, &mEntry->link);
  }
  ~PictureDataset() {
    Node_Remove(&mEntry->link);
    Mem_Free(mEntry);
    Dataset_Fixdown(mDataset, nullptr);
    Dataset_Delete(mDataset);  // frees the image it took
    DB_Delete();
    for (int type = 0; type < DATASET_NUM_TYPES; ++type) Dataset_SetTypeFixer(type, nullptr, nullptr);
  }
  PictureDataset(const PictureDataset&) = delete;
  PictureDataset& operator=(const PictureDataset&) = delete;

 private:
  Dataset* mDataset;
  DatabaseEntry* mEntry;
};

// A component that draws a square 0.1 units wide half a unit behind its
// container's origin (in the container's frame), with the red checker, and
// notes whether the billboard beside it faced the drawing camera rather than
// the scene's.
constexpr u32 kSquareType = Halvoran::Crc32("testsquare").Value();
constexpr u32 kSquareTexture = 0x7E570001;  // the fixture's red checker
bool gBillboardFacedTheDrawingCamera = false;

class SquareComponent : public Component {
 public:
  SquareComponent(u32 name, ComponentContainer* owner) : Component(name, owner) {}
  u32 GetType() override { return kSquareType; }
  int Render(int) override {
    auto* billboard = static_cast<BillboardComponent*>(GetOwner()->GetComponentByType(BillboardComponent::kType));
    gBillboardFacedTheDrawingCamera = billboard != nullptr && billboard->mUseUserCamera != 0;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(&GetOwner()->mWorld.m[0][0]);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, kSquareTexture);
    glColor4f(1, 1, 1, 1);
    glBegin(GX_TRIANGLESTRIP);
    glTexCoord2f(0, 1);
    glVertex3f(-0.05f, -0.05f, -0.5f);
    glTexCoord2f(1, 1);
    glVertex3f(0.05f, -0.05f, -0.5f);
    glTexCoord2f(0, 0);
    glVertex3f(-0.05f, 0.05f, -0.5f);
    glTexCoord2f(1, 0);
    glVertex3f(0.05f, 0.05f, -0.5f);
    glEnd();
    glPopMatrix();
    return 1;
  }
};

class SquareComponentFactory : public ComponentFactory {
 public:
  SquareComponentFactory() { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(kSquareType, this);
    ArchetypeMgr::RegisterComponent(kSquareType, 0, nullptr, 0);
  }
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void*) override {
    return new SquareComponent(name, owner);
  }
};

SquareComponentFactory sSquareComponentFactory;

class GoldenOverlayTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    DScriptMgr::Create();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(EffectDesc_Register());
    ASSERT_TRUE(OverlayDesc_Register());
    ASSERT_NE(RenderMgr_New(), nullptr);
    TestElement::sLive = 0;
    TestElement::sClass = nullptr;
    static const u8 red[4] = {220, 60, 50, 255}, cream[4] = {240, 230, 200, 255}, blue[4] = {40, 90, 200, 255},
                    green[4] = {60, 180, 90, 200}, black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
    Texture(kRed, Checker(32, red, cream), 32, 32, GX_TF_RGBA8);
    Texture(kBlue, Checker(32, blue, cream), 32, 32, GX_TF_RGBA8);
    Texture(kGreen, Checker(32, green, white), 32, 32, GX_TF_RGBA8);
    // The loading icon, a texture record for the cases that load it:
    // an arrow-like wedge, so its turn shows.
    mIcon.width = mIcon.height = 32;
    mIcon.rgba.assign(32 * 32 * 4, 0);
    for (u32 y = 0; y < 32; ++y) {
      for (u32 x = 0; x < 32; ++x) {
        const bool on = x >= 4 && x < 28 && y >= 14 && y < 18;
        const bool head = x >= 20 && std::abs(static_cast<int>(y) - 16) <= static_cast<int>(28 - x);
        for (int k = 0; k < 4; ++k) mIcon.rgba[(y * 32 + x) * 4 + k] = (on || head) ? white[k] : 0;
      }
    }
    // The iris: a white disc on black.
    std::vector<u8> iris(64 * 64 * 4);
    for (u32 y = 0; y < 64; ++y) {
      for (u32 x = 0; x < 64; ++x) {
        const float dx = static_cast<float>(x) - 31.5f, dy = static_cast<float>(y) - 31.5f;
        const bool inside = dx * dx + dy * dy < 28.0f * 28.0f;
        for (int k = 0; k < 3; ++k) iris[(y * 64 + x) * 4 + k] = inside ? 255 : 0;
        iris[(y * 64 + x) * 4 + 3] = inside ? 0 : 255;
      }
    }
    Texture(kIris, iris, 64, 64, GX_TF_RGBA8);
    (void)black;

    std::string text = "<descriptors>\n<overlay name=\"overlay\">"
                       "<loadicon x=\"0.8\" y=\"0.1\" width=\"0.1\" height=\"0.1333\" texture=\"loadicon\"/>"
                       "</overlay>\n<effect name=\"blur\"><type type=\"blur\"/></effect>\n</descriptors>\n";
    std::vector<char> buffer(text.begin(), text.end());
    ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "overlay.ddf"), 1);
    DescMgr::Fixup();
    Overlay::Create(nullptr);
    Overlay::Update(nullptr, nullptr, 0);
    Overlay::Update(nullptr, nullptr, 0);
    ASSERT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
  }
  void TearDown() override {
    Overlay::Destroy();
    RenderMgr_Delete();
    DescMgr::Destroy();
    DScriptMgr::Destroy();
    GoldenTest::TearDown();
  }

  static float Number(const char* global) {
    const VM::VarType* v = VM::GetVar(Halvoran::Crc32(global).Value());
    return v != nullptr && v->type == VM::TYPE_NUMBER ? v->GetNumber() : -12345.0f;
  }

  static void Layered() {
    Overlay::AddElement(new TestElement(kRed, 80, 120, 260, 200, 0));
    auto* blue = new TestElement(kBlue, 220, 60, 260, 220, 1);
    blue->mAlpha = 0.75f;
    Overlay::AddElement(blue);
    Overlay::AddElement(new TestElement(kGreen, 380, 200, 200, 200, 4));
    Overlay::AddElement(new TestElement(kRed, 20, 20, 120, 80, 6));  // a system layer
  }

  static bool Load(const char* source) {
    return DScriptMgr::LoadScript(source, static_cast<int>(std::char_traits<char>::length(source)), "test.ds") == 1;
  }
  static void Run(const char* function) { DScriptMgr::Call(Halvoran::Crc32(function).Value(), 0, -1); }

  static void Draw() {
    Overlay::Render();
    RenderMgr_Render();
  }

  static constexpr u32 kFadeTop = 0x7E570005, kFadeBottom = 0x7E570006;
  static constexpr u32 kRed = 0x7E570001, kBlue = 0x7E570002, kGreen = 0x7E570003, kIris = 0x7E570004;
  static constexpr u32 kIcon = Halvoran::Crc32("loadicon").Value();
  discwriter::Image mIcon;
};

// A 16x16 picture of one green, for a texture record a case names.
discwriter::Image GreenPlate() {
  discwriter::Image plate;
  plate.width = plate.height = 16;
  plate.rgba.resize(16 * 16 * 4);
  for (u32 i = 0; i < 16 * 16; ++i) {
    u8* t = &plate.rgba[i * 4];
    t[0] = 30, t[1] = 200, t[2] = 60, t[3] = 255;
  }
  return plate;
}

TEST_F(GoldenOverlayTest, LayeredElements) {
  Layered();
  Draw();
  EXPECT_TRUE(Frame("overlay_layered_elements"));
  // Raised system condition: only the system layers (and the darkened frame).
  Overlay::SetSystemCondition(1);
  Overlay::EnableDarkenFrame(1, 0.5f);
  glClear(0);
  Draw();
  EXPECT_TRUE(Frame("overlay_system_layers"));
}

// The loading icon is the texture record of a loaded dataset that its
// descriptor names.
TEST_F(GoldenOverlayTest, LoadingIcon) {
  const PictureDataset global({{kIcon, mIcon}});
  Overlay* o = Overlay::mpOverlay;
  o->mbLoadingIconOn = 1;
  o->mfTimer = 0.0f;
  Draw();
  o->mfTimer = 0.06f;  // 1.2 radians later, drawn beside the first
  o->mpDesc->loadiconx = 0.6f;
  Draw();
  EXPECT_TRUE(Frame("overlay_loading_icon"));
}

// The cursors are the texture records the descriptor names too, the
// alternate one included. An id that no loaded dataset holds draws nothing
// (binding the bare id drew a white box), and the log names its field once,
// however many frames ask for it.
TEST_F(GoldenOverlayTest, TheCursorsAndTheLoadingIconAreTheTextureRecordsTheyName) {
  const discwriter::Image plate = GreenPlate();
  constexpr u32 kPlate = Halvoran::Crc32("cursor_plate").Value(), kNowhere = 0x7E57DEAD;
  const PictureDataset global({{kPlate, plate}});
  Overlay* o = Overlay::mpOverlay;
  // Player 1's cursor at x 100, player 2's alternate one at x 300, both 32
  // wide from y 168 to 200; the loading icon from x 512 to 576 and y 48 to
  // 112; (600, 300) is bare.
  o->manCursorTex1[0] = kPlate;
  o->manCursorTex1[1] = kNowhere;
  o->manCursorTex2[1] = kPlate;
  o->mabAlternateCursor[1] = 1;
  o->mfCursorSize = 0.05f;
  for (int p = 0; p < 2; ++p) {
    o->mabCursorOn[p] = 1;
    o->mafPointerX[p] = 100.0f + 200.0f * static_cast<float>(p);
    o->mafPointerY[p] = 200.0f;
  }
  o->mpDesc->loadicontexture = kNowhere;
  o->mbLoadingIconOn = 1;
  auto frame = []() {
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    wiiglSwapBuffers(false);
    EXPECT_TRUE(gx::Video_ReadLastFrame(&rgba, &w, &h));
    rgba.resize(640 * 480 * 4);
    return rgba;
  };
  auto at = [](const std::vector<u8>& rgba, u32 x, u32 yUp) {
    const u8* p = &rgba[((479 - yUp) * 640 + x) * 4];
    return std::vector<u8>{p[0], p[1], p[2]};
  };
  const std::vector<u8> green = {30, 200, 60};
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    glClear(0);
    Draw();
  }
  std::vector<u8> rgba = frame();
  EXPECT_EQ(at(rgba, 116, 184), green);
  EXPECT_EQ(at(rgba, 316, 184), green);
  EXPECT_EQ(at(rgba, 544, 80), at(rgba, 600, 300));
  o->mabAlternateCursor[1] = 0;  // player 2's first cursor, which no dataset holds
  for (int i = 0; i < 3; ++i) {
    glClear(0);
    Draw();
  }
  rgba = frame();
  EXPECT_EQ(at(rgba, 116, 184), green);
  EXPECT_EQ(at(rgba, 316, 184), at(rgba, 600, 300));
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* field : {"loadicon texture", "cursor p2tex1"}) {
    const std::string line = "the picture 7E57DEAD of the overlay record's " + std::string(field) +
                             " is missing: no loaded dataset holds a texture record of it";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << field << "\n" << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << field << " reported again\n" << log;
  }
  for (int p = 0; p < 2; ++p) o->mabCursorOn[p] = 0;
  o->mbLoadingIconOn = 0;
}

TEST_F(GoldenOverlayTest, IrisClosingOverTheFrozenFrame) {
  Layered();
  Overlay* o = Overlay::mpOverlay;
  o->mIris.state = OverlayIris::CLOSING;
  o->mIris.duration = 1;
  o->mIris.rate = 1;
  o->mIris.texture = kIris;
  o->mIris.progress = 0.75f;
  Draw();
  EXPECT_TRUE(Frame("overlay_iris"));
  EXPECT_EQ(gFreezeFrameBuffer.state, FreezeFrameBuffer::CAPTURED);
}

TEST_F(GoldenOverlayTest, FadeOverTheElements) {
  Layered();
  Overlay::SetFadeAmount(0.6f, 0.1f, 0.05f, 0.3f);
  Draw();
  EXPECT_TRUE(Frame("overlay_fade"));
  // A texture pair that has not streamed in draws nothing, not even the
  // colour: the pair is on a stream file whose reads have not been made.
  {
    StreamTestDisc disc;
    discwriter::Image image;
    image.width = image.height = 8;
    image.rgba.assign(8 * 8 * 4, 0xFF);
    disc.Add(STREAM_TYPE_TEXTURE, kFadeTop, discwriter::TexRomBytes(image, discwriter::TexRomSpec{}));
    disc.Add(STREAM_TYPE_TEXTURE, kFadeBottom, discwriter::TexRomBytes(image, discwriter::TexRomSpec{}));
    ASSERT_TRUE(disc.Publish());
    Overlay::SetFadeAmount(0.6f, 0.1f, 0.05f, 0.3f);
    Overlay::LoadFadingTexture(kFadeTop, kFadeBottom);
    ASSERT_NE(Overlay::mpOverlay->mpFadeTexTop, nullptr);
    EXPECT_FALSE(Overlay::mpOverlay->mpFadeTexTop->IsReady());
    glClear(0);
    Draw();
    EXPECT_TRUE(Frame("overlay_layered_elements"));
    Overlay::FreeFadingTexture();
  }
}

// The component container element draws its object in its own rectangle,
// through a narrow view 0.8 in front of the object's origin that turns with
// the object (here a quarter turn about z, standing away from the world's
// origin), squeezed by the object scale (here half its height); the object's
// billboards face that view while it draws and the scene's camera again
// once the element goes, and the object shows in the world only then.
TEST_F(GoldenOverlayTest, ComponentContainerElement) {
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ASSERT_NE(&BillboardComponentFactory::mFactory, nullptr);
  const std::string archetypes =
      "<archetypes>\n<archetype name=\"boxed\">\n"
      "<component name=\"square\" type=\"testsquare\"/>\n"
      "<component name=\"face\" type=\"billboard\"><bool name=\"0x61DD1C13\" value=\"1\"/></component>\n"
      "</archetype>\n</archetypes>\n";
  ASSERT_GT(ArchetypeMgr::ParseFile(archetypes.data(), static_cast<int>(archetypes.size()), "boxed.at"), 0);
  Mtx_t turned{};
  turned.m[0][1] = 1;
  turned.m[1][0] = -1;
  turned.m[2][2] = turned.m[3][3] = 1;
  turned.m[3][0] = 5;
  ComponentContainer* boxed =
      ComponentContainerMgr::CreateContainer(&turned, Halvoran::Crc32("boxed").Value(), 0, 0, 0, nullptr);
  ASSERT_NE(boxed, nullptr);
  auto* billboard = static_cast<BillboardComponent*>(boxed->GetComponentByType(BillboardComponent::kType));
  ASSERT_NE(billboard, nullptr);

  Overlay::AddElement(new TestElement(kBlue, 40, 40, 560, 400, 0));
  auto* element = new CompContainerElement(boxed, 120, 100, 240, 240, 1.0f, 0.5f, 1, 1.0f, 1);
  Overlay::AddElement(element);
  Draw();
  EXPECT_TRUE(Frame("overlay_compcontainer"));
  EXPECT_TRUE(gBillboardFacedTheDrawingCamera);
  EXPECT_EQ(boxed->mvFlags & CONTAINER_FLAG_RENDER_ENABLED, 0u) << "not drawn in the world while shown";

  Overlay::RemoveAllElements();
  EXPECT_EQ(billboard->mUseUserCamera, 0u);
  EXPECT_NE(boxed->mvFlags & CONTAINER_FLAG_RENDER_ENABLED, 0u);
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

// A streamed texture element waits for its pictures: until they are in it
// is neither drawn nor moved by its effects, and the overlay keeps it on the
// pending list; a second picture asked for again gives the first back.
TEST_F(GoldenOverlayTest, StreamedTextureElementsWaitForTheirPictures) {
  StreamTestDisc disc;
  discwriter::Image image;
  image.width = image.height = 8;
  image.rgba.assign(8 * 8 * 4, 0x80);
  for (const char* name : {"main", "second", "third"})
    disc.Add(STREAM_TYPE_TEXTURE, Halvoran::Crc32(name).Value(),
             discwriter::TexRomBytes(image, discwriter::TexRomSpec{}));
  ASSERT_TRUE(disc.Publish());
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function go() t = overlay:addtexturestr('main', 0.1, 0.1, 0.1, 0.1, 2, 1, true)\n"
                   "  t:addanimationeffect(0, 0.5, 0, 1) end\n"
                   "function two() t:settexturemode('topbottom_separate', 'second') "
                   "t:settexturemode('topbottom_separate', 'third') end\n"
                   "function bare() t:settexturemode('leftright_separate') end\n"));
  Run("go");
  ASSERT_EQ(o->mnPending, 1);
  auto* t = static_cast<TextureStrElement*>(o->mapPending[0]);
  EXPECT_FALSE(t->IsReady());
  t->Update(nullptr, 0.5f, 0);
  EXPECT_EQ(t->mX, 64.0f);  // the effect waits with it
  ASSERT_TRUE(disc.Settle());
  Overlay::Update(nullptr, nullptr, 0);  // the preload pass moves it into its layer
  EXPECT_EQ(o->mnPending, 0);
  ASSERT_EQ(o->manLayerCount[2], 1);
  EXPECT_TRUE(t->IsReady());
  Overlay::Update(nullptr, nullptr, 0.5f);
  EXPECT_GT(t->mX, 64.0f);

  Run("two");
  ASSERT_NE(t->mpSecond, nullptr);
  EXPECT_EQ(t->mnSecondTexture, Halvoran::Crc32("third").Value());
  EXPECT_EQ(StreamMgr::FindEntry(Halvoran::Crc32("second").Value(), STREAM_TYPE_TEXTURE), nullptr);  // given back
  EXPECT_FALSE(t->IsReady());
  ASSERT_TRUE(disc.Settle());
  EXPECT_TRUE(t->IsReady());
  // Without a second picture named, mode 5 keeps the one it has.
  Run("bare");
  EXPECT_EQ(t->mnMode, 5u);
  EXPECT_TRUE(t->IsReady());
  Overlay::RemoveAllElements();  // the entries go before the stream manager
}

// In a game lock the cutscene bars vanish and their flags are cleared;
// otherwise the skip prompt shows only while the bars do.
TEST_F(GoldenOverlayTest, CutsceneBarsInAndOutOfAGameLock) {
  Overlay* o = Overlay::mpOverlay;
  Overlay::SetCutsceneRenderBar(2.0f);  // clamped to 1
  Overlay::SetCutsceneRenderFlag(0x09);
  Overlay::SetCutscenePaused(1);
  EXPECT_EQ(o->mfBarAmount, 1.0f);
  EXPECT_EQ(o->mnCutsceneFlags, 0x0B);
  Overlay::SetCutsceneRenderFlag(0x01);  // the pause bit stays
  EXPECT_EQ(o->mnCutsceneFlags, 0x03);
  Draw();
  EXPECT_EQ(o->mfBarAmount, 1.0f);
  o->mnState = Overlay::STATE_GAME_LOCK;
  Draw();
  EXPECT_EQ(o->mfBarAmount, 0.0f);
  EXPECT_EQ(o->mnCutsceneFlags, 0);
  o->mnState = Overlay::STATE_NORMAL;
}

// The skip prompt's picture is the texture record the descriptor names,
// drawn once streamed in, across the top bar's lower edge from x 64. An id
// that no file holds draws no picture at all: the bar stays black and the
// frame under it as it was (binding the bare id drew a white box).
TEST_F(GoldenOverlayTest, TheSkipPromptsPictureIsTheTextureRecordItNames) {
  Overlay* o = Overlay::mpOverlay;
  StreamTestDisc disc;
  const discwriter::Image plate = GreenPlate();
  constexpr u32 kPlate = Halvoran::Crc32("skip_plate").Value();
  disc.Add(STREAM_TYPE_TEXTURE, kPlate, discwriter::TexRomBytes(plate, discwriter::TexRomSpec{}));
  ASSERT_TRUE(disc.Publish());
  // The prompt's quad: x 64 to 192, y 384 to 432 (the bar is y 408 up).
  // A pixel of the drawn frame by screen position; (600, 200) is bare.
  auto frame = []() {
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    wiiglSwapBuffers(false);
    EXPECT_TRUE(gx::Video_ReadLastFrame(&rgba, &w, &h));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    rgba.resize(640 * 480 * 4);
    return rgba;
  };
  auto at = [](const std::vector<u8>& rgba, u32 x, u32 yUp) {
    const u8* p = &rgba[((479 - yUp) * 640 + x) * 4];
    return std::vector<u8>{p[0], p[1], p[2]};
  };
  const std::vector<u8> black = {0, 0, 0}, green = {30, 200, 60};
  Overlay::SetCutsceneRenderBar(1.0f);
  Overlay::SetCutsceneRenderFlag(0x01);
  for (const u32 id : {0x7E57DEADu, kPlate}) {
    SCOPED_TRACE(id);
    o->mpDesc->interacttex = id;
    glClear(0);
    Draw();  // asks for the record
    ASSERT_TRUE(disc.Settle());
    glClear(0);
    Draw();
    const std::vector<u8> rgba = frame();
    if (id == kPlate) {
      EXPECT_EQ(at(rgba, 128, 420), green);
      EXPECT_EQ(at(rgba, 128, 396), green);
    } else {
      EXPECT_EQ(at(rgba, 128, 420), black);
      EXPECT_EQ(at(rgba, 128, 396), at(rgba, 600, 200));
    }
    if (o->mpSkipPromptTexture != nullptr) o->mpSkipPromptTexture->Delete(0);
    o->mpSkipPromptTexture = nullptr;
    o->mbSkipPromptTextureMissing = 0;
  }
  Overlay::SetCutsceneRenderFlag(0);
  Overlay::SetCutsceneRenderBar(0.0f);
}

// The bars print their words from the string table: a string it has no
// text for draws nothing, and the log names it once, however many frames
// show the bars; a string it has says nothing.
TEST_F(GoldenOverlayTest, AStringTheBarsPrintWithoutATextIsReportedOnce) {
  DB_New(nullptr, nullptr);
  discwriter::StringFileWriter english;
  english.Add("cutscene_skip_accteye", "B: skip");  // the skip prompt's words (0x80BC5238)
  const std::vector<u8> file = english.Text8();
  ASSERT_EQ(DB_pDB->mpStrings->ParseStrings2Mem(file.data(), static_cast<u32>(file.size()), "wiistrus.txt"), 1);
  Overlay::SetCutsceneRenderBar(1.0f);
  Overlay::SetCutsceneRenderFlag(0x09);  // the skip prompt, and the late notice (0xA1ED0144), not in this file
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) Draw();
  const std::string log = testing::internal::GetCapturedStderr();
  Overlay::SetCutsceneRenderFlag(0);
  Overlay::SetCutsceneRenderBar(0.0f);
  DB_Delete();
  const std::string line = "the string 0xa1ed0144 is missing from the string table";
  const size_t first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "reported again\n" << log;
  EXPECT_EQ(log.find("0x80bc5238"), std::string::npos) << log;
}

// Outside a menu and a lock, a movie is made in the stream block heap and
// the heap selection is left as it was, also when the movie cannot start
// (it is then kept and tried again).
TEST_F(GoldenOverlayTest, AMovieOutsideMenuAndLockLeavesTheHeapSelectionAlone) {
  static const StreamMgr::DataTypeInfo kInfo[STREAM_NUM_DATA_TYPES] = {
      {64, 36}, {64, 40}, {64, 104}, {64, 36}, {64, 40}, {64, 36}, {64, 64}, {64, 36}};
  StreamMgr::Create(1024, 0, kInfo);
  Heap* before = Mem_GetHeap();
  Overlay::PlayMovie("movies/missing");
  EXPECT_EQ(Mem_GetHeap(), before);
  EXPECT_EQ(Overlay::mpOverlay->mpMovie, nullptr);
  EXPECT_STREQ(Overlay::mpOverlay->mzQueuedMovie, "movies/missing");
  Overlay::Update(nullptr, nullptr, 0.1f);  // tried again
  EXPECT_EQ(Mem_GetHeap(), before);
  StreamMgr::Destroy();
}

// A movie that cannot start is tried again a few times, with the game's
// sounds paused once for it, then skipped: its done function runs and the
// sounds play again.
TEST_F(GoldenOverlayTest, AMovieThatCannotStartIsTriedAFewTimesThenSkipped) {
  Overlay* o = Overlay::mpOverlay;
  Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::Instance();
  ASSERT_NE(sound, nullptr);
  const int paused = sound->GetPauseCount();
  const char* script =
      "function done() dones = dones + 1 end\n"
      "function play() dones = 0 overlay:playmovie(\"fmv/missing\", done, crc32(\"\")) end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script, static_cast<int>(std::strlen(script)), "play.ds"), 1);
  DScriptMgr::Call(Halvoran::Crc32("play").Value(), 0, -1);
  EXPECT_STREQ(o->mzQueuedMovie, "fmv/missing");
  int updates = 0;
  for (; updates < 200 && o->mzQueuedMovie[0] != '\0'; ++updates) {
    ASSERT_EQ(sound->GetPauseCount(), paused + 1) << "after " << updates << " updates";
    Overlay::Update(nullptr, nullptr, 0.1f);
  }
  EXPECT_EQ(updates, Overlay::kMovieStartTries - 1);
  EXPECT_EQ(o->mpMovie, nullptr);
  EXPECT_EQ(Number("dones"), 1.0f);
  EXPECT_EQ(sound->GetPauseCount(), paused);
}

// A movie started in a game lock lives in the borrowed city memory: the
// lock keeps the memory until the movie has played to its end, and only then
// gives it back to streaming.
TEST_F(GoldenOverlayTest, AMovieStartedInAGameLockKeepsTheBorrowedMemoryUntilItEnds) {
  const std::string root = testing::TempDir() + "overlay_movie_" + std::to_string(getpid());
  discwriter::MovieSettings settings;
  settings.width = settings.height = 16;
  settings.fpsMilli = 10000;
  std::vector<discwriter::MovieFrameSource> frames(10);
  for (auto& frame : frames) frame.rgba.assign(16 * 16 * 4, 200);
  std::string why;
  const std::string movie = discwriter::MovieBytes(settings, frames, &why);
  ASSERT_FALSE(movie.empty()) << why;
  ASSERT_TRUE(discwriter::WriteDiscFile(root, "fmv/lock.thp", std::vector<u8>(movie.begin(), movie.end())));
  ASSERT_TRUE(host::DVDSetDiscRoot(root.c_str()));
  host::SetManualClock(true);
  static const StreamMgr::DataTypeInfo kInfo[STREAM_NUM_DATA_TYPES] = {
      {64, 36}, {64, 40}, {64, 104}, {64, 36}, {64, 40}, {64, 36}, {64, 64}, {64, 36}};
  StreamMgr::Create(4096, 3072, kInfo);
  GridSizeClassRow row{};
  row.elementSize = 1024;
  row.count = 64;
  StreamMgr::GetMemory()->InitMemPools(&row, 1, 1);
  Overlay* o = Overlay::mpOverlay;
  o->mpfnGameLockCheck = [] { return 1; };
  const char* script =
      "function moviedone() dones = dones + 1 end\n"
      "function movierun(pad, dt) overlay:playmovie(\"fmv/lock\", moviedone, crc32(\"\")) end\n"
      "function movielock() dones = 0 overlay:entergamelock(movierun, nil, 65536, false, 0) end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script, static_cast<int>(std::strlen(script)), "lockmovie.ds"), 1);
  DScriptMgr::Call(Halvoran::Crc32("movielock").Value(), 0, -1);
  bool played = false;
  for (int i = 0; i < 60 && (o->mnState == Overlay::STATE_GAME_LOCK || i < 2); ++i) {
    Overlay::Update(nullptr, nullptr, 0.1f);
    if (o->mpMovie != nullptr) {
      played = true;
      EXPECT_TRUE(StreamMgr::GetMemory()->IsLocked()) << "update " << i;
    }
    Overlay::Render();
    RenderMgr_Render();
    host::AdvanceManualClock(0.1);
  }
  EXPECT_TRUE(played);
  EXPECT_EQ(o->mpMovie, nullptr);
  EXPECT_EQ(Number("dones"), 1.0f);
  EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL);
  EXPECT_FALSE(StreamMgr::GetMemory()->IsLocked());
  StreamMgr::Destroy();
  host::SetManualClock(false);
  std::filesystem::remove_all(root);
}

}  // namespace
