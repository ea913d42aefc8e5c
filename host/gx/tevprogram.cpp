/*
 * Turns the register state behind a draw into a compact key, and turns a key into the GLSL source
 * of a vertex and a fragment shader that do the console's lighting, texture coordinates, colour
 * stages, alpha test and fog. Making the key clears or bounds settings that the shaders would not
 * read, so states that draw alike tend to share one program. The source functions read nothing but
 * the key; values such as colours, matrices and references stay uniforms. Keys are compared and
 * hashed as raw bytes, so each byte of one has to be set.
 */
#include "host/gx/tevprogram.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace gx {
namespace {

// FNV-1a over the key's bytes.
u64 HashBytes(const void* data, size_t size) {
  // Reading through u8 takes the object as it lies in memory, padding included, so the caller must
  // have cleared any padding.
  const auto* p = static_cast<const u8*>(data);
  u64 h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Gathers shader text piece by piece. Formatted pieces go through the call operator, and text that
// must not be read as a format goes through Raw.
class Writer {
 public:
  // The attribute has the format string checked against its arguments; it counts from 2 because
  // the hidden this is argument 1.
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so the pass that writes needs a copy taken
    // before it.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A failed or empty format adds nothing; the copied list is still ended below.
    if (length > 0) {
      const size_t at = mText.size();
      // vsnprintf writes a closing zero as well, so the string grows by one byte more than the
      // text and is cut back afterwards.
      mText.resize(at + static_cast<size_t>(length) + 1);
      std::vsnprintf(mText.data() + at, static_cast<size_t>(length) + 1, format, again);
      mText.resize(at + static_cast<size_t>(length));
    }
    va_end(again);
  }
  void Raw(const char* text) { mText += text; }
  // Moves the text out, so it is the last call on a writer.
  std::string Take() { return std::move(mText); }

 private:
  std::string mText;
};

constexpr const char* kSwizzle = "rgba";

// Spells a swap table as a GLSL swizzle to hang on an ivec4: {0, 0, 0, 3} gives ".rrra". The masks
// keep each entry inside the four channel letters.
std::string Swizzle(const u8 table[4]) {
  return {'.', kSwizzle[table[0] & 3], kSwizzle[table[1] & 3], kSwizzle[table[2] & 3], kSwizzle[table[3] & 3]};
}

// Each entry is an ivec3 expression over the locals that the fragment shader's main declares. An
// alpha input is spread over three channels, so the colour formulas need no special case.
const char* ColorArg(u32 arg) {
  static const char* const kArgs[16] = {
      "prev.rgb", "ivec3(prev.a)", "r0.rgb", "ivec3(r0.a)", "r1.rgb", "ivec3(r1.a)", "r2.rgb", "ivec3(r2.a)",
      "tex.rgb", "ivec3(tex.a)", "ras.rgb", "ivec3(ras.a)", "ivec3(255)", "ivec3(128)", "konst.rgb", "ivec3(0)"};
  return kArgs[arg & 15];
}

// The scalar counterpart of ColorArg: eight choices, each an int expression.
const char* AlphaArg(u32 arg) {
  static const char* const kArgs[8] = {"prev.a", "r0.a", "r1.a", "r2.a", "tex.a", "ras.a", "konst.a", "0"};
  return kArgs[arg & 7];
}

// The order matches the loading of uReg[0] to uReg[3] at the start of the fragment shader's main,
// so a register's number means the same in both places.
const char* Register(u32 reg) {
  static const char* const kRegs[4] = {"prev", "r0", "r1", "r2"};
  return kRegs[reg & 3];
}

// The constant of a selection: a fraction of 255, a konst colour, or one
// channel of one.
std::string KonstColor(u32 sel) {
  static const int kFractions[8] = {255, 223, 191, 159, 128, 96, 64, 32};
  char text[64];
  if (sel < 8) {
    std::snprintf(text, sizeof text, "ivec3(%d)", kFractions[sel]);
  } else if (sel >= 12 && sel < 16) {
    // Selections 12 to 15 take the whole colour of constants 0 to 3.
    std::snprintf(text, sizeof text, "uKonst[%u].rgb", sel - 12);
  } else if (sel >= 16 && sel < 32) {
    // The low two bits pick the constant and the next two its channel: selection 22 is 6 past 16,
    // so constant 6 & 3 = 2 and channel 6 >> 2 = 1, giving uKonst[2].g.
    std::snprintf(text, sizeof text, "ivec3(uKonst[%u].%c)", (sel - 16) & 3, kSwizzle[(sel - 16) >> 2]);
  } else {
    // Selections 8 to 11, and those from 32 up, read as black.
    std::snprintf(text, sizeof text, "ivec3(0)");
  }
  return text;
}

// As KonstColor, but a single int: selections 12 to 15 name a whole colour, which has no scalar
// form here, so they give 0.
std::string KonstAlpha(u32 sel) {
  static const int kFractions[8] = {255, 223, 191, 159, 128, 96, 64, 32};
  char text[64];
  if (sel < 8)
    std::snprintf(text, sizeof text, "%d", kFractions[sel]);
  else if (sel >= 16 && sel < 32)
    std::snprintf(text, sizeof text, "uKonst[%u].%c", (sel - 16) & 3, kSwizzle[(sel - 16) >> 2]);
  else
    std::snprintf(text, sizeof text, "0");
  return text;
}

// The text lands inside the brackets of the stage formula, so the bias is added before the scale
// applies.
const char* Bias(u32 bias) { return bias == GX_TB_ADDHALF ? " + 128" : bias == GX_TB_SUBHALF ? " - 128" : ""; }

// Follows the closing bracket of the stage formula. The halving is a shift of a signed int, which
// keeps the sign: -3 >> 1 is -2.
const char* Scale(u32 scale) {
  switch (scale) {
    case GX_CS_SCALE_2:
      return " * 2";
    case GX_CS_SCALE_4:
      return " * 4";
    case GX_CS_DIVIDE_2:
      return " >> 1";
    default:
      return "";
  }
}

// Writes one stage as statements on main's locals: it fetches the texture, raster and constant
// inputs, picks the operands, works out colour and alpha, then stores both in registers that later
// stages read. Stages must be written in order, as each sees what the earlier ones stored.
void EmitStage(Writer& w, const ProgramKey::Stage& s, u32 n) {
  w("  // stage %u\n", n);
  if (s.texMap < GX_MAX_TEXMAP && s.texCoord < GX_MAX_TEXCOORD && s.indirect) {
    // The indirect texel's alpha, blue and green are s, t and u; the offset
    // is in texels of the stage's texture.
    w("  {\n    vec4 it = round(texture(uTex[%u], vTex%u.xy / (vTex%u.z != 0.0 ? vTex%u.z : 1.0)) * 255.0);\n",
      s.indMap, s.indCoord, s.indCoord, s.indCoord);
    // Bits 0, 1 and 2 of the bias centre s, t and u separately. With bias 5, s and u lose 128 and
    // t does not, so a texel byte of 128 means no offset in s and u.
    w("    vec3 stu = it.abg - vec3(%s, %s, %s);\n", s.indBias & 1 ? "128.0" : "0.0", s.indBias & 2 ? "128.0" : "0.0",
      s.indBias & 4 ? "128.0" : "0.0");
    // A matrix is two rows of three in uIndMtx with one scale beside it: matrix 1 uses rows 2 and
    // 3 and uIndScale[1].
    w("    vec2 off = vec2(dot(uIndMtx[%u], stu), dot(uIndMtx[%u], stu)) * uIndScale[%u];\n", 2 * s.indMtx,
      2 * s.indMtx + 1, s.indMtx);
    // GL coordinates run 0 to 1 across the image, so the offset in texels is divided by the
    // texture's size. The coordinate's own divide by z comes first, with 1 standing in for a zero
    // z.
    w("    vec2 st = vTex%u.xy / (vTex%u.z != 0.0 ? vTex%u.z : 1.0) + off / vec2(textureSize(uTex[%u], 0));\n",
      s.texCoord, s.texCoord, s.texCoord, s.texMap);
    w("    tex = ivec4(round(texture(uTex[%u], st) * 255.0))%s;\n  }\n", s.texMap, Swizzle(s.texSwap).c_str());
  } else if (s.texMap < GX_MAX_TEXMAP && s.texCoord < GX_MAX_TEXCOORD) {
    // The divide by z is done per fragment, after interpolation, for projected coordinates.
    // Scaling by 255 and rounding turns the sampled floats back into the bytes the integer
    // arithmetic works on.
    w("  tex = ivec4(round(texture(uTex[%u], vTex%u.xy / (vTex%u.z != 0.0 ? vTex%u.z : 1.0)) * 255.0))%s;\n",
      s.texMap, s.texCoord, s.texCoord, s.texCoord, Swizzle(s.texSwap).c_str());
  } else {
    // The stage may still name tex as an operand, so it gets a defined value rather than the
    // previous stage's texel.
    w("  tex = ivec4(0);\n");
  }
  // The two combined channels map to vColor0 and vColor1; any other channel selection gives zero.
  if (s.channel == GX_COLOR0A0 || s.channel == GX_COLOR1A1)
    w("  ras = ivec4(round(clamp(vColor%u, 0.0, 1.0) * 255.0))%s;\n", s.channel - GX_COLOR0A0,
      Swizzle(s.rasSwap).c_str());
  else
    w("  ras = ivec4(0);\n");
  w("  konst = ivec4(%s, %s);\n", KonstColor(s.kcsel).c_str(), KonstAlpha(s.kasel).c_str());
  // The first three operands are cut to eight bits while the last keeps its full signed value. A
  // register left at 300 by an unclamped stage reads as 44 in a, b or c, but as 300 in d.
  w("  ca = %s & 255; cb = %s & 255; cc = %s & 255; cd = %s;\n", ColorArg(s.colorIn[0]), ColorArg(s.colorIn[1]),
    ColorArg(s.colorIn[2]), ColorArg(s.colorIn[3]));
  w("  aa = %s & 255; ab = %s & 255; ac = %s & 255; ad = %s;\n", AlphaArg(s.alphaIn[0]), AlphaArg(s.alphaIn[1]),
    AlphaArg(s.alphaIn[2]), AlphaArg(s.alphaIn[3]));

  // The compares write neither bias nor scale. Their greater-than and equal forms share a case,
  // and the low bit of the operation tells them apart.
  switch (s.colorOp) {
    case GX_TEV_ADD:
    case GX_TEV_SUB:
      w("  cv = (cd %c TevLerp3(ca, cb, cc)%s)%s;\n", s.colorOp == GX_TEV_SUB ? '-' : '+', Bias(s.colorBias),
        Scale(s.colorScale));
      break;
    case GX_TEV_COMP_R8_GT:
    case GX_TEV_COMP_R8_EQ:
      w("  cv = cd + (ca.r %s cb.r ? cc : ivec3(0));\n", s.colorOp & 1 ? "==" : ">");
      break;
    case GX_TEV_COMP_GR16_GT:
    case GX_TEV_COMP_GR16_EQ:
      // Green is the high byte of the 16-bit value: red 1 and green 2 compare as 2 * 256 + 1 =
      // 513.
      w("  cv = cd + (((ca.g << 8) | ca.r) %s ((cb.g << 8) | cb.r) ? cc : ivec3(0));\n", s.colorOp & 1 ? "==" : ">");
      break;
    case GX_TEV_COMP_BGR24_GT:
    case GX_TEV_COMP_BGR24_EQ:
      w("  cv = cd + (((ca.b << 16) | (ca.g << 8) | ca.r) %s ((cb.b << 16) | (cb.g << 8) | cb.r) ? cc : ivec3(0));\n",
        s.colorOp & 1 ? "==" : ">");
      break;
    case GX_TEV_COMP_RGB8_GT:
      // Each channel is compared on its own: the bool vector becomes ones and zeros that keep or
      // drop the matching channel of cc.
      w("  cv = cd + ivec3(greaterThan(ca, cb)) * cc;\n");
      break;
    case GX_TEV_COMP_RGB8_EQ:
      w("  cv = cd + ivec3(equal(ca, cb)) * cc;\n");
      break;
    default:
      w("  cv = cd;\n");
  }
  // Without clamping the result is still held to a signed 11-bit range, -1024 to 1023, which later
  // stages can read through their last operand.
  w("  cv = clamp(cv, ivec3(%d), ivec3(%d));\n", s.colorClamp ? 0 : -1024, s.colorClamp ? 255 : 1023);

  // Reads the operands taken before the colour result is stored, so a stage whose colour and alpha
  // go to the same register does not see its own output.
  switch (s.alphaOp) {
    case GX_TEV_ADD:
    case GX_TEV_SUB:
      w("  av = (ad %c TevLerp(aa, ab, ac)%s)%s;\n", s.alphaOp == GX_TEV_SUB ? '-' : '+', Bias(s.alphaBias),
        Scale(s.alphaScale));
      break;
    // The compares of one, two or three colour bytes read the stage's colour
    // inputs; the last pair compares the alphas.
    case GX_TEV_COMP_R8_GT:
    case GX_TEV_COMP_R8_EQ:
      w("  av = ad + (ca.r %s cb.r ? ac : 0);\n", s.alphaOp & 1 ? "==" : ">");
      break;
    case GX_TEV_COMP_GR16_GT:
    case GX_TEV_COMP_GR16_EQ:
      w("  av = ad + (((ca.g << 8) | ca.r) %s ((cb.g << 8) | cb.r) ? ac : 0);\n", s.alphaOp & 1 ? "==" : ">");
      break;
    case GX_TEV_COMP_BGR24_GT:
    case GX_TEV_COMP_BGR24_EQ:
      w("  av = ad + (((ca.b << 16) | (ca.g << 8) | ca.r) %s ((cb.b << 16) | (cb.g << 8) | cb.r) ? ac : 0);\n",
        s.alphaOp & 1 ? "==" : ">");
      break;
    case GX_TEV_COMP_A8_GT:
    case GX_TEV_COMP_A8_EQ:
      w("  av = ad + (aa %s ab ? ac : 0);\n", s.alphaOp & 1 ? "==" : ">");
      break;
    default:
      w("  av = ad;\n");
  }
  // Alpha has a clamp switch of its own, apart from the colour's.
  w("  av = clamp(av, %d, %d);\n", s.alphaClamp ? 0 : -1024, s.alphaClamp ? 255 : 1023);
  w("  %s.rgb = cv;\n", Register(s.colorOut));
  w("  %s.a = av;\n", Register(s.alphaOut));
}

// The entries are printf formats: the caller puts the reference's name in for %s. The two constant
// entries have no place for it and ignore the argument.
const char* Comparison(u32 fn) {
  static const char* const kFns[8] = {"false", "a < %s", "a == %s", "a <= %s", "a > %s", "a != %s", "a >= %s",
                                      "true"};
  return kFns[fn & 7];
}

void EmitAlphaTest(Writer& w, const ProgramKey& key) {
  // Two tests that always pass let everything through under AND, OR and XNOR, so no code is
  // needed. Under XOR, true != true is false and every fragment is dropped, so that case must
  // still be written.
  if (key.alphaComp0 == GX_ALWAYS && key.alphaComp1 == GX_ALWAYS && key.alphaOp != GX_AOP_XOR) return;
  char t0[32], t1[32];
  std::snprintf(t0, sizeof t0, Comparison(key.alphaComp0), "uAlphaRef.x");
  std::snprintf(t1, sizeof t1, Comparison(key.alphaComp1), "uAlphaRef.y");
  static const char* const kOps[4] = {"&&", "||", "!=", "=="};
  // The comparison texts speak of a, hence the local copy of outA, which main must have declared
  // before this point.
  w("  {\n    int a = outA;\n    bool t0 = %s;\n    bool t1 = %s;\n    if (!(t0 %s t1)) discard;\n  }\n", t0, t1,
    kOps[key.alphaOp & 3]);
}

// Mixes the fog colour into main's color, which must already be declared as floats from 0 to 1.
// Bit 3 of the type picks the orthographic depth formula and the low three bits the curve, so type
// 10 is orthographic with curve 2, the linear default.
void EmitFog(Writer& w, u32 type) {
  if (type == GX_FOG_NONE) return;
  const bool ortho = type >= 8;
  const u32 fn = type & 7;
  w("  {\n");
  w("    float z = gl_FragCoord.z;\n");
  // Both forms turn window depth into eye distance, running from uFogParams.z at depth 0 to
  // uFogParams.w at depth 1. With 1 and 100, the perspective form gives 100 / 100 = 1 and 100 / 1
  // = 100. The floor of 1e-20 keeps the divisor from reaching zero.
  if (ortho)
    w("    float ze = uFogParams.z + z * (uFogParams.w - uFogParams.z);\n");
  else
    w("    float ze = uFogParams.z * uFogParams.w / max(uFogParams.w - z * (uFogParams.w - uFogParams.z), 1e-20);\n");
  w("    float span = uFogParams.y - uFogParams.x;\n");
  // x is 0 at the fog's start and 1 at its end. Where both are the same distance the fog becomes a
  // step there instead of a division by zero.
  w("    float x = span != 0.0 ? clamp((ze - uFogParams.x) / span, 0.0, 1.0) : (ze >= uFogParams.y ? 1.0 : 0.0);\n");
  // The exponential curves stop just short of the ends: curve 4 reaches 1 - 1/256 at x = 1, and
  // curve 6 starts from 1/256 at x = 0.
  switch (fn) {
    case 4:
      w("    float f = 1.0 - exp2(-8.0 * x);\n");
      break;
    case 5:
      w("    float f = 1.0 - exp2(-8.0 * x * x);\n");
      break;
    case 6:
      w("    float f = exp2(-8.0 * (1.0 - x));\n");
      break;
    case 7:
      w("    float f = exp2(-8.0 * (1.0 - x) * (1.0 - x));\n");
      break;
    default:
      w("    float f = x;\n");
  }
  // Only the colour is mixed; the fragment's alpha is left as the stages made it.
  w("    color = mix(color, uFogColor.rgb, f);\n  }\n");
}

// Writes the lighting of one part, "rgb" or "a", of colour channel n. The braces it writes give
// each call its own mat and lit, as main holds several such blocks. It relies on viewPos, viewNrm
// and the chan variables being declared earlier.
void EmitChannel(Writer& w, const ProgramKey::Chan& c, u32 n, const char* part) {
  const char* vtx = n == 0 ? "aClr0" : "aClr1";
  w("  {\n    vec4 mat = %s;\n", c.matSrc == GX_SRC_VTX ? vtx : n == 0 ? "uMat[0]" : "uMat[1]");
  // An unlit channel is its material alone. Nothing after this return is read from the key, which
  // is why MakeProgramKey may zero those fields.
  if (!c.enable) {
    w("    chan%u.%s = mat.%s;\n  }\n", n, part, part);
    return;
  }
  w("    vec4 lit = %s;\n", c.ambSrc == GX_SRC_VTX ? vtx : n == 0 ? "uAmb[0]" : "uAmb[1]");
  // Only lights in the mask get a call, so the shader has no loop or mask test. The shares are
  // summed first and clamped once below, so a negative share can still darken a bright sum.
  for (u32 i = 0; i < GX_MAX_LIGHT; ++i)
    if (c.lightMask & (1u << i)) w("    lit += Light(%u, viewPos.xyz, viewNrm, %u, %u);\n", i, c.diffFn, c.attnFn);
  w("    chan%u.%s = mat.%s * clamp(lit.%s, 0.0, 1.0);\n  }\n", n, part, part, part);
}

}  // namespace

