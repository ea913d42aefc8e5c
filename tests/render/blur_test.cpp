// Blur, bloom and glow over the recording GX back end: the weights of their
// passes, which the pictures alone do not pin.
#include <set>

#include "render/gl/blur.h"
#include "tests/render/glfixture.h"

namespace {

class BlurTest : public GLLayerTest {
 protected:
  // The vertex alphas of each immediate-mode batch drawn, in order.
  std::vector<std::set<int>> BatchAlphas() const {
    std::vector<std::set<int>> out;
    for (const auto& d : rec.Draws()) {
      std::set<int> alphas;
      for (size_t k = 0; k < d.batch.Count(); ++k) alphas.insert(d.batch.At(k).clr[0][3]);
      out.push_back(alphas);
    }
    return out;
  }
};

TEST_F(BlurTest, GlowStepsFollowItsStrength) {
  struct Case {
    f32 strength;
    size_t draws;                 // quads and batches of shifted quads
    std::set<int> shiftedAlphas;  // of the first batch of shifted quads
  } cases[] = {
      {0.25f, 3, {}},                // n = 1: only the copy and the two scaled quads
      {0.97f, 5, {127, 99, 70}},     // taken as 1.0: n = 4, weights 0.5, 0.5 - 1/9, 0.5 - 2/9
      {0.0f, 0, {}},
  };
  for (const Case& c : cases) {
    rec.Clear();
    glFrameBufferEffectSetStrengthExt(c.strength);
    glFrameBufferEffectExt(GL_EFFECT_GLOW);
    const auto alphas = BatchAlphas();
    EXPECT_EQ(alphas.size(), c.draws) << c.strength;
    if (!c.shiftedAlphas.empty() && alphas.size() == 5) {
      EXPECT_EQ(alphas[2], c.shiftedAlphas);
      EXPECT_EQ(alphas[4], c.shiftedAlphas);
    }
  }
  // The stored strength keeps the glow's last vertical shift.
  glFrameBufferEffectSetStrengthExt(0.97f);
  glFrameBufferEffectExt(GL_EFFECT_GLOW);
  EXPECT_FLOAT_EQ(__gl.effectStrength, (2.0f * 3 - 0.5f) / 160.0f);
}

TEST_F(BlurTest, BlurBelowStrength04MixesBlurredAndSharpCopies) {
  struct Case {
    f32 strength;
    std::vector<std::set<int>> last;  // the alphas of the quads drawn back
  } cases[] = {
      {0.2f, {{127}, {127}}},  // k = 0.5: the blurred corner and the sharp frame at half
      {1.0f, {{255}}},
  };
  for (const Case& c : cases) {
    rec.Clear();
    glFrameBufferEffect_Blur(c.strength);
    const auto alphas = BatchAlphas();
    ASSERT_GE(alphas.size(), 7u + c.last.size());
    EXPECT_EQ(std::vector<std::set<int>>(alphas.end() - static_cast<long>(c.last.size()), alphas.end()), c.last)
        << c.strength;
    EXPECT_EQ(alphas[0], std::set<int>{45});  // the base quad at 0.18
  }
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

}  // namespace
