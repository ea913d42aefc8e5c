// A back end on a thread of its own, as the console's graphics processor works
// through its command stream beside the CPU: the GX calls hand each draw, copy
// and texture-memory notice over, with a copy of the registers it reads, and
// go on with the frame while the renderer works through them in order. The
// game's thread no longer pays for the driver (vertex shading, state
// validation, buffer copies, waking the rasteriser).
//
// Nothing the renderer does reads the game's memory: vertices are resolved on
// the game's thread before they are handed over, and the texture cache runs
// there too, handing over a copy of an image's bytes when it decodes one. So
// the game may write or free anything as soon as a call returns, and what is
// drawn is what the calls saw. The renderer's results are read only through
// Run, which waits for the work handed over before it: showing or saving a
// frame sees every draw before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/gx/backend.h"
#include "host/gx/glrenderer.h"
#include "host/gx/gxstate.h"
#include "host/gx/sparebuffers.h"
#include "host/gx/tevprogram.h"
#include "host/gx/texcache.h"

namespace gx {

class GLContext;

class RenderThread : public Backend {
 public:
  // Starts the thread and makes context current on it (it is released here
  // first); renderer's calls all run there from now on.
  RenderThread(GLContext& context, GLRenderer& renderer);
  // Finishes the work handed over, ends the thread and makes the context
  // current on the calling thread again.
  ~RenderThread() override;
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  void Draw(const GXState& state, const DrawBatch& batch) override;
  void CopyTex(const GXState& state, void* dest, bool clear) override;
  void CopyDisp(const GXState& state, void* xfb, bool clear) override;
  // May come from any thread (a loader flushing what it wrote).
  void InvalidateTextures(const void* start, u32 size) override;
  void Finish() override;
  void MakeProgram(const GXState& state) override;
  void LevelLoaded(bool drawing) override;

  // Runs job on the render thread once the work handed over before it is
  // done, and returns when it has run.
  void Run(const std::function<void()>& job);

  // The bytes the buffers of the commands made so far hold (vertices,
  // indices, an upload's image and palette), and the spare buffers, once the
  // work handed over is done.
  size_t CommandBufferBytes();

  // The programs MakeProgram has sent to be made so far (each key once).
  size_t ProgramsAsked() const { return mProgramsAskedCount; }

  // The render thread's CPU time so far, in milliseconds.
  double CpuMs() const;

 private:
  struct Command;
  class QueuedTextures;

  Command* Take();
  // Queues a command; wakes the thread when work has piled up or now is true.
  void Push(Command* command, bool now);
  // Fits a command's draw buffers to a draw of that many vertices and
  // indices (none: a command that draws nothing), through the spare buffers.
  void FitBuffers(DrawBatch& batch, size_t vertices, size_t indices);
  void ForgetDraw(DrawBatch& batch);
  void Loop();
  void Execute(Command& command);
  // The render thread's texture for a number the cache handed out.
  u32 Texture(u32 number) const;

  GLContext& mContext;
  GLRenderer& mRenderer;

  // Where the GX calls run: the texture cache, whose textures are numbers
  // that commands make, fill and delete on the render thread. Guarded by
  // mCacheMutex (memory flushes may come from any thread).
  std::mutex mCacheMutex;
  std::unique_ptr<QueuedTextures> mQueuedTextures;
  std::unique_ptr<TextureCache> mCache;

  // On the render thread: the registers of the command at hand, and the
  // textures by their numbers.
  std::unique_ptr<GXState> mShadow;
  GLTextureStore mTextures;
  std::vector<u32> mTextureNames;  // by number; 0: none

  std::mutex mMutex;
  std::condition_variable mWake;  // the thread waits for work
  std::condition_variable mDone;  // Run waits for its job
  std::vector<Command*> mQueue;
  std::deque<Command*> mFree;  // the one done longest ago first
  std::vector<std::unique_ptr<Command>> mCommands;  // owns every command made
  // Where the GX calls run, as the commands' draw buffers are filled there.
  SpareBuffers<Vertex> mSpareVertices;
  SpareBuffers<u16> mSpareIndices;
  // Where the GX calls run: the programs MakeProgram has asked for, by their
  // keys' hashes. A warm pass gives thousands of primitives but a few
  // hundred keys: each key is sent once, so the burst neither fills the
  // queue nor leaves the command pool grown for the rest of the run.
  std::unordered_map<u64, std::vector<ProgramKey>> mProgramsAsked;
  size_t mProgramsAskedCount = 0;
  std::uint64_t mPushed = 0;
  std::uint64_t mCompleted = 0;
  bool mIdle = false;
  bool mStop = false;
  std::thread mThread;
};

}  // namespace gx