// Compares padding too, so it holds for keys cleared whole before being filled, as MakeProgramKey
// does.
bool ProgramKey::operator==(const ProgramKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }

// Copies what shapes the shader's text and brings the rest to one fixed value. A new setting that
// the source functions read must be copied here, or states that need different shaders would share
// a key.
ProgramKey MakeProgramKey(const GXState& s) {
  ProgramKey key;
  // Clears padding and unused entries as well, as both the comparison and the hash run over the
  // whole object.
  std::memset(&key, 0, sizeof key);
  key.numChans = s.numChans > 2 ? 2 : s.numChans;
  key.numTexGens = s.numTexGens > GX_MAX_TEXCOORD ? GX_MAX_TEXCOORD : s.numTexGens;
  // At least one stage is kept because FragmentShaderSource reads the entry at numTevStages - 1.
  key.numTevStages = s.numTevStages < 1 ? 1 : s.numTevStages > GX_MAX_TEVSTAGE ? GX_MAX_TEVSTAGE : s.numTevStages;
  key.alphaComp0 = s.alphaComp0 & 7;
  key.alphaComp1 = s.alphaComp1 & 7;
  key.alphaOp = s.alphaOp & 3;
  key.fogType = static_cast<u8>(s.fogType & 15);
  for (u32 c = 0; c < key.numChans; ++c) {
    // A channel's colour controls are at c and its alpha controls at c + 2, the same layout
    // VertexShaderSource reads.
    for (u32 part : {c, c + 2}) {
      const ChanCtrl& in = s.chans[part];
      ProgramKey::Chan& out = key.chans[part];
      out.enable = in.enable ? 1 : 0;
      // With lighting off these fields never reach the shader, so leftovers are zeroed to keep
      // them from making another key. The material source still counts.
      out.ambSrc = out.enable ? in.ambSrc : 0;
      out.matSrc = in.matSrc;
      out.lightMask = out.enable ? in.lightMask : 0;
      out.diffFn = out.enable ? in.diffFn : 0;
      out.attnFn = out.enable ? in.attnFn : 0;
    }
  }
  for (u32 i = 0; i < key.numTexGens; ++i) {
    const TexGenState& in = s.texGens[i];
    key.texGens[i] = ProgramKey::TexGen{in.type, in.source, in.mtx, in.normalize};
  }
  for (u32 i = 0; i < key.numTevStages; ++i) {
    const TevStageState& in = s.tev[i];
    ProgramKey::Stage& out = key.stages[i];
    // A stage samples its texture only where an input reads it: a map and
    // coordinate left set by an earlier draw would otherwise make a second
    // key (and a second program made on first sight) for the same shader.
    const bool readsTexture = std::memchr(in.colorIn, GX_CC_TEXC, 4) != nullptr ||
                              std::memchr(in.colorIn, GX_CC_TEXA, 4) != nullptr ||
                              std::memchr(in.alphaIn, GX_CA_TEXA, 4) != nullptr;
    // The coordinate must be one the key generates: the shaders declare vTex only up to
    // numTexGens, and naming another would not compile.
    const bool textured = readsTexture && in.texMap < GX_MAX_TEXMAP && in.texCoord < GX_MAX_TEXCOORD &&
                          in.texCoord < key.numTexGens;
    out.texCoord = textured ? in.texCoord : GX_TEXCOORD_NULL;
    out.texMap = textured ? in.texMap : GX_TEXMAP_NULL;
    out.channel = in.channel;
    std::memcpy(out.colorIn, in.colorIn, 4);
    std::memcpy(out.alphaIn, in.alphaIn, 4);
    out.colorOp = in.colorOp;
    out.colorBias = in.colorBias;
    out.colorScale = in.colorScale;
    out.colorClamp = in.colorClamp ? 1 : 0;
    out.colorOut = in.colorOut & 3;
    out.alphaOp = in.alphaOp;
    out.alphaBias = in.alphaBias;
    out.alphaScale = in.alphaScale;
    out.alphaClamp = in.alphaClamp ? 1 : 0;
    out.alphaOut = in.alphaOut & 3;
    // The constant selections count only where an input reads the constant:
    // a selection left over from an earlier draw would make a second key
    // (and a second program made on first sight) for the same shader.
    const bool colorKonst = std::memchr(in.colorIn, GX_CC_KONST, 4) != nullptr;
    const bool alphaKonst = std::memchr(in.alphaIn, GX_CA_KONST, 4) != nullptr;
    out.kcsel = colorKonst ? in.kcsel : 0;
    out.kasel = alphaKonst ? in.kasel : 0;
    // The table's contents are stored, not its number, so two states that reach the same swizzle
    // through different tables get the same key.
    std::memcpy(out.rasSwap, s.swapTables[in.rasSwap & 3], 4);
    if (textured) std::memcpy(out.texSwap, s.swapTables[in.texSwap & 3], 4);
    // An indirect lookup needs a textured stage, one of the real offset matrices and an indirect
    // stage that is switched on. Otherwise indirect stays 0 and EmitStage writes the plain lookup.
    if (textured && in.indMtx >= GX_ITM_0 && in.indMtx < GX_ITM_0 + GX_MAX_INDTEXMTX && in.indStage < s.numIndStages &&
        in.indStage < GX_MAX_INDTEXSTAGE) {
      const IndStageState& ind = s.indStages[in.indStage];
      // The indirect stage's own coordinate must also be generated, for the same reason as the
      // stage's.
      if (ind.texCoord < key.numTexGens && ind.texMap < GX_MAX_TEXMAP) {
        out.indirect = 1;
        out.indCoord = ind.texCoord;
        out.indMap = ind.texMap;
        out.indBias = in.indBias & 7;
        out.indMtx = static_cast<u8>(in.indMtx - GX_ITM_0);
      }
    }
  }
  // With no stage sampling a texture the coordinates reach nothing.
  bool anyTextured = false;
  // A stage with an indirect lookup counts here too, since it is only marked indirect when it is
  // textured.
  for (u32 i = 0; i < key.numTevStages; ++i) anyTextured = anyTextured || key.stages[i].texMap != GX_TEXMAP_NULL;
  if (!anyTextured) {
    key.numTexGens = 0;
    std::memset(key.texGens, 0, sizeof key.texGens);
  }
  return key;
}

