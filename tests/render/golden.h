// Golden-image comparison: a rendered picture against the PNG checked in
// under tests/render/golden/, channel by channel within a tolerance. Setting
// BRISVANE_UPDATE_GOLDENS=1 writes the pictures as the new goldens instead.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/types.h"

testing::AssertionResult MatchesGolden(const std::string& name, const std::vector<u8>& rgba, u32 width,
                                       u32 height, int tolerance = 3);
