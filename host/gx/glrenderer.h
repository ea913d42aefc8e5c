// The OpenGL 3.3 core back end: draws the processor's primitives into an
// offscreen embedded frame buffer (640x480 times a scale factor, colour
// without alpha and 24-bit depth) with programs generated from the TEV setup,
// and carries out the copies to textures and to external frame buffers.
//
// Needs its OpenGL context current on the calling thread for its whole life.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/gx/backend.h"
#include "host/gx/heapreserve.h"
#include "host/gx/heaptrim.h"
#include "host/gx/tevprogram.h"
#include "host/gx/texcache.h"

namespace gx {

constexpr u32 kEfbWidth = 640;
constexpr u32 kEfbHeight = 480;

class GLRenderer : public Backend {
 public:
  explicit GLRenderer(u32 scale);
  ~GLRenderer() override;
  GLRenderer(const GLRenderer&) = delete;
  GLRenderer& operator=(const GLRenderer&) = delete;

  // Creates the frame buffer and the fixed objects; false when the context
  // lacks what they need.
  bool Init();

  void Draw(const GXState& state, const DrawBatch& batch) override;
  void CopyTex(const GXState& state, void* dest, bool clear) override;
  void CopyDisp(const GXState& state, void* xfb, bool clear) override;
  void InvalidateTextures(const void* start, u32 size) override;
  void Finish() override;
  void MakeProgram(const GXState& state) override;
  // Trims the heaps and, on the software rasteriser while drawing, tops the
  // drawing thread's heap up with kDriverReserveBytes of resident free
  // memory for its scenes.
  void LevelLoaded(bool drawing) override;
  static constexpr size_t kDriverReserveBytes = size_t{192} << 20;
  // The program of key made when there is none yet, nothing drawn; its time
  // counts with the first draws' (FirstDrawMs).
  void MakeProgramOf(const ProgramKey& key);

  // An external frame buffer as a texture, row 0 at the top of the picture;
  // texture 0 when nothing was copied to that address.
  struct Frame {
    u32 texture = 0;
    u32 width = 0;
    u32 height = 0;
  };
  Frame FrameAt(const void* xfb) const;
  const void* LastFrameAddress() const { return mLastFrame; }
  // Reads a frame's pixels as RGBA8 rows from the top; false when there is none.
  bool ReadFrame(const void* xfb, std::vector<u8>* rgba, u32* width, u32* height);

  u32 Scale() const { return mScale; }

  // The programs made so far, and the milliseconds of their first draws (the
  // program's compile and link, and the driver's code for the draw's state):
  // what a new effect's first frame costs the drawing. Read from any thread.
  u32 ProgramsMade() const { return mProgramsMade.load(std::memory_order_relaxed); }
  double FirstDrawMs() const { return static_cast<double>(mFirstDrawNs.load(std::memory_order_relaxed)) * 1e-6; }
  // While on, each program made is reported (numbered from 1 as ProgramsMade
  // counts them) with what its key holds, to find which draw a program made
  // in play belongs to. Set from any thread.
  void SetLogPrograms(bool on) { mLogPrograms.store(on, std::memory_order_relaxed); }

  // The renderer driven from another thread (gx/renderthread.h): that thread
  // keeps a texture cache of its own, reading memory when the GX calls run,
  // and hands the renderer the textures each draw samples and each copy
  // fills; the calls below need only the context.
  struct Textures {
    u32 map[GX_MAX_TEXMAP] = {};  // by texture map; 0 for none
  };
  // The maps a program of key samples, a bit each.
  static u32 UsedTexMaps(const ProgramKey& key);
  // The textures a draw with key samples, from cache.
  static void ResolveTextures(TextureCache& cache, const ProgramKey& key, const GXState& state, Textures* textures);
  void DrawWith(const GXState& state, const DrawBatch& batch, const ProgramKey& key, const Textures& textures);
  // The texture the copy the state describes fills, from cache; 0 when it
  // copies nothing (it may still clear).
  u32 CopyTexTarget(TextureCache& cache, const GXState& state, void* dest) const;
  void CopyTexTo(const GXState& state, u32 texture, bool clear);