// Equal keys give equal hashes, but different keys may collide, so a lookup by hash still has to
// compare the keys.
u64 HashProgramKey(const ProgramKey& key) { return HashBytes(&key, sizeof key); }

// A one-line summary for people to read, headed by the low 32 bits of the hash. It leaves out
// stage operations, constants and swaps, and shows only the colour half of each channel, so two
// different keys can differ in the hash alone.
std::string DescribeProgramKey(const ProgramKey& key) {
  std::string text;
  char part[96];
  std::snprintf(part, sizeof part, "%08llx chans %u", static_cast<unsigned long long>(HashProgramKey(key) & 0xFFFFFFFFu),
                key.numChans);
  text += part;
  for (u32 c = 0; c < key.numChans && c < 4; ++c) {
    const ProgramKey::Chan& chan = key.chans[c];
    std::snprintf(part, sizeof part, " [lit %u lights %02x mat %u amb %u diff %u attn %u]", chan.enable, chan.lightMask,
                  chan.matSrc, chan.ambSrc, chan.diffFn, chan.attnFn);
    text += part;
  }
  std::snprintf(part, sizeof part, " texgens %u", key.numTexGens);
  text += part;
  for (u32 t = 0; t < key.numTexGens && t < GX_MAX_TEXCOORD; ++t) {
    const ProgramKey::TexGen& gen = key.texGens[t];
    std::snprintf(part, sizeof part, " [type %u src %u mtx %u]", gen.type, gen.source, gen.mtx);
    text += part;
  }
  std::snprintf(part, sizeof part, " stages %u", key.numTevStages);
  text += part;
  for (u32 s = 0; s < key.numTevStages && s < GX_MAX_TEVSTAGE; ++s) {
    const ProgramKey::Stage& st = key.stages[s];
    std::snprintf(part, sizeof part, " [map %u ch %u c %u,%u,%u,%u a %u,%u,%u,%u]", st.texMap, st.channel, st.colorIn[0],
                  st.colorIn[1], st.colorIn[2], st.colorIn[3], st.alphaIn[0], st.alphaIn[1], st.alphaIn[2],
                  st.alphaIn[3]);
    text += part;
  }
  std::snprintf(part, sizeof part, " alpha test %u/%u/%u fog %u", key.alphaComp0, key.alphaComp1, key.alphaOp,
                key.fogType);
  text += part;
  return text;
}

