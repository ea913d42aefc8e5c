// The texture environment (TEV) stages, registers and swap tables.
#include "host/gx/calllog.h"
#include "host/gx/gx.h"

using gx::State;

namespace {

// Records how texture, rasterised colour, registers and constants are to be combined, as plain
// fields in the shared State(); no pixel is computed here. A setter that takes a stage, register
// or table number checks it before storing, so an out-of-range number leaves the state alone but
// the call is still logged. SendPrimitive hands State() to the back end once a primitive's last
// vertex is in, so a setting must be made before then to affect that primitive. Settings stay
// until overwritten, and GXSetTevOp overwrites the inputs and operations of its stage in one go.
bool ValidStage(u32 stage) { return stage < GX_MAX_TEVSTAGE; }

}  // namespace

void GXSetNumTevStages(u8 n) {
  State().numTevStages = n;
  GX_LOG("GXSetNumTevStages(%u)", n);
}

void GXSetTevOrder(u32 stage, u32 coord, u32 map, u32 channel) {
  if (ValidStage(stage)) {
    gx::TevStageState& t = State().tev[stage];
    t.texCoord = static_cast<u8>(coord);
    t.texMap = static_cast<u8>(map);
    t.channel = static_cast<u8>(channel);
  }
  GX_LOG("GXSetTevOrder(%u, %u, %u, %u)", stage, coord, map, channel);
}

void GXSetTevColorIn(u32 stage, u32 a, u32 b, u32 c, u32 d) {
  if (ValidStage(stage)) {
    // Slots 0 to 3 hold a, b, c and d in that order. The stage mixes a and b by c and adds d, so
    // swapping two slots changes the result. GXSetTevOp fills the same slots, and the later call
    // wins.
    u8* in = State().tev[stage].colorIn;
    in[0] = static_cast<u8>(a);
    in[1] = static_cast<u8>(b);
    in[2] = static_cast<u8>(c);
    in[3] = static_cast<u8>(d);
  }
  GX_LOG("GXSetTevColorIn(%u, %u, %u, %u, %u)", stage, a, b, c, d);
}

void GXSetTevAlphaIn(u32 stage, u32 a, u32 b, u32 c, u32 d) {
  if (ValidStage(stage)) {
    u8* in = State().tev[stage].alphaIn;
    in[0] = static_cast<u8>(a);
    in[1] = static_cast<u8>(b);
    in[2] = static_cast<u8>(c);
    in[3] = static_cast<u8>(d);
  }
  GX_LOG("GXSetTevAlphaIn(%u, %u, %u, %u, %u)", stage, a, b, c, d);
}

void GXSetTevColorOp(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out) {
  if (ValidStage(stage)) {
    // Touches only the colour half of the stage. The alpha half keeps its own operation, bias,
    // scale, clamp and output until GXSetTevAlphaOp or GXSetTevOp changes them.
    gx::TevStageState& t = State().tev[stage];
    t.colorOp = static_cast<u8>(op);
    t.colorBias = static_cast<u8>(bias);
    t.colorScale = static_cast<u8>(scale);
    t.colorClamp = clamp;
    t.colorOut = static_cast<u8>(out);
  }
  GX_LOG("GXSetTevColorOp(%u, %u, %u, %u, %u, %u)", stage, op, bias, scale, clamp, out);
}

void GXSetTevAlphaOp(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out) {
  if (ValidStage(stage)) {
    gx::TevStageState& t = State().tev[stage];
    t.alphaOp = static_cast<u8>(op);
    t.alphaBias = static_cast<u8>(bias);
    t.alphaScale = static_cast<u8>(scale);
    t.alphaClamp = clamp;
    t.alphaOut = static_cast<u8>(out);
  }
  GX_LOG("GXSetTevAlphaOp(%u, %u, %u, %u, %u, %u)", stage, op, bias, scale, clamp, out);
}

