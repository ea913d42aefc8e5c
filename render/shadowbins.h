// The set-up and clean-up of the shadow bins: bin 1 (shadow-map casters),
// bin 10 (receivers of the projected shadow map) and bin 13 (shadow volumes).
#pragma once

#include "render/renderobjbin.h"

// Clears ShadowMapMgr_areMapsRendered; runs every frame, even with bin 1 empty,
// and the casters queued there set it again.
void ShadowMapCreate_Pre(ObjBin* bin);
void ShadowMapCreate_Post(ObjBin* bin);
// With map 0's light set: map 0 for the projection (its depth copy, light
// view and range), texturing and blending on, alpha test off, the
// shadow colour (0, 0, 0, 64). Otherwise colour and depth writes off.
void ShadowMapProject_Pre(ObjBin* bin);
// Puts back what the receivers' bin changed.
void ShadowMapProject_Post(ObjBin* bin);
void ShadowVol_Pre(ObjBin* bin);
void ShadowVol_Post(ObjBin* bin);
