/*
 * Checks a rendered picture against a stored PNG, or overwrites that PNG when the environment asks
 * for it, and on a mismatch saves the picture and explains the difference in the assertion
 * message.
 */
#include "tests/render/golden.h"

#include <cstdlib>
#include <filesystem>

#include "host/gx/pngfile.h"

testing::AssertionResult MatchesGolden(const std::string& name, const std::vector<u8>& rgba, u32 width,
                                       u32 height, int tolerance) {
  const std::string golden = std::string(BRISVANE_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("BRISVANE_UPDATE_GOLDENS");
  // Only the exact value 1 updates; any other setting still compares.
  if (update != nullptr && std::string(update) == "1") {
    if (!gx::WritePng(golden.c_str(), rgba.data(), width, height))
      return testing::AssertionFailure() << "cannot write " << golden;
    return testing::AssertionSuccess() << "wrote " << golden;
  }

  std::vector<u8> expected;
  u32 w = 0, h = 0;
  const bool read = gx::ReadPng(golden.c_str(), &expected, &w, &h);
  int worst = 0;
  size_t differing = 0;
  // Sizes must agree before the loop, which indexes both buffers with the same i.
  if (read && w == width && h == height) {
    for (size_t i = 0; i < rgba.size(); ++i) {
      const int d = std::abs(static_cast<int>(rgba[i]) - static_cast<int>(expected[i]));
      if (d > worst) worst = d;
      // The tolerance is inclusive: at 3, a difference of 3 passes and 4 counts.
      if (d > tolerance) ++differing;
    }
    if (differing == 0) return testing::AssertionSuccess();
  }
  std::filesystem::create_directories(BRISVANE_GOLDEN_OUT);
  const std::string actual = std::string(BRISVANE_GOLDEN_OUT) + "/" + name + ".png";
  gx::WritePng(actual.c_str(), rgba.data(), width, height);
  testing::AssertionResult failure = testing::AssertionFailure();
  // A failed read is reported first, since w and h mean nothing then.
  if (!read)
    failure << "no golden " << golden;
  else if (w != width || h != height)
    failure << "golden " << golden << " is " << w << "x" << h << ", the picture " << width << "x" << height;
  else
    failure << differing << " channel values differ from " << golden << " by more than " << tolerance
            << " (at most " << worst << ")";
  return failure << "; the picture is " << actual
                 << " (BRISVANE_UPDATE_GOLDENS=1 makes it the golden)";
}
