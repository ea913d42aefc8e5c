// The render bins: draw order, sorting, the filters, the pool and bin limits,
// skipped bins, the per-bin set-ups and the fog sets fading over frames.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/core/shadowmap.h"
#include "render/rendermgr.h"
#include "tests/render/glfixture.h"
#include "tests/render/meshfixture.h"

namespace {

// What the queued callbacks saw, in drawing order.
std::vector<std::string> gDrawn;

// The argument is read when the bin is drawn, not when the callback is queued, so the text has to
// live until the frame has run.
void Note(void* arg) { gDrawn.push_back(static_cast<const char*>(arg)); }
void NoteWord(void* arg, u32 word) { gDrawn.push_back(std::string(static_cast<const char*>(arg)) + std::to_string(word)); }
void NoteFog(void* arg) { gDrawn.push_back(std::string(static_cast<const char*>(arg)) + (glIsEnabled(GL_FOG) ? " fog" : " no fog")); }
void NoteDepthWrites(void* arg) {
  gDrawn.push_back(std::string(static_cast<const char*>(arg)) + (doForceDepthWriteEXT() ? " forced" : " normal"));
}

class RenderMgrTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    gDrawn.clear();
    Nimbra_CamEye = V_t{0, 0, 0};
    ASSERT_NE(RenderMgr_New(), nullptr);
  }
  void TearDown() override {
    RenderMgr_Delete();
    while (ShadowMapMgr_GetNumMaps() > 0) ShadowMap_Delete(ShadowMapMgr_GetMap(0));
    // The flag is a global that outlives the manager; left at 1 it would reach the next test.
    ShadowMapMgr_areMapsRendered = 0;
    GLLayerTest::TearDown();
  }

  static int Add(u32 bin, const char* name, u32 flags = 0, const V_t* pos = nullptr) {
    return RenderObj_AddCB(bin, flags, Note, const_cast<char*>(name), pos);
  }
  static std::vector<std::string> Frame() {
    gDrawn.clear();
    RenderMgr_Render();
    return gDrawn;
  }
  using Names = std::vector<std::string>;
};

TEST_F(RenderMgrTest, BinsAreDrawnInNumberOrderAndEmptiedByTheFrame) {
  Add(18, "cursor");
  Add(0, "first");
  Add(9, "person");
  Add(15, "overlay");
  Add(9, "decal");
  RenderObj_AddCB2(6, 0, NoteWord, const_cast<char*>("mesh "), 7, nullptr);
  EXPECT_EQ(RenderMgr_Get()->poolUsed, 6u);
  EXPECT_EQ(Frame(), (Names{"first", "mesh 7", "person", "decal", "overlay", "cursor"}));
  EXPECT_EQ(RenderMgr_Get()->poolUsed, 0u);
  EXPECT_EQ(RenderMgr_Get()->bins[9]->count, 0u);
  EXPECT_EQ(RenderMgr_Get()->bins[9]->peak, 2u);
  EXPECT_TRUE(Frame().empty());
}

TEST_F(RenderMgrTest, SortedBinsDrawFarToNearWithUnplacedCallbacksLast) {
  // Beyond about 4,600 units a scaled integer key of the squared distances
  // would overflow; the order must hold there too.
  const V_t near{3, 0, 0}, middle{0, 40, 0}, far{0, 0, -9000}, farthest{20000, 0, 0};
  // The squared distances are 9, 1,600, 81 million and 400 million. Counted in hundredths the last
  // two pass 2,147,483,647, the largest signed 32-bit integer, and a wrapped key would lose the
  // order.
  Add(11, "unplaced");
  Add(11, "near", 0, &near);
  Add(11, "farthest", 0, &farthest);
  Add(11, "middle", 0, &middle);
  Add(11, "far", 0, &far);
  // An unsorted bin keeps the order of queuing.
  Add(9, "b-near", 0, &near);
  Add(9, "b-far", 0, &far);
  EXPECT_EQ(Frame(), (Names{"b-near", "b-far", "farthest", "far", "middle", "near", "unplaced"}));
}

TEST_F(RenderMgrTest, TheDistanceIsMeasuredFromTheCameraEye) {
  // From this eye a is 100 away and b only 10, so a comes first. Measured from the origin, a would
  // be at 0 and b at 90, and the order would turn round.
  Nimbra_CamEye = V_t{100, 0, 0};
  const V_t a{0, 0, 0}, b{90, 0, 0};
  Add(3, "b", 0, &b);
  Add(3, "a", 0, &a);
  EXPECT_EQ(Frame(), (Names{"a", "b"}));
}