// The presets: the texture and the rasterised colour (or the previous stage's
// result after stage 0) combined in five fixed ways.
void GXSetTevOp(u32 stage, u32 mode) {
  // Logged ahead of the checks, so a call refused for its stage or its mode still appears.
  GX_LOG("GXSetTevOp(%u, %u)", stage, mode);
  if (!ValidStage(stage)) return;
  const bool first = stage == 0;
  // Stage 0 has no earlier stage to read from, so it starts from the rasterised colour.
  const u32 c = first ? GX_CC_RASC : GX_CC_CPREV;
  const u32 a = first ? GX_CA_RASA : GX_CA_APREV;
  gx::TevStageState& t = State().tev[stage];
  auto colorIn = [&](u32 p, u32 q, u32 r, u32 s) {
    t.colorIn[0] = static_cast<u8>(p);
    t.colorIn[1] = static_cast<u8>(q);
    t.colorIn[2] = static_cast<u8>(r);
    t.colorIn[3] = static_cast<u8>(s);
  };
  auto alphaIn = [&](u32 p, u32 q, u32 r, u32 s) {
    t.alphaIn[0] = static_cast<u8>(p);
    t.alphaIn[1] = static_cast<u8>(q);
    t.alphaIn[2] = static_cast<u8>(r);
    t.alphaIn[3] = static_cast<u8>(s);
  };
  switch (mode) {
    case GX_MODULATE:
      // With a and d zero only b * c is left: texture 0.5 times colour 0.5 gives 0.25.
      colorIn(GX_CC_ZERO, GX_CC_TEXC, c, GX_CC_ZERO);
      alphaIn(GX_CA_ZERO, GX_CA_TEXA, a, GX_CA_ZERO);
      break;
    case GX_DECAL:
      // Texture alpha is the mixing weight: at 0.25 the result is three quarters incoming colour
      // and one quarter texture. The incoming alpha passes through d unchanged.
      colorIn(c, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
      alphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, a);
      break;
    case GX_BLEND:
      // The texture pulls each channel of the incoming colour towards one: incoming 0.5 and
      // texture 0.5 give 0.5 * 0.5 + 0.5 = 0.75. Alpha is multiplied as for GX_MODULATE.
      colorIn(c, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
      alphaIn(GX_CA_ZERO, GX_CA_TEXA, a, GX_CA_ZERO);
      break;
    case GX_REPLACE:
      // Zero in a, b and c leaves d alone, so the incoming colour and alpha are dropped.
      colorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
      alphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
      break;
    case GX_PASSCLR:
      colorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, c);
      alphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, a);
      break;
    default:
      // An unknown mode leaves before the common settings below, so the stage keeps its earlier
      // set-up whole.
      return;
  }
  // The five presets differ only in their inputs. Resetting these fields keeps a bias or scale
  // from an earlier GXSetTevColorOp or GXSetTevAlphaOp from altering the preset.
  t.colorOp = t.alphaOp = GX_TEV_ADD;
  t.colorBias = t.alphaBias = GX_TB_ZERO;
  t.colorScale = t.alphaScale = GX_CS_SCALE_1;
  t.colorClamp = t.alphaClamp = 1;
  // The result has to land here because a preset on the next stage reads it back as GX_CC_CPREV
  // and GX_CA_APREV.
  t.colorOut = t.alphaOut = GX_TEVPREV;
}

void GXSetTevColor(u32 reg, GXColor color) {
  // The bytes widen to signed components, so this path can store only 0 to 255; negative or larger
  // values need GXSetTevColorS10. Both write the same four registers.
  if (reg < 4) State().tevRegs[reg] = GXColorS10{color.r, color.g, color.b, color.a};
  GX_LOG("GXSetTevColor(%u, %u, %u, %u, %u)", reg, color.r, color.g, color.b, color.a);
}

void GXSetTevColorS10(u32 reg, GXColorS10 color) {
  if (reg < 4) State().tevRegs[reg] = color;
  GX_LOG("GXSetTevColorS10(%u, %d, %d, %d, %d)", reg, color.r, color.g, color.b, color.a);
}

void GXSetTevKColor(u32 reg, GXColor color) {
  if (reg < 4) State().kColors[reg] = color;
  GX_LOG("GXSetTevKColor(%u, %u, %u, %u, %u)", reg, color.r, color.g, color.b, color.a);
}

void GXSetTevKColorSel(u32 stage, u32 sel) {
  if (ValidStage(stage)) State().tev[stage].kcsel = static_cast<u8>(sel);
  GX_LOG("GXSetTevKColorSel(%u, %u)", stage, sel);
}

