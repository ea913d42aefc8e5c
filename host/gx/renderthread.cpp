#include "host/gx/renderthread.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <memory>
#include <vector>

#include "host/gx/glcontext.h"
#include "host/gx/gxstate.h"

namespace gx {
namespace {

// The thread is woken when this many commands wait (or at once for a copy, a
// finish or a job): one wake for a run of draws, not one a draw.
constexpr size_t kWakeAfter = 16;
// Commands handed over and not yet done beyond which the game's thread waits:
// a bound on the memory the commands hold, far above a frame's draws.
constexpr std::uint64_t kMaxInFlight = 16384;

// A command keeps its buffers from one use to the next, so that a draw of the
// size it carried before allocates nothing; but no more than twice what its
// present use needs, past this much. The pool hands out the command done
// longest ago, so that every command comes round: the pool holds about what
// its last draws needed (as many as were ever in flight, about a frame's). A
// command kept at the largest size it ever held, or one seldom taken, would in
// time hold a buffer the size of the largest draw for each command. A buffer
// a command gives up goes to the next command whose draw needs it (the spare
// buffers, up to kSpareBytes of vertices and as many of indices). The spares
// must hold the largest draws a frame gives up (the water's reflection draws
// the scene a second time): with room for only 2 MB those went first, were
// allocated again in the next frame on pages the heaps' trim had given back,
// and the game's thread took a hundred page faults in the frame after each trim.
constexpr size_t kKeptBufferBytes = 2048;
constexpr size_t kSpareBytes = 8u << 20;

}  // namespace

struct RenderThread::Command {
  enum class Kind : u8 {
    kDraw,
    kMakeProgram,
    kCopyTex,
    kCopyDisp,
    kFinish,
    kRun,
    kTextureCreate,
    kTextureDelete,
    kTextureUpload,
    kTextureAllocate,
    kLevelLoaded
  };
  Kind kind = Kind::kFinish;
  GXRegs regs;  // draws and copies
  DrawBatch batch;
  ProgramKey key;
  GLRenderer::Textures textures;  // by number, for a draw
  void* address = nullptr;        // the display copy's frame buffer
  bool clear = false;
  bool drawing = false;  // a level's end of loading: whether its frames are drawn
  u32 texture = 0;  // a texture's number: the copy's, or the one made, filled or deleted
  // An upload: the image, its further levels, a copy of its bytes and palette.
  GXTexObj obj{};
  u32 levels = 0;
  u32 width = 0, height = 0;  // an allocation's
  std::vector<u8> bytes;
  std::vector<u8> palette;
  u32 paletteEntries = 0, paletteFormat = 0;
  const std::function<void()>* job = nullptr;
};

// The cache's store on the GX calls' side: numbers for textures, and commands
// that make, fill and delete them on the render thread. An upload carries a
// copy of the bytes, read now.
class RenderThread::QueuedTextures : public TextureStore {
 public:
  explicit QueuedTextures(RenderThread& thread) : mThread(thread) {}

  u32 Create() override {
    u32 number = 0;
    if (!mFree.empty()) {
      number = mFree.back();
      mFree.pop_back();
    } else {
      number = ++mMade;
    }
    Command* command = mThread.Take();
    command->kind = Command::Kind::kTextureCreate;
    command->texture = number;
    mThread.Push(command, false);
    return number;
  }

  // The number is free again once the delete is queued: later commands that
  // reuse it come after the delete.
  void Delete(u32 texture) override {
    Command* command = mThread.Take();
    command->kind = Command::Kind::kTextureDelete;
    command->texture = texture;
    mThread.Push(command, false);
    mFree.push_back(texture);
  }

  void Upload(u32 texture, const GXTexObj& obj, u32 levels, const Palette& palette, const u8* bytes) override {
    Command* command = mThread.Take();
    command->kind = Command::Kind::kTextureUpload;
    command->texture = texture;
    command->obj = obj;
    command->levels = levels;
    command->bytes.assign(bytes, bytes + TextureImageBytes(obj, levels));
    const u8* entries = palette.data;
    command->palette.assign(entries, entries != nullptr ? entries + static_cast<size_t>(palette.entries) * 2 : entries);
    command->paletteEntries = palette.entries;
    command->paletteFormat = palette.format;
    mThread.Push(command, false);
  }

  void Allocate(u32 texture, u32 width, u32 height) override {
    Command* command = mThread.Take();
    command->kind = Command::Kind::kTextureAllocate;
    command->texture = texture;
    command->width = width;
    command->height = height;
    mThread.Push(command, false);
  }