TEST_F(RenderMgrTest, TheComparisonTakesDistancesCloserThanAHundredthAsEqual) {
  struct Case {
    f32 a, b;
    int sign;
  };
  const Case cases[] = {
      {5.0f, 5.0f, 0},     {5.0f, 5.009f, 0},  {5.02f, 5.0f, -1}, {5.0f, 5.02f, 1},
      {0.0f, 1.0f, 1},     {3.0e7f, 2.0e7f, -1}, {1.0e30f, 0.0f, -1},
  };
  for (const Case& c : cases) {
    RenderObj a{}, b{};
    a.distance = c.a;
    b.distance = c.b;
    const int r = RenderHdr_Cmp1(&a, &b);
    // Only the sign is compared, since a sort needs no more. -1 means that the first object is
    // farther and is drawn first.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " against " << c.b;
  }
}

TEST_F(RenderMgrTest, FiltersOfTheFinishMoveAndTheDeathSequenceHoldInEveryBin) {
  struct Case {
    bool finishMove, deathSequence;
    Names drawn;
  };
  // A finish-move object needs the finish move on; during the death sequence an object also needs
  // the death flag. So with the death sequence alone "both" is left out, as the finish move is
  // off. Each list holds its names twice, once for bin 5 and once for bin 16.
  const Case cases[] = {
      {false, false, {"plain", "death", "plain", "death"}},
      {true, false, {"plain", "finish", "death", "both", "plain", "finish", "death", "both"}},
      {false, true, {"death", "death"}},
      {true, true, {"death", "both", "death", "both"}},
  };
  for (const Case& c : cases) {
    RenderMgr_SetFinishMove(c.finishMove);
    RenderMgr_SetDeathSequence(c.deathSequence);
    EXPECT_EQ(RenderMgr_IsFinishMove() != 0, c.finishMove);
    for (u32 bin : {5u, 16u}) {
      Add(bin, "plain");
      Add(bin, "finish", RENDEROBJ_FLAG_FINISH_MOVE_ONLY);
      Add(bin, "death", RENDEROBJ_FLAG_DEATH_SEQUENCE);
      Add(bin, "both", RENDEROBJ_FLAG_FINISH_MOVE_ONLY | RENDEROBJ_FLAG_DEATH_SEQUENCE | 0x10000);
    }
    EXPECT_EQ(Frame(), c.drawn) << "finish move " << c.finishMove << ", death sequence " << c.deathSequence;
  }
}

TEST_F(RenderMgrTest, TheThousandAndFirstObjectOfAFrameIsRefusedWithAMessage) {
  // Adds up the answers of 1, so 1000 means that none was refused. The objects are spread over
  // four bins, 250 in each, so that the pool runs out and not a bin.
  u32 queued = 0;
  for (u32 bin : {3u, 4u, 6u, 7u})
    for (u32 i = 0; i < 250; ++i) queued += Add(bin, "x");
  EXPECT_EQ(queued, 1000u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Add(5, "refused"), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("RenderMgr ObjectPool overflows, nMax=1000"),
            std::string::npos);
  EXPECT_EQ(Frame().size(), 1000u);
  EXPECT_EQ(Add(5, "next frame"), 1);
  EXPECT_EQ(Frame(), (Names{"next frame"}));
}

TEST_F(RenderMgrTest, AFullBinRefusesTheObjectAndGivesThePoolObjectBack) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Add(2, "sky"), 1);
  EXPECT_EQ(Add(2, "sixth"), 0);
  // A pool object kept by the refused sixth call would make this 6, and refusals would use up the
  // pool for the other bins.
  EXPECT_EQ(RenderMgr_Get()->poolUsed, 5u);
  EXPECT_EQ(Add(5, "elsewhere"), 1);
  EXPECT_EQ(Frame(), (Names{"sky", "sky", "sky", "sky", "sky", "elsewhere"}));
}

TEST_F(RenderMgrTest, SkippedFirstBinsTakeNothingUntilTheCountIsCleared) {
  RenderMgr_SkipFirstBins(15);
  EXPECT_EQ(Add(14, "scene"), 0);
  EXPECT_EQ(Add(15, "iris"), 1);
  // Bins run from 0 to 18, so 19 is refused for its number and not for the skip.
  EXPECT_EQ(Add(19, "no such bin"), 0);
  EXPECT_EQ(RenderMgr_Get()->poolUsed, 1u);
  EXPECT_EQ(Frame(), (Names{"iris"}));
  RenderMgr_SkipFirstBins(0);
  EXPECT_EQ(Add(0, "scene"), 1);
}

