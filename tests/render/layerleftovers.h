// What the drawing layer's start (wiiglInit) leaves as it finds it, put back
// to a new process's values as a case ends, so that the next case, in any
// order, starts from them: the attenuation terms and the stages' texture
// matrices that cases set.
#pragma once

#include "render/gl/gl.h"
#include "render/gl/glstate.h"

inline void PutBackWhatTheLayerStartKeeps() {
  __gl.attnConstant = __gl.attnLinear = __gl.attnQuadratic = 0.0f;
  wiiglSetAttenuationNumerator(1.0f);
  for (TextureStage_t& stage : __gl.stages) {
    if (stage.matrices == nullptr) continue;
    stage.matrices->top = 0;
    stage.matrices->LoadIdentity44();
  }
}