// Writes the attributes, uniforms and light helper first, then a main that transforms the
// position, lights the channels and generates the coordinates.
std::string VertexShaderSource(const ProgramKey& key) {
  Writer w;
  w("#version 330 core\n");
  w("layout(location = 0) in vec3 aPos;\nlayout(location = 1) in vec3 aNrm;\n");
  w("layout(location = 2) in vec4 aClr0;\nlayout(location = 3) in vec4 aClr1;\n");
  // All the coordinate attributes are declared whatever the key says, at locations 4 and up, so
  // the vertex layout is the same for every program.
  for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i) w("layout(location = %u) in vec2 aTex%u;\n", 4 + i, i);
  w("uniform mat4 uPosMtx;\nuniform mat3 uNrmMtx;\nuniform mat4 uProj;\n");
  w("uniform vec2 uDepthScaleOffset;\nuniform float uPointSize;\nuniform mat4 uTexMtx[10];\n");
  w("uniform vec4 uAmb[2];\nuniform vec4 uMat[2];\n");
  w("uniform vec3 uLightPos[8];\nuniform vec3 uLightDir[8];\nuniform vec4 uLightColor[8];\n");
  w("uniform vec3 uLightA[8];\nuniform vec3 uLightK[8];\n");
  w("out vec4 vColor0;\nout vec4 vColor1;\n");
  // These outputs must match the inputs FragmentShaderSource declares, so both loops run to the
  // same count.
  for (u32 i = 0; i < key.numTexGens; ++i) w("out vec3 vTex%u;\n", i);
  // One light's share: colour x diffuse term x attenuation. The spot form is
  // the angle polynomial over the distance polynomial; the specular form uses
  // the half-angle direction held in the light's direction.
  w.Raw(R"(vec4 Light(int i, vec3 P, vec3 N, int diffFn, int attnFn) {
  vec3 L = uLightPos[i] - P;
  float dist = length(L);
  vec3 Ld = dist > 0.0 ? L / dist : vec3(0.0);
  float nl = dot(N, Ld);
  float diff = diffFn == 0 ? 1.0 : (diffFn == 1 ? nl : max(nl, 0.0));
  float attn = 1.0;
  if (attnFn == 1) {
    float c = dot(-Ld, uLightDir[i]);
    float angle = max(uLightA[i].x + uLightA[i].y * c + uLightA[i].z * c * c, 0.0);
    float d = uLightK[i].x + uLightK[i].y * dist + uLightK[i].z * dist * dist;
    attn = angle / max(d, 1e-6);
  } else if (attnFn == 0) {
    float c = nl > 0.0 ? max(dot(N, normalize(uLightDir[i])), 0.0) : 0.0;
    float angle = max(uLightA[i].x + uLightA[i].y * c + uLightA[i].z * c * c, 0.0);
    float d = uLightK[i].x + uLightK[i].y * c + uLightK[i].z * c * c;
    attn = angle / max(d, 1e-6);
  }
  return uLightColor[i] * (diff * attn);
}
)");
  w("void main() {\n");
  w("  vec4 viewPos = uPosMtx * vec4(aPos, 1.0);\n");
  w("  vec3 viewNrm = uNrmMtx * aNrm;\n");
  w("  vec4 clip = uProj * viewPos;\n");
  // The processor's depth runs z/w = -1 (near) to 0 (far); window depth is
  // that plus one, then scaled and offset. OpenGL's clip z runs -w to w.
  w("  float depth = (clip.z + clip.w) * uDepthScaleOffset.x + uDepthScaleOffset.y * clip.w;\n");
  // With scale 1 and offset 0, a near point has clip.z = -w, so depth is 0 and z becomes -w; a far
  // point has clip.z = 0, so depth is w and z becomes w.
  w("  gl_Position = vec4(clip.xy, 2.0 * depth - clip.w, clip.w);\n");
  w("  gl_PointSize = uPointSize;\n");
  // Channels the key does not use stay zero, yet both outputs are always written, as the fragment
  // shader declares both.
  w("  vec4 chan0 = vec4(0.0);\n  vec4 chan1 = vec4(0.0);\n");
  for (u32 c = 0; c < key.numChans; ++c) {
    EmitChannel(w, key.chans[c], c, "rgb");
    EmitChannel(w, key.chans[c + 2], c, "a");
  }
  w("  vColor0 = chan0;\n  vColor1 = chan1;\n");
  for (u32 i = 0; i < key.numTexGens; ++i) {
    const ProgramKey::TexGen& g = key.texGens[i];
    // Sources other than the normal and the texture coordinates fall back to the position.
    const char* src = "vec4(aPos, 1.0)";
    // Declared outside the branches because src may point into it until the line is written.
    char texSrc[32];
    if (g.source == GX_TG_NRM) {
      src = g.normalize ? "vec4(normalize(aNrm), 1.0)" : "vec4(aNrm, 1.0)";
    } else if (g.source >= GX_TG_TEX0 && g.source < GX_TG_TEX0 + GX_MAX_TEXCOORD) {
      std::snprintf(texSrc, sizeof texSrc, "vec4(aTex%u, 1.0, 1.0)", g.source - GX_TG_TEX0);
      src = texSrc;
    }
    // Matrix numbers go up in threes: GX_TEXMTX0 + 6 selects uTexMtx[2]. Any other number passes
    // the source through untransformed.
    if (g.mtx >= GX_TEXMTX0 && g.mtx <= GX_TEXMTX9 && (g.mtx - GX_TEXMTX0) % 3 == 0)
      w("  vTex%u = (uTexMtx[%u] * %s).xyz;\n", i, (g.mtx - GX_TEXMTX0) / 3, src);
    else
      w("  vTex%u = (%s).xyz;\n", i, src);
    // A two-row matrix yields no divisor, so z is set to 1 and the fragment shader's divide
    // changes nothing.
    if (g.type == GX_TG_MTX2x4) w("  vTex%u.z = 1.0;\n", i);
  }
  w("}\n");
  return w.Take();
}