TEST(RenderMgrAbsentTest, WithoutAManagerNothingIsQueuedOrDrawn) {
  // A plain TEST has no fixture to create a manager; one left behind by an earlier case would stop
  // this one here.
  ASSERT_EQ(RenderMgr_Get(), nullptr);
  EXPECT_EQ(RenderObj_AddCB(5, 0, Note, nullptr, nullptr), 0);
  RenderMgr_Update(0.1f);
  RenderMgr_Render();
  EXPECT_EQ(RenderMgr_IsFinishMove(), 0);
}

TEST_F(RenderMgrTest, FogIsOffInTheScreenBinsAndDepthWritesForcedInBin4) {
  for (u32 bin = 0; bin < RENDERMGR_NUM_BINS; ++bin) {
    // Static because the queue keeps the pointers until Frame draws, after the loop body has
    // ended. Four characters hold two digits and the terminating zero.
    static char names[RENDERMGR_NUM_BINS][4];
    std::snprintf(names[bin], sizeof names[bin], "%u", bin);
    if (bin == 1 || bin == 10) continue;  // the shadow bins have set-ups of their own
    RenderObj_AddCB(bin, 0, NoteFog, names[bin], nullptr);
  }
  RenderObj_AddCB(4, 0, NoteDepthWrites, const_cast<char*>("4"), nullptr);
  RenderObj_AddCB(5, 0, NoteDepthWrites, const_cast<char*>("5"), nullptr);
  const Names drawn = Frame();
  EXPECT_EQ(drawn, (Names{"0 fog", "2 fog", "3 no fog", "4 fog", "4 forced", "5 fog", "5 normal", "6 fog",
                          "7 no fog", "8 fog", "9 fog", "11 fog", "12 fog", "13 fog", "14 fog", "15 no fog",
                          "16 no fog", "17 no fog", "18 fog"}));
  EXPECT_EQ(glIsEnabled(GL_FOG), 0) << "the frame ends with fog off";
  EXPECT_EQ(doForceDepthWriteEXT(), 0);
}

TEST_F(RenderMgrTest, AQueuedMeshIsDrawnWithTheMatrixItHadWhenQueued) {
  discwriter::MeshDescription quad = QuadMesh();
  quad.groups = {QuadGroup()};
  LoadedMesh mesh(quad);
  glMatrixMode(GL_MODELVIEW);
  // With the identity as the view, the matrix sent for drawing is the placement itself, and its x
  // can be read back as 7.
  glLoadIdentity();
  Mtx_t place;
  Mtx_EulerY(&place, 0.0f);
  place.m[3][0] = 7.0f;
  ASSERT_EQ(RenderObj_AddMtx(6, 0, mesh.Mesh(), &place), 1);
  // Changing the caller's matrix after queuing shows that the queue holds a copy: the distance
  // stays 7 squared, 49, and the draw below still uses 7.
  place.m[3][0] = -50.0f;
  EXPECT_FLOAT_EQ(RenderMgr_Get()->pool[0].distance, 49.0f);
  rec.Clear();
  RenderMgr_Render();
  ASSERT_FALSE(rec.Draws().empty());
  EXPECT_FLOAT_EQ(rec.Draws().back().state.posMtx[0][0][3], 7.0f);
}

TEST_F(RenderMgrTest, EmptyBin1StillClearsTheShadowFlagWhileEmptyBin10RunsNothing) {
  // Nothing is queued in this frame, so the flag can return to 0 only if bin 1's set-up runs for
  // an empty bin too.
  ShadowMapMgr_areMapsRendered = 1;
  rec.Clear();
  RenderMgr_Render();
  EXPECT_EQ(ShadowMapMgr_areMapsRendered, 0);
  EXPECT_EQ(rec.Count("GXSetColorUpdate"), 0) << "bin 10's set-up did not run";
}

TEST_F(RenderMgrTest, ReceiversInBin10AreDrawnOnlyWhenACasterRenderedMap0) {
  discwriter::MeshDescription quad = QuadMesh();
  quad.groups = {QuadGroup()};
  LoadedMesh mesh(quad);
  Mtx_t place;
  Mtx_EulerY(&place, 0.0f);
  ShadowMap* map = ShadowMap_New();
  ASSERT_NE(map, nullptr);
  const V_t light{0, 10, 0}, target{0, 0, 0};
  ShadowMap_SetLight(map, &light, &target, 1.0f);

  RenderObj_AddMtx(10, 0, mesh.Mesh(), &place);
  rec.Clear();
  RenderMgr_Render();
  EXPECT_TRUE(rec.Draws().empty()) << "no caster this frame";

  // The flag is set from inside bin 1 because that bin's set-up clears it first; set before the
  // frame, it would be lost. Bin 1 runs before bin 10, in time for the receivers.
  RenderObj_AddCB(1, 0, [](void*) { ShadowMapMgr_areMapsRendered = 1; }, nullptr, nullptr);
  // Queued again, because the first frame emptied bin 10 even though it drew nothing.
  RenderObj_AddMtx(10, 0, mesh.Mesh(), &place);
  rec.Clear();
  RenderMgr_Render();
  ASSERT_EQ(rec.Draws().size(), 1u);
  EXPECT_EQ(rec.Draws()[0].state.numTevStages, 2) << "the shadow projection's two stages";
  EXPECT_EQ(__gl.frameFlags & (GL_FRAME_SHADOW_PROJECTION | GL_FRAME_TEXGEN), 0u);
  EXPECT_EQ(__gl.colorWrites, 1);
}

