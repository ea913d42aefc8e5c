// GLSL programs made from the processor's state: the key holds every setting
// that changes the program's text (channel controls, texture-coordinate
// generation, TEV stages with their swap tables, alpha compare, fog type);
// values that do not (matrices, colours, registers, references, indirect
// matrices) are uniforms.
#pragma once

#include <string>

#include "host/gx/gxstate.h"

namespace gx {

struct ProgramKey {
  struct Chan {
    u8 enable, ambSrc, matSrc, lightMask, diffFn, attnFn;
  };
  struct TexGen {
    u8 type, source, mtx, normalize;
  };
  struct Stage {
    u8 texCoord, texMap, channel;
    u8 colorIn[4], alphaIn[4];
    u8 colorOp, colorBias, colorScale, colorClamp, colorOut;
    u8 alphaOp, alphaBias, alphaScale, alphaClamp, alphaOut;
    u8 kcsel, kasel;
    u8 rasSwap[4], texSwap[4];
    // Indirect offset of the texture coordinate: indirect 1 when on, with the
    // indirect stage's coordinate and map, the bias bits and matrix 0 to 2.
    u8 indirect, indCoord, indMap, indBias, indMtx;
  };

  u8 numChans;
  u8 numTexGens;
  u8 numTevStages;
  u8 alphaComp0, alphaComp1, alphaOp;
  u8 fogType;
  u8 pad;
  Chan chans[4];
  TexGen texGens[GX_MAX_TEXCOORD];
  Stage stages[GX_MAX_TEVSTAGE];

  bool operator==(const ProgramKey& other) const;
};

// The key of the state; fields that the state leaves unused are zero, so
// equal looks give equal keys.
ProgramKey MakeProgramKey(const GXState& state);
u64 HashProgramKey(const ProgramKey& key);
// One line naming what the key holds: channels and their lights, texture
// coordinates, stages with their inputs and maps, the alpha test and fog.
std::string DescribeProgramKey(const ProgramKey& key);

// GLSL 3.30 core sources for a key. Vertex attributes: 0 position, 1 normal,
// 2 and 3 colours (normalised bytes), 4 to 11 texture coordinates.
std::string VertexShaderSource(const ProgramKey& key);
std::string FragmentShaderSource(const ProgramKey& key);

}  // namespace gx
