// What a look-at view's picture holds: whether a point lies inside the
// picture (its lens, its aim, the width the aspect gives), and the aim
// turned the least way that brings a point into it. The follow camera keeps
// the player it follows in its picture with these, and the view's rules
// (player/viewrules.h) judge every frame's picture with them.
#pragma once

#include "core/cam.h"
#include "core/snipmath.h"
#include "host/types.h"

namespace viewpicture {

// The share of the picture's half width and half height kept clear round a
// point that counts as shown: a chest on the picture's very edge is not.
inline constexpr f32 kEdgeMargin = 0.1f;

// Whether p lies in front of the eye within the picture, short of its edges
// by margin of the half width and half height.
bool InPicture(const Cam& cam, const V_t& p, f32 margin = kEdgeMargin);

// Turns the aim (the point looked at, at its distance) toward p, the least
// way that brings p inside the picture short of its edges by margin; the
// eye stays. Nothing when p is in the picture already or at the eye.
void TurnToShow(Cam* cam, const V_t& p, f32 margin = kEdgeMargin);

}  // namespace viewpicture
