/*
 * Draws GX primitives with OpenGL into an off-screen colour and depth texture, and copies
 * rectangles of it out to textures and displayed frames. Init comes first, with a context current,
 * since it makes the buffers, samplers and copy programs that the rest uses. A draw turns the GX
 * state into a program key, finds or builds the program for that key, sets pipeline, uniforms and
 * textures, and streams its vertices and indices through rings of buffers. Draws and copies share
 * OpenGL's global state, so each sets what it depends on. GX rectangles count rows from the top,
 * so they are flipped for OpenGL.
 */
#include "host/gx/glrenderer.h"

#include <epoxy/gl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "host/gx/texcodec.h"
#include "host/os.h"

namespace gx {
namespace {

// These values index kUniformNames and each program's `loc` and `sent`, so a new entry needs its
// name at the same position in the table, and kUniformCount must stay last because it sizes all
// three.
enum Uniform {
  kPosMtx,
  kNrmMtx,
  kProj,
  kDepthScaleOffset,
  kPointSize,
  kTexMtx,
  kAmb,
  kMat,
  kLightPos,
  kLightDir,
  kLightColor,
  kLightA,
  kLightK,
  kTex,
  kReg,
  kKonst,
  kAlphaRef,
  kFogColor,
  kFogParams,
  kIndMtx,
  kIndScale,
  kUniformCount
};

constexpr const char* kUniformNames[kUniformCount] = {
    "uPosMtx",  "uNrmMtx",    "uProj",   "uDepthScaleOffset", "uPointSize", "uTexMtx", "uAmb",
    "uMat",     "uLightPos",  "uLightDir", "uLightColor",     "uLightA",    "uLightK", "uTex",
    "uReg",     "uKonst",     "uAlphaRef", "uFogColor",       "uFogParams", "uIndMtx",  "uIndScale"};

// Copy conversions, as the copy program's uMode.
enum CopyMode { kCopyRGBA8 = 0, kCopyRGB565 = 1, kCopyIntensity = 2, kCopyRGB5A3 = 3, kCopyZ8 = 4 };

// One triangle with corners (-1, -1), (3, -1) and (-1, 3) covers the whole viewport once clipped.
// The corners come from gl_VertexID, so the copy needs no vertex buffer.
constexpr const char* kCopyVertexSource = R"(#version 330 core
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The conversion of the colour q (0 to 255 a channel) a copy of each colour
// format makes: to its bits and back.
const char* CopyConversion(CopyMode mode) {
  switch (mode) {
    case kCopyRGB565:
      // The top bits are repeated in the freed low bits, so that full brightness stays 255 (31
      // gives 248 | 7). Red 200 becomes 25 in five bits and comes back as 200 | 6 = 206; green 100
      // becomes 25 in six bits and comes back as 101.
      return R"(  q = ivec3(q.r >> 3, q.g >> 2, q.b >> 3);
  q = ivec3((q.r << 3) | (q.r >> 2), (q.g << 2) | (q.g >> 4), (q.b << 3) | (q.b >> 2));
)";
    case kCopyRGB5A3:
      return R"(  q = q >> 3;
  q = (q << 3) | (q >> 2);
)";
    case kCopyIntensity:
      // The weights add up to 256, so white stays at 255 after the shift, while pure red 255 gives
      // 19635 >> 8 = 76. The single value fills all three channels.
      return R"(  q = ivec3((q.r * 77 + q.g * 150 + q.b * 29) >> 8);
)";
    default:
      return "";
  }
}

// Fragment (x, y) of the destination (row 0 at the top of the picture) takes
// source pixel (rect.x + x, top row of rect - y) of the frame buffer. One
// program a conversion: the software rasteriser runs every branch of a shader
// for every pixel (a branch on a uniform included), so a program that chose
// its conversion at run time paid for all five, and for a depth fetch, at
// every pixel of every copy.
std::string CopyFragmentSource(CopyMode mode) {
  std::string source = R"(#version 330 core
uniform sampler2D uColor;
uniform sampler2D uDepth;
uniform ivec4 uRect;
out vec4 fragColor;
void main() {
  ivec2 d = ivec2(gl_FragCoord.xy);
  ivec2 s = ivec2(uRect.x + d.x, uRect.y + uRect.w - 1 - d.y);
)";
  // The depth is scaled to 24 bits and its top eight are kept: 0.5 gives 0x7FFFFF, so 127. The
  // value goes to all four channels, alpha too, where the colour copies below write alpha 1.
  if (mode == kCopyZ8) {
    return source + R"(  float z = texelFetch(uDepth, s, 0).r;
  float v = float(uint(z * 16777215.0) >> 16u) / 255.0;
  fragColor = vec4(v);
}
)";
  }
  return source + "  ivec3 q = ivec3(round(texelFetch(uColor, s, 0).rgb * 255.0));\n" + CopyConversion(mode) +
         "  fragColor = vec4(vec3(q) / 255.0, 1.0);\n}\n";
}

