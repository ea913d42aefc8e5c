// Lights and material as GX receives them.
#include "host/gx/gxstate.h"
#include "tests/render/glfixture.h"

namespace {

// 0.2 * 255 = 51. The whole list of calls is compared, so a second send of the same ambient would
// fail the test. A face other than GL_FRONT is ignored both ways: setting sends nothing, and
// asking leaves the caller's 5.0 in place.
TEST_F(GLLayerTest, AmbientAndMaterialAreSentOnChangeAndOnlyForTheFront) {
  const f32 ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_EQ(rec.Calls("GXSetChanAmbColor"), std::vector<std::string>{"GXSetChanAmbColor(4, 51, 51, 51, 255)"});
  const f32 red[4] = {1, 0, 0, 1};
  glMaterialfv(3, GL_DIFFUSE, red);
  EXPECT_EQ(rec.Count("GXSetChanMatColor"), 0);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, red);
  EXPECT_EQ(rec.Last("GXSetChanMatColor"), "GXSetChanMatColor(4, 255, 0, 0, 255)");
  f32 shininess = 5.0f;
  glGetMaterialfv(0, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 5.0f);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 0.0f);
}

TEST_F(GLLayerTest, LightSwitchesSendTheChannelForTheLightingState) {
  glEnable(GL_LIGHT0 + 2);
  glEnable(GL_LIGHT0 + 2);
  // Two enables with two calls each, one for the colour channel and one for the alpha channel.
  // While lighting is off the light mask goes out as 0, although light 2 is recorded.
  EXPECT_EQ(rec.Count("GXSetChanCtrl"), 4);  // adding always sends
  EXPECT_EQ(rec.Calls("GXSetChanCtrl")[0], "GXSetChanCtrl(0, 0, 1, 1, 0, 0, 2)");
  glEnable(GL_LIGHTING);
  EXPECT_EQ(rec.Last("GXSetChanCtrl"), "GXSetChanCtrl(2, 0, 1, 1, 0, 0, 2)");
  // Index 4 is the first call after those four. The mask is now 4, the bit of light 2 (1 << 2).
  EXPECT_EQ(rec.Calls("GXSetChanCtrl")[4], "GXSetChanCtrl(0, 1, 0, 0, 4, 2, 1)");
  glDisable(GL_LIGHT0 + 2);
  rec.Clear();
  glDisable(GL_LIGHT0 + 2);  // the mask is already empty
  EXPECT_EQ(rec.Count("GXSetChanCtrl"), 0);
}

// An attenuation term is merely stored; placing the light sends it along with the numerator held
// at that moment. Light 2 is loaded under its bit, 1 << 2 = 4.
TEST_F(GLLayerTest, PointLightsTakeTheirAttenuationWhenPlaced) {
  const f32 k = 0.5f;
  glLightfv(2, GL_LINEAR_ATTENUATION, &k);
  EXPECT_EQ(rec.Count("GXLoadLightObjImm"), 0);
  wiiglSetAttenuationNumerator(3.0f);
  const f32 position[4] = {1, 2, 3, 1};
  glLightfv(2, GL_POSITION, position);
  EXPECT_EQ(rec.Last("GXInitLightPos"), "GXInitLightPos(1, 2, 3)");
  EXPECT_EQ(rec.Last("GXInitLightAttn"), "GXInitLightAttn(3, 0, 0, 0, 0.5, 0)");
  EXPECT_EQ(rec.Last("GXLoadLightObjImm"), "GXLoadLightObjImm(4)");
  glLightfv(9, GL_POSITION, position);  // no such light
  EXPECT_EQ(rec.Count("GXLoadLightObjImm"), 1);
}

TEST_F(GLLayerTest, DirectionalLightsArePushedFarAlongTheirDirectionUnattenuated) {
  // A positional setup's terms would put a light 100000 units away out.
  const f32 k = 1.0f, position[4] = {1, 2, 3, 1};
  glLightfv(0, GL_LINEAR_ATTENUATION, &k);
  glLightfv(0, GL_POSITION, position);
  // A fourth component of 0 marks a direction. With the stored linear term of 1 the light would
  // shrink to 1 / 100000 at that distance, so constant terms are sent instead.
  const f32 direction[4] = {0, 1, 0, 0};
  glLightfv(0, GL_POSITION, direction);
  EXPECT_EQ(rec.Last("GXInitLightPos"), "GXInitLightPos(0, 100000, 0)");
  EXPECT_EQ(rec.Last("GXInitLightAttn"), "GXInitLightAttn(1, 0, 0, 1, 0, 0)");
}

TEST_F(GLLayerTest, EightLightsReachTheColourChannel) {
  glEnable(GL_LIGHTING);
  for (u32 n = 0; n < 8; ++n) {
    const f32 color[4] = {static_cast<f32>(n) / 8.0f, 0, 1, 1};
    const f32 position[4] = {static_cast<f32>(n), 0, 0, 1};
    glLightfv(n, GL_DIFFUSE, color);
    glLightfv(n, GL_POSITION, position);
    glEnable(GL_LIGHT0 + n);
  }
  EXPECT_EQ(rec.Last("GXSetChanCtrl"), "GXSetChanCtrl(2, 0, 1, 1, 0, 0, 2)");
  // The colour channel's call is the last but one, since the alpha channel's follows it. Eight
  // lights give the mask 255; dropping light 7 takes off 128 and leaves 127.
  EXPECT_EQ(rec.Calls("GXSetChanCtrl").end()[-2], "GXSetChanCtrl(0, 1, 0, 0, 255, 2, 1)");
  for (u32 n = 0; n < 8; ++n) {
    EXPECT_EQ(gx::State().lights[n].pos[0], static_cast<f32>(n));
    // The colour byte truncates: for n = 3, 3 * 255 / 8 = 95.
    EXPECT_EQ(gx::State().lights[n].color.r, n * 255 / 8);
  }
  glDisable(GL_LIGHT0 + 7);
  EXPECT_EQ(rec.Calls("GXSetChanCtrl").end()[-2], "GXSetChanCtrl(0, 1, 0, 0, 127, 2, 1)");
}

}  // namespace