 private:
  RenderThread& mThread;
  u32 mMade = 0;
  std::vector<u32> mFree;
};

RenderThread::RenderThread(GLContext& context, GLRenderer& renderer)
    : mContext(context),
      mRenderer(renderer),
      mQueuedTextures(std::make_unique<QueuedTextures>(*this)),
      mCache(std::make_unique<TextureCache>(*mQueuedTextures)),
      mShadow(std::make_unique<GXState>()),
      mSpareVertices(kSpareBytes),
      mSpareIndices(kSpareBytes) {
  mContext.Release();
  mThread = std::thread([this] { Loop(); });
}

RenderThread::~RenderThread() {
  {
    std::lock_guard<std::mutex> cache(mCacheMutex);
    mCache.reset();  // its textures' deletes go to the thread before it stops
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  mWake.notify_one();
  mThread.join();
  mContext.Acquire();
}

RenderThread::Command* RenderThread::Take() {
  std::unique_lock<std::mutex> lock(mMutex);
  if (mPushed - mCompleted >= kMaxInFlight) {
    mWake.notify_one();
    mDone.wait(lock, [this] { return mPushed - mCompleted < kMaxInFlight; });
  }
  if (!mFree.empty()) {
    Command* command = mFree.front();
    mFree.pop_front();
    return command;
  }
  mCommands.push_back(std::make_unique<Command>());
  return mCommands.back().get();
}

// A command that draws nothing keeps no draw's buffers.
void RenderThread::ForgetDraw(DrawBatch& batch) {
  FitBuffers(batch, 0, 0);
}

void RenderThread::FitBuffers(DrawBatch& batch, size_t vertices, size_t indices) {
  mSpareVertices.Fit(batch.vertices, vertices, kKeptBufferBytes / sizeof(Vertex));
  mSpareIndices.Fit(batch.indices, indices, kKeptBufferBytes / sizeof(u16));
}

void RenderThread::Push(Command* command, bool now) {
  if (command->kind != Command::Kind::kDraw) ForgetDraw(command->batch);
  std::lock_guard<std::mutex> lock(mMutex);
  mQueue.push_back(command);
  ++mPushed;
  if (mIdle && (now || mQueue.size() >= kWakeAfter)) mWake.notify_one();
}

void RenderThread::Draw(const GXState& state, const DrawBatch& batch) {
  if (batch.vertices.empty()) return;
  const ProgramKey key = MakeProgramKey(state);
  GLRenderer::Textures textures;
  {
    std::lock_guard<std::mutex> cache(mCacheMutex);
    GLRenderer::ResolveTextures(*mCache, key, state, &textures);
  }
  Command* command = Take();
  command->kind = Command::Kind::kDraw;
  command->regs = state;
  command->key = key;
  command->textures = textures;
  command->batch.primitive = batch.primitive;
  command->batch.format = batch.format;
  command->batch.attrMask = batch.attrMask;
  FitBuffers(command->batch, batch.vertices.size(), batch.indices.size());
  command->batch.vertices.assign(batch.vertices.begin(), batch.vertices.end());
  command->batch.indices.assign(batch.indices.begin(), batch.indices.end());
  Push(command, false);
}

void RenderThread::MakeProgram(const GXState& state) {
  const ProgramKey key = MakeProgramKey(state);
  std::vector<ProgramKey>& asked = mProgramsAsked[HashProgramKey(key)];
  for (const ProgramKey& earlier : asked)
    if (earlier == key) return;
  asked.push_back(key);
  ++mProgramsAskedCount;
  Command* command = Take();
  command->kind = Command::Kind::kMakeProgram;
  command->key = key;
  Push(command, false);
}

// On the render thread, whose heap the driver's scenes come from.
void RenderThread::LevelLoaded(bool drawing) {
  Command* command = Take();
  command->kind = Command::Kind::kLevelLoaded;
  command->drawing = drawing;
  Push(command, true);
}

void RenderThread::CopyTex(const GXState& state, void* dest, bool clear) {
  u32 texture = 0;
  {
    std::lock_guard<std::mutex> cache(mCacheMutex);
    texture = mRenderer.CopyTexTarget(*mCache, state, dest);
  }
  Command* command = Take();
  command->kind = Command::Kind::kCopyTex;
  command->regs = state;
  command->texture = texture;
  command->clear = clear;
  Push(command, true);
}

void RenderThread::CopyDisp(const GXState& state, void* xfb, bool clear) {
  {
    std::lock_guard<std::mutex> cache(mCacheMutex);
    mCache->NewFrame();
  }
  Command* command = Take();
  command->kind = Command::Kind::kCopyDisp;
  command->regs = state;
  command->address = xfb;
  command->clear = clear;
  Push(command, true);
}

void RenderThread::InvalidateTextures(const void* start, u32 size) {
  std::lock_guard<std::mutex> cache(mCacheMutex);
  if (mCache) mCache->Invalidate(start, size);
}

void RenderThread::Finish() {
  Command* command = Take();
  command->kind = Command::Kind::kFinish;
  Push(command, true);
}

void RenderThread::Run(const std::function<void()>& job) {
  Command* command = Take();
  command->kind = Command::Kind::kRun;
  command->job = &job;
  ForgetDraw(command->batch);
  std::unique_lock<std::mutex> lock(mMutex);
  mQueue.push_back(command);
  const std::uint64_t ticket = ++mPushed;
  mWake.notify_one();
  mDone.wait(lock, [&] { return mCompleted >= ticket; });
}

size_t RenderThread::CommandBufferBytes() {
  size_t bytes = 0;
  // Every command but this job's is back in the pool while it runs.
  Run([&] {
    for (const std::unique_ptr<Command>& command : mCommands)
      bytes += command->batch.vertices.capacity() * sizeof(Vertex) +
               command->batch.indices.capacity() * sizeof(u16) + command->bytes.capacity() +
               command->palette.capacity();
    bytes += mSpareVertices.Bytes() + mSpareIndices.Bytes();
  });
  return bytes;
}

double RenderThread::CpuMs() const {
  clockid_t clock{};
  timespec t{};
  if (pthread_getcpuclockid(const_cast<std::thread&>(mThread).native_handle(), &clock) != 0 ||
      clock_gettime(clock, &t) != 0)
    return 0.0;
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void RenderThread::Loop() {
  // Named so that a profile or a debugger tells it from the game's thread.
  pthread_setname_np(pthread_self(), "brisvane-render");
  mContext.Acquire();
  std::vector<Command*> work;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mMutex);
      mIdle = true;
      mWake.wait(lock, [this] { return !mQueue.empty() || mStop; });
      mIdle = false;
      if (mQueue.empty()) break;  // stopping, and nothing left to do
      work.swap(mQueue);
    }
    for (Command* command : work) Execute(*command);
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mCompleted += work.size();
      mFree.insert(mFree.end(), work.begin(), work.end());
    }
    work.clear();
    mDone.notify_all();
  }
  for (u32 name : mTextureNames)
    if (name != 0) mTextures.Delete(name);
  mContext.Release();
}