// Returns 0 after reporting the compiler's log together with the source, which is generated text
// and can be read nowhere else. On success the caller owns the shader.
u32 CompileShader(GLenum type, const std::string& source) {
  const u32 shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    OSReport("GX: shader does not compile: %s\n%s\n", log, text);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Both shaders are compiled before either result is tested, so one run reports the errors of both.
// Returns 0 on failure with nothing left allocated; otherwise the caller owns the program.
u32 LinkProgram(const std::string& vertex, const std::string& fragment) {
  const u32 vs = CompileShader(GL_VERTEX_SHADER, vertex);
  const u32 fs = CompileShader(GL_FRAGMENT_SHADER, fragment);
  if (vs == 0 || fs == 0) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  const u32 program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deleting an attached shader only marks it: it lives as long as the program it is attached to,
  // so nobody has to remember the two names.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    OSReport("GX: program does not link: %s\n", log);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

GLenum CompareFunc(u32 fn) { return GL_NEVER + (fn & 7); }  // the same order in both

// A colour factor means the other side's colour: GX_BL_SRCCLR as the source factor is the
// destination's colour, and as the destination factor the source's. Hence `source`, which only the
// two colour cases read. The frame buffer stores no alpha and reads as 1, so GL_DST_ALPHA acts as
// one and its inverse as zero.
GLenum BlendFactor(u32 factor, bool source) {
  switch (factor) {
    case GX_BL_ZERO:
      return GL_ZERO;
    case GX_BL_ONE:
      return GL_ONE;
    case GX_BL_SRCCLR:
      return source ? GL_DST_COLOR : GL_SRC_COLOR;
    case GX_BL_INVSRCCLR:
      return source ? GL_ONE_MINUS_DST_COLOR : GL_ONE_MINUS_SRC_COLOR;
    case GX_BL_SRCALPHA:
      return GL_SRC_ALPHA;
    case GX_BL_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case GX_BL_DSTALPHA:
      return GL_DST_ALPHA;
    default:
      return GL_ONE_MINUS_DST_ALPHA;
  }
}

GLenum LogicOp(u32 op) {
  // The position in the table is the GX operation's number, so the order matters; the mask below
  // keeps an index within the sixteen entries.
  static const GLenum kOps[16] = {GL_CLEAR, GL_AND,  GL_AND_REVERSE, GL_COPY,     GL_AND_INVERTED, GL_NOOP,
                                  GL_XOR,   GL_OR,   GL_NOR,         GL_EQUIV,    GL_INVERT,       GL_OR_REVERSE,
                                  GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND, GL_SET};
  return kOps[op & 15];
}

GLenum WrapMode(u32 wrap) {
  return wrap == GX_REPEAT ? GL_REPEAT : wrap == GX_MIRROR ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
}

// Drops the mipmap half of a filter. Magnification takes only GL_NEAREST or GL_LINEAR, and
// MinFilter needs the same for objects without mipmaps.
GLenum Filter(u32 filter) {
  return filter == GX_NEAR || filter == GX_NEAR_MIP_NEAR || filter == GX_NEAR_MIP_LIN ? GL_NEAREST : GL_LINEAR;
}

// The minification filter: a mipmapped object's mipmap filters as they are
// (a texture without further levels has its maximum level at 0, so they
// draw level 0 alone); an object without mipmaps draws level 0.
GLenum MinFilter(const GXTexObj& obj) {
  if (!obj.mipmap) return Filter(obj.minFilter);
  switch (obj.minFilter) {
    case GX_NEAR_MIP_NEAR:
      return GL_NEAREST_MIPMAP_NEAREST;
    case GX_LIN_MIP_NEAR:
      return GL_LINEAR_MIPMAP_NEAREST;
    case GX_NEAR_MIP_LIN:
      return GL_NEAREST_MIPMAP_LINEAR;
    case GX_LIN_MIP_LIN:
      return GL_LINEAR_MIPMAP_LINEAR;
    default:
      return Filter(obj.minFilter);
  }
}

// Chooses the copy program by the destination's format. Formats not listed copy the colour
// unchanged, which is also how CopyDisp gets an exact picture by passing GX_TF_RGBA8.
CopyMode CopyModeOf(u32 format) {
  switch (format) {
    case GX_TF_RGB565:
      return kCopyRGB565;
    case GX_TF_RGB5A3:
      return kCopyRGB5A3;
    case GX_TF_I4:
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_IA8:
      return kCopyIntensity;
    case GX_TF_Z8:
      return kCopyZ8;
    default:
      return kCopyRGBA8;
  }
}

// A 3-by-4 matrix as a 4-by-4 one with the last row 0, 0, 0, 1.
void Expand34(const f32 m[3][4], f32 out[16]) {
  // Reads the matrix as twelve floats in a row. The result is still stored row by row, which is
  // why the uploads in SetUniforms pass GL_TRUE to have it transposed.
  for (int i = 0; i < 12; ++i) out[i] = (&m[0][0])[i];
  out[12] = out[13] = out[14] = 0.0f;
  out[15] = 1.0f;
}

void ColorToFloats(const GXColor& c, f32* out) {
  out[0] = c.r / 255.0f;
  out[1] = c.g / 255.0f;
  out[2] = c.b / 255.0f;
  out[3] = c.a / 255.0f;
}

}  // namespace

GLRenderer::GLRenderer(u32 scale) : mScale(scale < 1 ? 1 : scale) {}

// The context must be current on this thread, as all the names deleted here belong to it. Programs
// that failed to build stay in the lists with id 0 and are passed over.
GLRenderer::~GLRenderer() {
  for (auto& [hash, list] : mPrograms)
    for (auto& program : list)
      if (program->id) glDeleteProgram(program->id);
  for (auto& [address, frame] : mFrames) glDeleteTextures(1, &frame.texture);
  for (const CopyProgram& copy : mCopyPrograms)
    if (copy.id) glDeleteProgram(copy.id);
  glDeleteSamplers(GX_MAX_TEXMAP, mSamplers);
  mVertices.Release();
  mIndices.Release();
  glDeleteVertexArrays(1, &mVao);
  glDeleteVertexArrays(1, &mEmptyVao);
  glDeleteFramebuffers(1, &mEfb);
  glDeleteFramebuffers(1, &mCopyFbo);
  glDeleteTextures(1, &mEfbColor);
  glDeleteTextures(1, &mEfbDepth);
}

// Returns false when the frame buffer is incomplete, a copy program does not build, or OpenGL has
// an error pending at the end; the renderer is not usable then.
bool GLRenderer::Init() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Mesa's software rasteriser names itself llvmpipe. LevelLoaded uses the flag to decide whether
  // the driver's working memory is worth reserving. The null test is for glGetString failing.
  mSoftwareRasteriser = renderer != nullptr && std::strstr(renderer, "llvmpipe") != nullptr;
  const u32 w = kEfbWidth * mScale, h = kEfbHeight * mScale;
  glGenTextures(1, &mEfbColor);
  glBindTexture(GL_TEXTURE_2D, mEfbColor);
  // No destination alpha: reads of it give 1, as the processor's frame buffer.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  // OpenGL's default minification filter expects mipmaps, and a texture with level 0 alone would
  // count as incomplete under it, so the filters are set even though the copy programs fetch
  // single texels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenTextures(1, &mEfbDepth);
  glBindTexture(GL_TEXTURE_2D, mEfbDepth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &mEfb);
  glBindFramebuffer(GL_FRAMEBUFFER, mEfb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mEfbColor, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, mEfbDepth, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    OSReport("GX: the frame buffer cannot be made\n");
    return false;
  }
  // glClear obeys the scissor and the write masks, so these are opened first to have the whole of
  // both textures cleared.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glGenFramebuffers(1, &mCopyFbo);

  glGenVertexArrays(1, &mVao);
  glGenVertexArrays(1, &mEmptyVao);
  // The vertex array records the attribute pointers and the index buffer binding, so it has to be
  // bound while both are set up. mEmptyVao has neither: the core profile demands a bound vertex
  // array even for the copy's triangle, which reads no attributes.
  glBindVertexArray(mVao);
  mVertices.Init(GL_ARRAY_BUFFER, size_t{4} << 20);
  mIndices.Init(GL_ELEMENT_ARRAY_BUFFER, size_t{1} << 20);
  // StreamBuffer::Init leaves the last buffer it made bound, so the one that is written first is
  // bound again here.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndices.Buffer());
  PointAttributes();
  glBindVertexArray(0);

  glGenSamplers(GX_MAX_TEXMAP, mSamplers);
  // Lets the vertex shader set the size of points; otherwise OpenGL would use its fixed point size
  // and ignore it.
  glEnable(GL_PROGRAM_POINT_SIZE);
  glFrontFace(GL_CCW);
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, mLineWidthRange);

  for (int mode = 0; mode < kCopyModes; ++mode) {
    CopyProgram& copy = mCopyPrograms[mode];
    copy.id = LinkProgram(kCopyVertexSource, CopyFragmentSource(static_cast<CopyMode>(mode)));
    if (copy.id == 0) return false;
    copy.rectLoc = glGetUniformLocation(copy.id, "uRect");
    // The colour is read from unit 0 and the depth from unit 1, for good.
    glUseProgram(copy.id);
    glUniform1i(glGetUniformLocation(copy.id, "uColor"), 0);
    glUniform1i(glGetUniformLocation(copy.id, "uDepth"), 1);
  }
  glUseProgram(0);
  return glGetError() == GL_NO_ERROR;
}