 private:
  struct Program {
    ProgramKey key;
    u32 id = 0;
    // Uniform locations, in the order of kUniformNames.
    std::vector<s32> loc;
    // The values last sent to each uniform.
    std::vector<std::vector<u8>> sent;
    // True (and the value kept) when data differs from what was last sent.
    bool Changed(int uniform, const void* data, size_t bytes);
  };

  // The program of key, made when there is none yet (*made true then).
  Program* GetProgram(const ProgramKey& key, bool* made);
  // Adds the time since then to the first draws' (FirstDrawMs).
  void AddFirstDrawTime(std::chrono::steady_clock::time_point since);
  void ApplyPipeline(const GXState& state);
  void SetUniforms(Program& program, const GXState& state);
  void BindTextures(const Program& program, const GXState& state, const Textures& textures);
  // Copies a rectangle of the frame buffer (top-left origin, unscaled) into
  // texture dst, converting as the copy format says.
  void CopyRect(const u16 rect[4], u32 dst, u32 dstWidth, u32 dstHeight, u32 format);
  void ClearRect(const u16 rect[4], const GXState& state);

  // Buffers that draws' data is appended to: a write goes behind the last
  // one without waiting for the drawing that reads the earlier ones. A full
  // buffer is left with a fence behind its last draw and the next one of a
  // few is taken, once its own fence (a frame or more ago) has passed. The
  // storage is made once and reused: nothing is allocated per draw.
  struct StreamBuffer {
    struct Slot {
      u32 buffer = 0;
      void* fence = nullptr;  // passed once the draws reading the buffer are done
    };
    u32 target = 0;
    size_t capacity = 0;  // of each buffer
    size_t head = 0;
    size_t current = 0;
    std::vector<Slot> slots;

    // Makes the buffers; target GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER.
    void Init(u32 bufferTarget, size_t bytes);
    void Release();
    u32 Buffer() const { return slots[current].buffer; }
    // Appends bytes at a multiple of align into the current buffer; returns
    // where they went. True in *switched when another buffer was taken.
    size_t Write(const void* data, size_t bytes, size_t align, bool* switched);
  };
  // Points the vertex attributes at the current vertex buffer.
  void PointAttributes();

  u32 mScale;
  u32 mEfb = 0, mEfbColor = 0, mEfbDepth = 0;
  u32 mCopyFbo = 0;
  u32 mVao = 0;
  StreamBuffer mVertices, mIndices;
  u32 mEmptyVao = 0;
  // The copies' programs, one a conversion (by the copy mode).
  struct CopyProgram {
    u32 id = 0;
    s32 rectLoc = -1;
  };
  static constexpr int kCopyModes = 5;
  CopyProgram mCopyPrograms[kCopyModes];
  u32 mSamplers[GX_MAX_TEXMAP] = {};
  std::unordered_map<u64, std::vector<std::unique_ptr<Program>>> mPrograms;
  GLTextureStore mTextureStore;
  TextureCache mTextures{mTextureStore};
  std::unordered_map<const void*, Frame> mFrames;
  const void* mLastFrame = nullptr;
  // The C library's heaps give their free pages back at shown frames when
  // they hold a peak's frees, as it says.
  HeapTrimSchedule mHeapTrims;
  // The software rasteriser's scenes keep their memory (heapreserve.h);
  // another driver's needs no reserve.
  bool mSoftwareRasteriser = false;
  HeapReserve mDriverReserve;
  std::vector<u16> mQuadIndices;
  float mLineWidthRange[2] = {1.0f, 1.0f};
  std::atomic<u32> mProgramsMade{0};
  std::atomic<bool> mLogPrograms{false};
  std::atomic<u64> mFirstDrawNs{0};
};

}  // namespace gx