u32 RenderThread::Texture(u32 number) const { return number < mTextureNames.size() ? mTextureNames[number] : 0; }

void RenderThread::Execute(Command& command) {
  GXState& state = *mShadow;
  switch (command.kind) {
    case Command::Kind::kDraw: {
      static_cast<GXRegs&>(state) = command.regs;
      GLRenderer::Textures textures;
      for (u32 map = 0; map < GX_MAX_TEXMAP; ++map) textures.map[map] = Texture(command.textures.map[map]);
      mRenderer.DrawWith(state, command.batch, command.key, textures);
      break;
    }
    case Command::Kind::kMakeProgram:
      mRenderer.MakeProgramOf(command.key);
      break;
    case Command::Kind::kCopyTex:
      static_cast<GXRegs&>(state) = command.regs;
      mRenderer.CopyTexTo(state, Texture(command.texture), command.clear);
      break;
    case Command::Kind::kCopyDisp:
      static_cast<GXRegs&>(state) = command.regs;
      mRenderer.CopyDisp(state, command.address, command.clear);
      break;
    case Command::Kind::kFinish:
      mRenderer.Finish();
      break;
    case Command::Kind::kRun:
      (*command.job)();
      break;
    case Command::Kind::kTextureCreate:
      if (command.texture >= mTextureNames.size()) mTextureNames.resize(command.texture + 1, 0);
      mTextureNames[command.texture] = mTextures.Create();
      break;
    case Command::Kind::kTextureDelete:
      if (const u32 name = Texture(command.texture); name != 0) {
        mTextures.Delete(name);
        mTextureNames[command.texture] = 0;
      }
      break;
    case Command::Kind::kTextureUpload:
      mTextures.Upload(Texture(command.texture), command.obj, command.levels,
                       Palette{command.palette.empty() ? nullptr : command.palette.data(), command.paletteEntries,
                               command.paletteFormat},
                       command.bytes.data());
      // The copy is done with: the command goes on to draws, which would keep it.
      std::vector<u8>().swap(command.bytes);
      std::vector<u8>().swap(command.palette);
      break;
    case Command::Kind::kTextureAllocate:
      mTextures.Allocate(Texture(command.texture), command.width, command.height);
      break;
    case Command::Kind::kLevelLoaded:
      mRenderer.LevelLoaded(command.drawing);
      break;
  }
}

}  // namespace gx