// Programs are grouped by the key's hash and then compared by the whole key, so two keys with the
// same hash still get their own programs. `made` is only ever set to true: the caller starts it at
// false. The pointer returned stays good when the list grows, because the list holds owning
// pointers and not the programs themselves.
GLRenderer::Program* GLRenderer::GetProgram(const ProgramKey& key, bool* made) {
  auto& list = mPrograms[HashProgramKey(key)];
  for (auto& program : list)
    if (program->key == key) return program.get();
  *made = true;
  const u32 number = mProgramsMade.fetch_add(1, std::memory_order_relaxed) + 1;
  if (mLogPrograms.load(std::memory_order_relaxed)) OSReport("GX: program %u made: %s\n", number, DescribeProgramKey(key).c_str());
  const auto started = std::chrono::steady_clock::now();
  auto program = std::make_unique<Program>();
  program->key = key;
  program->id = LinkProgram(VertexShaderSource(key), FragmentShaderSource(key));
  // A location of -1 is ignored by the glUniform calls, so uniforms that a shader does not use
  // need no test. The empty `sent` entries differ in size from any value, so each uniform is sent
  // the first time.
  program->loc.resize(kUniformCount, -1);
  program->sent.resize(kUniformCount);
  if (program->id != 0) {
    for (int i = 0; i < kUniformCount; ++i) program->loc[i] = glGetUniformLocation(program->id, kUniformNames[i]);
    // Uniforms are set on the program in use. Texture map n is read from unit n in every program,
    // so this is done once here and never in SetUniforms.
    glUseProgram(program->id);
    const GLint units[GX_MAX_TEXMAP] = {0, 1, 2, 3, 4, 5, 6, 7};
    glUniform1iv(program->loc[kTex], GX_MAX_TEXMAP, units);
  }
  // A program that failed to build is kept as well, with id 0: its key is then found at the next
  // draw, which is skipped without compiling and reporting again.
  list.push_back(std::move(program));
  AddFirstDrawTime(started);
  return list.back().get();
}