TEST_F(RenderMgrTest, FogSetsFadeTowardsTheirTargetsOverFrames) {
  const V_t red{1, 0, 0};
  RenderMgr_SetFog(0, 100.0f, 340.0f, &red);
  const RenderFogSet* fog = RenderMgr_GetFogSet(0);
  // 300 units a second: 30 a frame of 0.1 s, never past the target.
  const f32 starts[] = {40, 70, 100, 100};
  // The set begins with a start of 10 and an end of 400, so the start climbs for three frames
  // while the end is down at its target after two.
  const f32 ends[] = {370, 340, 340, 340};
  f32 r = 0.094f;
  for (int frame = 0; frame < 4; ++frame) {
    RenderMgr_Update(0.1f);
    // Each frame closes a fifth of the gap: 0.094 + 0.906 * 0.2 = 0.2752 after the first. That is
    // the step of 0.1 s over a time constant of 0.5 s.
    r += (1.0f - r) * 0.2f;
    EXPECT_FLOAT_EQ(fog->start, starts[frame]) << "frame " << frame;
    EXPECT_FLOAT_EQ(fog->end, ends[frame]) << "frame " << frame;
    EXPECT_NEAR(fog->color[0], r, 1e-5f);
  }
  EXPECT_FLOAT_EQ(fog->color[3], 1.0f) << "alpha keeps its target";
  // A step longer than the time constant reaches the colour at once.
  RenderMgr_SetFogFadeSpeed(0.25f);
  // 0.3 / 0.25 is 1.2, which has to be held to 1; otherwise the colour would overshoot its target.
  RenderMgr_Update(0.3f);
  EXPECT_FLOAT_EQ(fog->color[0], 1.0f);
  EXPECT_FLOAT_EQ(fog->color[1], 0.0f);
  // The other set faded nowhere: it is where it started.
  EXPECT_FLOAT_EQ(RenderMgr_GetFogSet(1)->start, 10.0f);

  RenderMgr_Render();
  EXPECT_FLOAT_EQ(__gl.fogStart, 100.0f);
  EXPECT_FLOAT_EQ(__gl.fogEnd, 340.0f);
  EXPECT_EQ(__gl.fogColor[0], 255);
}

TEST_F(RenderMgrTest, ChoosingAFogSetCarriesWhatIsOnScreenOnlyOnAChange) {
  const V_t grey{0.5f, 0.5f, 0.5f}, blue{0, 0, 1};
  RenderMgr_SetFog(0, 50.0f, 200.0f, &grey);
  RenderMgr_Update(10.0f);  // set 0 reaches its target
  RenderMgr_SetFog(1, 5.0f, 60.0f, &blue);
  RenderMgr_ChooseFogSet(0, 1);  // already current: nothing, not even the carry
  EXPECT_EQ(RenderMgr_Get()->fogSet, 0u);
  // A carry would have made this 50, the start of set 0. SetFog changed only the targets of set 1,
  // so its start is still the initial 10.
  EXPECT_FLOAT_EQ(RenderMgr_GetFogSet(1)->start, 10.0f);

  RenderMgr_SetFog(1, 20.0f, 90.0f, &blue);
  RenderMgr_ChooseFogSet(1, 1);
  const RenderFogSet* rain = RenderMgr_GetFogSet(1);
  EXPECT_EQ(RenderMgr_Get()->fogSet, 1u);
  EXPECT_FLOAT_EQ(rain->start, 50.0f);
  EXPECT_FLOAT_EQ(rain->end, 200.0f);
  EXPECT_FLOAT_EQ(rain->color[0], 0.5f);
  RenderMgr_Update(0.1f);
  // One frame moves 30 units: 50 reaches its target of 20, while 200 gets to 170 on its way to 90.
  EXPECT_FLOAT_EQ(rain->start, 20.0f);
  EXPECT_FLOAT_EQ(rain->end, 170.0f);

  RenderMgr_ChooseFogSet(0, 0);  // back without carry: set 0 as it was
  // A carry would have brought set 1's start of 20 here.
  EXPECT_FLOAT_EQ(RenderMgr_GetFogSet(0)->start, 50.0f);
}

}  // namespace