// Writes a main that loads the registers, runs the stages in order, applies the alpha test and
// then fog. The blend helpers come before main because the stages call them.
std::string FragmentShaderSource(const ProgramKey& key) {
  Writer w;
  w("#version 330 core\n");
  w("in vec4 vColor0;\nin vec4 vColor1;\n");
  for (u32 i = 0; i < key.numTexGens; ++i) w("in vec3 vTex%u;\n", i);
  w("uniform sampler2D uTex[8];\nuniform ivec4 uReg[4];\nuniform ivec4 uKonst[4];\n");
  w("uniform ivec2 uAlphaRef;\nuniform vec4 uFogColor;\nuniform vec4 uFogParams;\n");
  w("uniform vec3 uIndMtx[6];\nuniform float uIndScale[3];\n");
  // The blend helpers below stretch c from 0..255 to 0..256 by adding its top bit, then add 128 to
  // round before the shift. With a = 0, b = 255 and c = 128, c becomes 129 and (255 * 129 + 128)
  // >> 8 gives 128.
  w("out vec4 fragColor;\n");
  // The stage's blend of a and b by c, in bytes: c = 255 gives b exactly.
  w.Raw(R"(int TevLerp(int a, int b, int c) {
  c += c >> 7;
  return (a * (256 - c) + b * c + 128) >> 8;
}
ivec3 TevLerp3(ivec3 a, ivec3 b, ivec3 c) {
  c += c >> 7;
  return (a * (ivec3(256) - c) + b * c + ivec3(128)) >> 8;
}
)");
  w("void main() {\n");
  // The registers start from uniforms, so a stage may read one that no earlier stage has written.
  w("  ivec4 prev = uReg[0];\n  ivec4 r0 = uReg[1];\n  ivec4 r1 = uReg[2];\n  ivec4 r2 = uReg[3];\n");
  w("  ivec4 tex;\n  ivec4 ras;\n  ivec4 konst;\n  ivec3 ca, cb, cc, cd, cv;\n  int aa, ab, ac, ad, av;\n");
  for (u32 i = 0; i < key.numTevStages; ++i) EmitStage(w, key.stages[i], i);
  // The pixel is whatever the last stage wrote, which need not be prev, and its colour and alpha
  // may be in different registers.
  const ProgramKey::Stage& last = key.stages[key.numTevStages - 1];
  // An unclamped last stage can leave values from -1024 to 1023, so both parts are brought into
  // byte range before the test and the output.
  w("  ivec3 outC = clamp(%s.rgb, ivec3(0), ivec3(255));\n", Register(last.colorOut));
  w("  int outA = clamp(%s.a, 0, 255);\n", Register(last.alphaOut));
  // The test compares integer alpha with the integer references, before anything is turned into
  // floats.
  EmitAlphaTest(w, key);
  w("  vec3 color = vec3(outC) / 255.0;\n");
  EmitFog(w, key.fogType);
  w("  fragColor = vec4(color, float(outA) / 255.0);\n");
  w("}\n");
  return w.Take();
}

}  // namespace gx