void GLRenderer::AddFirstDrawTime(std::chrono::steady_clock::time_point since) {
  const auto took = std::chrono::steady_clock::now() - since;
  mFirstDrawNs.fetch_add(static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()),
                         std::memory_order_relaxed);
}

// Sets the whole fixed state for a draw, whatever the last draw set, since CopyRect and ClearRect
// change the framebuffer, scissor, depth, culling, blending and masks without putting them back.
void GLRenderer::ApplyPipeline(const GXState& s) {
  const int scale = static_cast<int>(mScale);
  glBindFramebuffer(GL_FRAMEBUFFER, mEfb);
  const f32* v = s.viewport;
  // The distance from the bottom edge: a viewport of height 100 whose top is at row 20 starts 120
  // rows below the top of the frame buffer.
  const f32 glY = static_cast<f32>(kEfbHeight) - v[1] - v[3];
  glViewport(static_cast<GLint>(std::lround(v[0] * scale)), static_cast<GLint>(std::lround(glY * scale)),
             static_cast<GLsizei>(std::lround(v[2] * scale)), static_cast<GLsizei>(std::lround(v[3] * scale)));
  glDepthRange(std::clamp(v[4], 0.0f, 1.0f), std::clamp(v[5], 0.0f, 1.0f));

  const int sx = static_cast<int>(s.scissor[0]), sy = static_cast<int>(s.scissor[1]);
  const int sw = static_cast<int>(s.scissor[2]), sh = static_cast<int>(s.scissor[3]);
  glEnable(GL_SCISSOR_TEST);
  // OpenGL rejects a negative width or height and would keep the previous scissor. With 0 instead,
  // an empty scissor lets nothing through.
  glScissor(sx * scale, (static_cast<int>(kEfbHeight) - sy - sh) * scale, std::max(sw, 0) * scale,
            std::max(sh, 0) * scale);

  // With the depth test off OpenGL writes no depth either, whatever zUpdate asks for below.
  if (s.zEnable) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(s.zFunc));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(s.zUpdate ? GL_TRUE : GL_FALSE);

  // Front and back are swapped on purpose: GX takes clockwise faces as front, while Init tells
  // OpenGL that counter-clockwise ones are.
  switch (s.cullMode) {
    case GX_CULL_FRONT:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      break;
    case GX_CULL_BACK:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
      break;
    case GX_CULL_ALL:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT_AND_BACK);
      break;
    default:
      glDisable(GL_CULL_FACE);
  }

  // An enabled logic operation overrides blending in OpenGL, so one left on by an earlier draw has
  // to go before the blend mode is chosen.
  glDisable(GL_COLOR_LOGIC_OP);
  switch (s.blendType) {
    case GX_BM_BLEND:
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(BlendFactor(s.blendSrc, true), BlendFactor(s.blendDst, false));
      break;
    case GX_BM_SUBTRACT:
      glEnable(GL_BLEND);
      // Destination minus source, clamped at 0: 200 in the frame buffer and 50 drawn leave 150.
      // The GX blend factors play no part in this mode.
      glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    case GX_BM_LOGIC:
      glDisable(GL_BLEND);
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(LogicOp(s.logicOp));
      break;
    default:
      glDisable(GL_BLEND);
  }
  const GLboolean color = s.colorUpdate ? GL_TRUE : GL_FALSE;
  glColorMask(color, color, color, s.alphaUpdate ? GL_TRUE : GL_FALSE);
  // Widths come in sixths of a pixel: 12 at scale 2 is 4 pixels. The result is held to the range
  // Init read from the driver, which may be as narrow as 1.
  const f32 lineWidth = static_cast<f32>(s.lineWidth) / 6.0f * static_cast<f32>(scale);
  glLineWidth(std::clamp(lineWidth, mLineWidthRange[0], mLineWidthRange[1]));
}

// A uniform is sent only when its value differs from what the program holds:
// most draws of a frame share matrices, lights and colours, and every upload
// makes the driver validate the program's constants again.
bool GLRenderer::Program::Changed(int uniform, const void* data, size_t bytes) {
  // Answering true also records the value as sent, so the caller must upload it at once. The
  // record belongs to the program because OpenGL keeps uniform values for each program separately.
  std::vector<u8>& last = sent[uniform];
  if (last.size() == bytes && std::memcmp(last.data(), data, bytes) == 0) return false;
  last.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + bytes);
  return true;
}