void GXSetTevKAlphaSel(u32 stage, u32 sel) {
  if (ValidStage(stage)) State().tev[stage].kasel = static_cast<u8>(sel);
  GX_LOG("GXSetTevKAlphaSel(%u, %u)", stage, sel);
}

void GXSetTevSwapMode(u32 stage, u32 rasTable, u32 texTable) {
  if (ValidStage(stage)) {
    // Only the low two bits count, which keeps the number within the four swap tables: 5 selects
    // table 1.
    State().tev[stage].rasSwap = static_cast<u8>(rasTable & 3);
    State().tev[stage].texSwap = static_cast<u8>(texTable & 3);
  }
  GX_LOG("GXSetTevSwapMode(%u, %u, %u)", stage, rasTable, texTable);
}

void GXSetTevSwapModeTable(u32 table, u32 red, u32 green, u32 blue, u32 alpha) {
  if (table < 4) {
    u8* t = State().swapTables[table];
    // Each entry names the source channel, 0 to 3, for the output channel at its position; 0, 1,
    // 2, 3 in order changes nothing.
    t[0] = static_cast<u8>(red & 3);
    t[1] = static_cast<u8>(green & 3);
    t[2] = static_cast<u8>(blue & 3);
    t[3] = static_cast<u8>(alpha & 3);
  }
  GX_LOG("GXSetTevSwapModeTable(%u, %u, %u, %u, %u)", table, red, green, blue, alpha);
}

void GXSetNumIndStages(u8 n) {
  State().numIndStages = n;
  GX_LOG("GXSetNumIndStages(%u)", n);
}

void GXSetIndTexOrder(u32 indStage, u32 coord, u32 map) {
  if (indStage < GX_MAX_INDTEXSTAGE)
    State().indStages[indStage] = gx::IndStageState{static_cast<u8>(coord), static_cast<u8>(map)};
  GX_LOG("GXSetIndTexOrder(%u, %u, %u)", indStage, coord, map);
}

void GXSetIndTexMtx(u32 mtxId, const f32 offset[2][3], s8 scaleExp) {
  // Matrix ids start at GX_ITM_0, which is subtracted to get the array index. Other ids store
  // nothing.
  if (mtxId >= GX_ITM_0 && mtxId < GX_ITM_0 + GX_MAX_INDTEXMTX) {
    gx::IndMtxState& m = State().indMtx[mtxId - GX_ITM_0];
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] = offset[r][c];
    // The exponent is kept beside the matrix and not multiplied into it, so the stored elements
    // are exactly those given.
    m.scaleExp = scaleExp;
  }
  GX_LOG("GXSetIndTexMtx(%u, %g, %g, %g, %g, %g, %g, %d)", mtxId, static_cast<double>(offset[0][0]),
         static_cast<double>(offset[0][1]), static_cast<double>(offset[0][2]), static_cast<double>(offset[1][0]),
         static_cast<double>(offset[1][1]), static_cast<double>(offset[1][2]), scaleExp);
}

void GXSetTevIndirect(u32 tevStage, u32 indStage, u32 format, u32 biasSel, u32 matrixSel, u32 wrapS, u32 wrapT,
                      u8 addPrev, u8 utcLod, u32 alphaSel) {
  if (tevStage < GX_MAX_TEVSTAGE) {
    gx::TevStageState& t = State().tev[tevStage];
    t.indStage = static_cast<u8>(indStage);
    t.indFormat = static_cast<u8>(format);
    t.indBias = static_cast<u8>(biasSel);
    // GXSetTevDirect writes this same field, so whichever call comes last decides whether the
    // stage uses an indirect matrix.
    t.indMtx = static_cast<u8>(matrixSel);
  }
  GX_LOG("GXSetTevIndirect(%u, %u, %u, %u, %u, %u, %u, %u, %u, %u)", tevStage, indStage, format, biasSel, matrixSel,
         wrapS, wrapT, addPrev, utcLod, alphaSel);
}

void GXSetTevDirect(u32 stage) {
  // Only the matrix selection is switched off. The indirect stage, format and bias keep their old
  // values, and a later GXSetTevIndirect sets all four again.
  if (stage < GX_MAX_TEVSTAGE) State().tev[stage].indMtx = GX_ITM_OFF;
  GX_LOG("GXSetTevDirect(%u)", stage);
}