// The program must already be in use, as the glUniform calls act on the current one while `p` only
// supplies locations and the record of what was sent.
void GLRenderer::SetUniforms(Program& p, const GXState& s) {
  const auto& loc = p.loc;
  // Matrix numbers step by three, so 6 is slot 2, and the modulo keeps the slot within the ten
  // matrices: 30 comes back to slot 0. The normal matrix is taken from the same slot.
  const u32 slot = (s.currentMtx / 3) % 10;
  f32 m[16];
  Expand34(s.posMtx[slot], m);
  if (p.Changed(kPosMtx, m, sizeof m)) glUniformMatrix4fv(loc[kPosMtx], 1, GL_TRUE, m);
  if (p.Changed(kNrmMtx, s.nrmMtx[slot], sizeof s.nrmMtx[slot]))
    glUniformMatrix3fv(loc[kNrmMtx], 1, GL_TRUE, &s.nrmMtx[slot][0][0]);
  if (p.Changed(kProj, s.projection, sizeof s.projection))
    glUniformMatrix4fv(loc[kProj], 1, GL_TRUE, &s.projection[0][0]);
  const f32 depth[2] = {s.zScale, s.zOffset};
  if (p.Changed(kDepthScaleOffset, depth, sizeof depth)) glUniform2f(loc[kDepthScaleOffset], depth[0], depth[1]);
  // In sixths of a pixel like the line width, but never below one pixel: 3 at scale 1 would be 0.5
  // and is drawn as 1.
  const f32 pointSize = std::max(1.0f, static_cast<f32>(s.pointSize) / 6.0f * static_cast<f32>(mScale));
  if (p.Changed(kPointSize, &pointSize, sizeof pointSize)) glUniform1f(loc[kPointSize], pointSize);
  // The state's own matrices are compared, so the ten expansions are done only when one of them
  // has changed.
  if (p.Changed(kTexMtx, s.texMtx, sizeof s.texMtx)) {
    f32 tex[10][16];
    for (int i = 0; i < 10; ++i) Expand34(s.texMtx[i], tex[i]);
    glUniformMatrix4fv(loc[kTexMtx], 10, GL_TRUE, &tex[0][0]);
  }

  f32 amb[2][4], mat[2][4];
  for (int c = 0; c < 2; ++c) {
    ColorToFloats(s.ambColor[c], amb[c]);
    ColorToFloats(s.matColor[c], mat[c]);
  }
  if (p.Changed(kAmb, amb, sizeof amb)) glUniform4fv(loc[kAmb], 2, &amb[0][0]);
  if (p.Changed(kMat, mat, sizeof mat)) glUniform4fv(loc[kMat], 2, &mat[0][0]);
  // The record under kLightPos stands for all five light uniforms: a change in any light sends
  // them all. Sending one of the others separately would need a record of its own.
  if (p.Changed(kLightPos, s.lights, sizeof s.lights)) {
    f32 pos[8][3], dir[8][3], col[8][4], a[8][3], k[8][3];
    for (u32 i = 0; i < GX_MAX_LIGHT; ++i) {
      const GXLightObj& l = s.lights[i];
      for (int j = 0; j < 3; ++j) {
        pos[i][j] = l.pos[j];
        dir[i][j] = l.dir[j];
        a[i][j] = l.a[j];
        k[i][j] = l.k[j];
      }
      ColorToFloats(l.color, col[i]);
    }
    glUniform3fv(loc[kLightPos], 8, &pos[0][0]);
    glUniform3fv(loc[kLightDir], 8, &dir[0][0]);
    glUniform4fv(loc[kLightColor], 8, &col[0][0]);
    glUniform3fv(loc[kLightA], 8, &a[0][0]);
    glUniform3fv(loc[kLightK], 8, &k[0][0]);
  }

  // The colour registers and constants go as integers, where the ambient and material colours
  // above go as fractions of 255, so the shader can calculate with whole values.
  GLint regs[4][4], konst[4][4];
  for (int r = 0; r < 4; ++r) {
    regs[r][0] = s.tevRegs[r].r;
    regs[r][1] = s.tevRegs[r].g;
    regs[r][2] = s.tevRegs[r].b;
    regs[r][3] = s.tevRegs[r].a;
    konst[r][0] = s.kColors[r].r;
    konst[r][1] = s.kColors[r].g;
    konst[r][2] = s.kColors[r].b;
    konst[r][3] = s.kColors[r].a;
  }
  if (p.Changed(kReg, regs, sizeof regs)) glUniform4iv(loc[kReg], 4, &regs[0][0]);
  if (p.Changed(kKonst, konst, sizeof konst)) glUniform4iv(loc[kKonst], 4, &konst[0][0]);
  const GLint alphaRef[2] = {s.alphaRef0, s.alphaRef1};
  if (p.Changed(kAlphaRef, alphaRef, sizeof alphaRef)) glUniform2i(loc[kAlphaRef], alphaRef[0], alphaRef[1]);
  f32 fog[4];
  ColorToFloats(s.fogColor, fog);
  if (p.Changed(kFogColor, fog, sizeof fog)) glUniform4fv(loc[kFogColor], 1, fog);
  const f32 fogParams[4] = {s.fogStart, s.fogEnd, s.fogNear, s.fogFar};
  if (p.Changed(kFogParams, fogParams, sizeof fogParams)) glUniform4fv(loc[kFogParams], 1, fogParams);
  f32 indMtx[GX_MAX_INDTEXMTX][2][3], indScale[GX_MAX_INDTEXMTX];
  for (u32 m = 0; m < GX_MAX_INDTEXMTX; ++m) {
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) indMtx[m][r][c] = s.indMtx[m].m[r][c];
    // The scale is a power of two: an exponent of 3 gives 8, and -2 gives 0.25.
    indScale[m] = std::ldexp(1.0f, s.indMtx[m].scaleExp);
  }
  // Each matrix is sent as two rows of three floats, hence twice the number of matrices.
  if (p.Changed(kIndMtx, indMtx, sizeof indMtx)) glUniform3fv(loc[kIndMtx], 2 * GX_MAX_INDTEXMTX, &indMtx[0][0][0]);
  if (p.Changed(kIndScale, indScale, sizeof indScale)) glUniform1fv(loc[kIndScale], GX_MAX_INDTEXMTX, indScale);
}

// Bit n is set when some stage reads texture map n, directly or as its indirect map: maps 1 and 3
// give binary 1010. A texMap of GX_MAX_TEXMAP or more means that the stage reads no texture.
u32 GLRenderer::UsedTexMaps(const ProgramKey& key) {
  u32 used = 0;
  for (u32 i = 0; i < key.numTevStages; ++i) {
    if (key.stages[i].texMap < GX_MAX_TEXMAP) used |= 1u << key.stages[i].texMap;
    if (key.stages[i].indirect) used |= 1u << key.stages[i].indMap;
  }
  return used;
}

void GLRenderer::ResolveTextures(TextureCache& cache, const ProgramKey& key, const GXState& state,
                                 Textures* textures) {
  const u32 used = UsedTexMaps(key);
  for (u32 map = 0; map < GX_MAX_TEXMAP; ++map) {
    const TexMapState& t = state.texMaps[map];
    // The shift binds tighter than the `&`. Maps that the program does not read, or that have
    // nothing loaded, get 0 without asking the cache.
    textures->map[map] = (used & 1u << map) != 0 && t.loaded ? cache.Get(t.obj, state) : 0;
  }
}

// Goes by the maps of the program's own key, so `textures` must have been resolved with that same
// key. Wrapping and filters are set on a sampler object, which overrides the texture's own
// settings; one texture can thus be drawn with different settings through different maps.
void GLRenderer::BindTextures(const Program& p, const GXState& s, const Textures& textures) {
  const u32 used = UsedTexMaps(p.key);
  for (u32 map = 0; map < GX_MAX_TEXMAP; ++map) {
    if ((used & 1u << map) == 0) continue;
    const TexMapState& t = s.texMaps[map];
    glActiveTexture(GL_TEXTURE0 + map);
    glBindTexture(GL_TEXTURE_2D, textures.map[map]);
    const u32 sampler = mSamplers[map];
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, WrapMode(t.obj.wrapS));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, WrapMode(t.obj.wrapT));
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(t.obj));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, Filter(t.obj.magFilter));
    glBindSampler(map, sampler);
  }
  glActiveTexture(GL_TEXTURE0);
}

void GLRenderer::Draw(const GXState& state, const DrawBatch& batch) {
  if (batch.vertices.empty()) return;
  const ProgramKey key = MakeProgramKey(state);
  Textures textures;
  ResolveTextures(mTextures, key, state, &textures);
  DrawWith(state, batch, key, textures);
}

void GLRenderer::MakeProgram(const GXState& state) { MakeProgramOf(MakeProgramKey(state)); }

// Uses the same key as a draw of the state, so that draw finds the program ready. `made` is not
// needed here: GetProgram counts the building time itself.
void GLRenderer::MakeProgramOf(const ProgramKey& key) {
  bool made = false;
  GetProgram(key, &made);
}

void GLRenderer::DrawWith(const GXState& state, const DrawBatch& batch, const ProgramKey& key,
                          const Textures& textures) {
  if (batch.vertices.empty()) return;
  bool made = false;
  Program* program = GetProgram(key, &made);
  // A program that could not be built drops the draw and leaves the OpenGL state as it was.
  if (program->id == 0) return;
  // A new program's first draw has the driver make its code for the draw's
  // state: that counts with the program's making (read the clock only then,
  // not at every draw).
  const auto drawStarted = made ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  ApplyPipeline(state);
  glUseProgram(program->id);
  SetUniforms(*program, state);
  BindTextures(*program, state, textures);

  glBindVertexArray(mVao);
  // The distinct vertices, drawn through the index of each vertex given.
  const std::vector<u16>* indices = &batch.indices;
  GLenum mode = GL_POINTS;
  switch (batch.primitive) {
    case GX_QUADS:
      // Each quad as two triangles of the same winding.
      mQuadIndices.clear();
      // Corners a, b, c, d become a, b, c and a, c, d. Indices left over from an incomplete quad
      // are dropped: ten indices make two quads and the last two are ignored.
      for (size_t q = 0; q + 3 < batch.indices.size(); q += 4)
        for (int corner : {0, 1, 2, 0, 2, 3}) mQuadIndices.push_back(batch.indices[q + static_cast<size_t>(corner)]);
      indices = &mQuadIndices;
      mode = GL_TRIANGLES;
      break;
    case GX_TRIANGLES:
      mode = GL_TRIANGLES;
      break;
    case GX_TRIANGLESTRIP:
      mode = GL_TRIANGLE_STRIP;
      break;
    case GX_TRIANGLEFAN:
      mode = GL_TRIANGLE_FAN;
      break;
    case GX_LINES:
      mode = GL_LINES;
      break;
    case GX_LINESTRIP:
      mode = GL_LINE_STRIP;
      break;
    case GX_POINTS:
      mode = GL_POINTS;
      break;
    default:
      glBindVertexArray(0);
      return;
  }
  // Vertices at a whole number of vertices into their buffer: the draw's
  // indices count from there.
  bool switched = false;
  // Aligning to the vertex size, which need not be a power of two, makes the division by
  // sizeof(Vertex) below exact.
  const size_t vertexAt =
      mVertices.Write(batch.vertices.data(), batch.vertices.size() * sizeof(Vertex), sizeof(Vertex), &switched);
  // An attribute pointer keeps the buffer that was bound when it was set, so after a switch the
  // attributes would still read the old buffer. The flag is tested before the index write, which
  // resets it.
  if (switched) PointAttributes();
  const size_t indexAt = mIndices.Write(indices->data(), indices->size() * sizeof(u16), sizeof(u32), &switched);
  if (switched) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndices.Buffer());
  // The base vertex is added to each index: with the vertices written at vertex 30, index 2 reads
  // vertex 32. The indices can so stay 16 bits wide wherever the vertices lie in the buffer.
  glDrawElementsBaseVertex(mode, static_cast<GLsizei>(indices->size()), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(indexAt), static_cast<GLint>(vertexAt / sizeof(Vertex)));
  glBindVertexArray(0);
  if (made) AddFirstDrawTime(drawStarted);
}

// Makes a ring of buffers with storage but no contents. While one is filled, the GPU can still be
// reading the others, so a switch seldom has to wait.
void GLRenderer::StreamBuffer::Init(u32 bufferTarget, size_t bytes) {
  constexpr size_t kBuffers = 4;
  target = bufferTarget;
  capacity = bytes;
  slots.resize(kBuffers);
  for (Slot& slot : slots) {
    glGenBuffers(1, &slot.buffer);
    glBindBuffer(target, slot.buffer);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
}

void GLRenderer::StreamBuffer::Release() {
  for (Slot& slot : slots) {
    if (slot.fence != nullptr) glDeleteSync(static_cast<GLsync>(slot.fence));
    glDeleteBuffers(1, &slot.buffer);
  }
  slots.clear();
}

// Appends the data to the current buffer and returns its offset there; a piece is never split
// between buffers. `switched` tells the caller that the buffer has changed and its bindings must
// follow. The offset is rounded up to a multiple of `align`: with the head at 100 and an alignment
// of 36 it is 108.
size_t GLRenderer::StreamBuffer::Write(const void* data, size_t bytes, size_t align, bool* switched) {
  *switched = false;
  size_t at = (head + align - 1) / align * align;
  if (at + bytes > capacity) {
    // Fence the buffer behind its draws and take the next, once its draws are done.
    Slot& full = slots[current];
    full.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    current = (current + 1) % slots.size();
    Slot& next = slots[current];
    if (next.fence != nullptr) {
      // The flush bit sends the fence itself to the GPU; without it a fence still sitting in the
      // queue could be waited for without end.
      glClientWaitSync(static_cast<GLsync>(next.fence), GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
      glDeleteSync(static_cast<GLsync>(next.fence));
      next.fence = nullptr;
    }
    if (bytes > capacity) {
      // A draw larger than a buffer: every buffer grows to hold it.
      capacity = bytes;
      for (Slot& slot : slots) {
        glBindBuffer(target, slot.buffer);
        // New storage under the same buffer name. Draws already issued keep reading the old
        // storage, which the driver frees when they are done.
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
      }
    }
    at = 0;
    *switched = true;
  }
  glBindBuffer(target, slots[current].buffer);
  if (bytes > 0) {
    // Unsynchronised mapping skips the driver's own wait. That holds only because the head moves
    // forward alone within a buffer, and a buffer is started again only after its fence has
    // passed, so no pending draw reads this range. A mapping of zero bytes is an error, hence the
    // test above.
    void* p = glMapBufferRange(target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (p != nullptr) {
      std::memcpy(p, data, bytes);
      glUnmapBuffer(target);
    }
  }
  head = at + bytes;
  return at;
}

// Must be called with mVao bound, which records the pointers. Locations 0 and 1 are position and
// normal, 2 and 3 the colours, and those from 4 on the texture coordinates; the generated vertex
// shaders have to use the same numbers. Colour bytes are normalised, so 255 arrives as 1.0.
void GLRenderer::PointAttributes() {
  glBindBuffer(GL_ARRAY_BUFFER, mVertices.Buffer());
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, nrm)));
  for (u32 c = 0; c < 2; ++c) {
    glEnableVertexAttribArray(2 + c);
    glVertexAttribPointer(2 + c, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, clr) + 4 * c));
  }
  for (u32 t = 0; t < GX_MAX_TEXCOORD; ++t) {
    glEnableVertexAttribArray(4 + t);
    glVertexAttribPointer(4 + t, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, tex) + 8 * t));
  }
}

// Draws the rectangle of the frame buffer into `dst`, one pixel to one texel, with row 0 at the
// top. `dst` must already have storage, and the sizes given are in scaled pixels while `rect` is
// unscaled.
void GLRenderer::CopyRect(const u16 rect[4], u32 dst, u32 dstWidth, u32 dstHeight, u32 format) {
  const int scale = static_cast<int>(mScale);
  glBindFramebuffer(GL_FRAMEBUFFER, mCopyFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst, 0);
  glViewport(0, 0, static_cast<GLsizei>(dstWidth), static_cast<GLsizei>(dstHeight));
  // A copy takes the pixels as they are, so whatever the last draw left enabled is turned off. The
  // next draw's ApplyPipeline sets it all again.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_COLOR_LOGIC_OP);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const CopyProgram& copy = mCopyPrograms[CopyModeOf(format)];
  glUseProgram(copy.id);
  const int glY = static_cast<int>(kEfbHeight) - rect[1] - rect[3];
  glUniform4i(copy.rectLoc, rect[0] * scale, glY * scale, rect[2] * scale, rect[3] * scale);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, mEfbDepth);
  // Samplers from the last draw may still sit on units 0 and 1. One with a mipmap filter would
  // make these single-level textures incomplete, so the units go back to the textures' own
  // settings.
  glBindSampler(1, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, mEfbColor);
  glBindSampler(0, 0);
  glBindVertexArray(mEmptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  // Detaches the texture, so that drawing to mCopyFbo later cannot change it by accident.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

void GLRenderer::ClearRect(const u16 rect[4], const GXState& s) {
  const int scale = static_cast<int>(mScale);
  glBindFramebuffer(GL_FRAMEBUFFER, mEfb);
  // glClear is limited by the scissor, not by the viewport, so this is what confines the clear to
  // the rectangle. The masks are opened because a draw may have closed them.
  glEnable(GL_SCISSOR_TEST);
  glScissor(rect[0] * scale, (static_cast<int>(kEfbHeight) - rect[1] - rect[3]) * scale, rect[2] * scale,
            rect[3] * scale);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(s.clearColor.r / 255.0f, s.clearColor.g / 255.0f, s.clearColor.b / 255.0f, s.clearColor.a / 255.0f);
  // A 24-bit depth as a fraction: 0xFFFFFF gives 1.0, the far end. Higher bits of the value are
  // ignored.
  glClearDepth(static_cast<f64>(s.clearZ & 0xFFFFFF) / 16777215.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GLRenderer::CopyTex(const GXState& state, void* dest, bool clear) {
  CopyTexTo(state, CopyTexTarget(mTextures, state, dest), clear);
}

u32 GLRenderer::CopyTexTarget(TextureCache& cache, const GXState& state, void* dest) const {
  const u16* src = state.texCopySrc;
  // A destination of no size copies nothing: the copy only clears.
  const u32 w = state.texCopyDst[0], h = state.texCopyDst[1];
  if (dest == nullptr || w == 0 || h == 0 || src[2] == 0 || src[3] == 0) return 0;
  const u32 bytes = TexImageSize(w, h, state.texCopyFormat);
  // The texture has the scaled size of the source rectangle, whereas the byte count describes the
  // destination memory. When the format yields no size, four bytes a pixel are assumed: 64 by 32
  // gives 8192.
  return cache.CopyTarget(dest, src[2] * mScale, src[3] * mScale, bytes ? bytes : w * h * 4);
}

// Texture 0 means that there is nothing to copy, yet the clear still happens. The copy has to come
// first, as the clear wipes the pixels it reads.
void GLRenderer::CopyTexTo(const GXState& state, u32 texture, bool clear) {
  const u16* src = state.texCopySrc;
  if (texture != 0) CopyRect(src, texture, src[2] * mScale, src[3] * mScale, state.texCopyFormat);
  if (clear && src[2] > 0 && src[3] > 0) ClearRect(src, state);
}

// Also marks the end of a frame for the texture cache and the heap trimming, and does so before
// the early return, so a frame with an empty source still counts. A null `xfb` keeps no picture
// and only clears.
void GLRenderer::CopyDisp(const GXState& state, void* xfb, bool clear) {
  mTextures.NewFrame();
#if defined(__GLIBC__)
  // A trim takes milliseconds (a system call for every free block of every
  // heap), so it is done only when the heaps hold a peak's frees.
  if (mHeapTrims.FrameShown(HeapTrimSchedule::Clock::now()) && mHeapTrims.ShouldTrim(ReadHeapFigures())) {
    malloc_trim(0);
    // The figures are read again after the trim, so that later growth is measured from the trimmed
    // heap.
    mHeapTrims.Trimmed(ReadHeapFigures());
  }
#endif
  const u16* src = state.dispCopySrc;
  if (src[2] == 0 || src[3] == 0) return;
  if (xfb != nullptr) {
    Frame& frame = mFrames[xfb];
    const u32 w = src[2] * mScale, h = src[3] * mScale;
    if (frame.texture == 0) glGenTextures(1, &frame.texture);
    // Each display buffer address keeps its own texture, and its storage is made anew only when
    // the size changes, not every frame.
    if (frame.width != w || frame.height != h) {
      glBindTexture(GL_TEXTURE_2D, frame.texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      frame.width = w;
      frame.height = h;
    }
    CopyRect(src, frame.texture, w, h, GX_TF_RGBA8);
    mLastFrame = xfb;
  }
  if (clear) ClearRect(src, state);
}

void GLRenderer::InvalidateTextures(const void* start, u32 size) { mTextures.Invalidate(start, size); }

void GLRenderer::LevelLoaded(bool drawing) {
#if defined(__GLIBC__)
  // The trim comes before the refill below; the other way round it would hand the fresh reserve
  // back to the system.
  malloc_trim(0);
#endif
  if (mSoftwareRasteriser && drawing) mDriverReserve.Refill(kDriverReserveBytes);
  // The reserve is free and resident on purpose: growth towards a trim
  // counts from here, or the next look would give it straight back.
  mHeapTrims.Trimmed(ReadHeapFigures());
}

// Sends the queued commands on their way without waiting for them to be carried out.
void GLRenderer::Finish() { glFlush(); }

// Returns a copy. An address that no picture was copied to gives a default Frame, which ReadFrame
// recognises by its texture being 0.
GLRenderer::Frame GLRenderer::FrameAt(const void* xfb) const {
  auto it = mFrames.find(xfb);
  return it == mFrames.end() ? Frame{} : it->second;
}

// Returns false, with the outputs untouched, when no picture was copied to `xfb`. Otherwise gives
// four bytes a pixel at the scaled size, so 640 by 480 fills 1228800 bytes. The read waits until
// the drawing of that picture is done.
bool GLRenderer::ReadFrame(const void* xfb, std::vector<u8>* rgba, u32* width, u32* height) {
  const Frame frame = FrameAt(xfb);
  if (frame.texture == 0) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, mCopyFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame.texture, 0);
  rgba->resize(static_cast<size_t>(frame.width) * frame.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Texture row 0 is the top of the picture and glReadPixels starts there.
  glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  *width = frame.width;
  *height = frame.height;
  return true;
}

}  // namespace gx
