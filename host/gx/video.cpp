#include "host/gx/video.h"

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "host/gx/backend.h"
#include "host/gx/glcontext.h"
#include "host/gx/glrenderer.h"
#include "host/gx/pngfile.h"
#include "host/gx/renderthread.h"
#include "host/os.h"
#include "host/vi.h"

namespace gx {
namespace {

class VideoOutput : public host::VideoOutput {
 public:
  VideoOutput(std::unique_ptr<GLContext> context, std::unique_ptr<GLRenderer> renderer, bool renderThread)
      : mContext(std::move(context)), mRenderer(std::move(renderer)) {
    if (renderThread) mThread = std::make_unique<RenderThread>(*mContext, *mRenderer);
  }
  ~VideoOutput() override {
    mThread.reset();    // the context comes back to this thread
    mRenderer.reset();  // its objects go before their context
    mContext.reset();
  }

  // Where the GX calls go: the render thread when there is one.
  Backend* GXBackend() { return mThread ? static_cast<Backend*>(mThread.get()) : mRenderer.get(); }

  // Runs job where the context is current, after every draw handed over.
  void OnRenderer(const std::function<void()>& job) {
    if (mThread)
      mThread->Run(job);
    else
      job();
  }

  void Show(const void* xfb, bool black) override {
    OnRenderer([&] {
      const GLRenderer::Frame frame = black ? GLRenderer::Frame{} : mRenderer->FrameAt(xfb);
      mContext->Present(frame.texture, frame.width, frame.height);
    });
    if (!mContext->PumpEvents() && !mClosed) {
      mClosed = true;  // closing the window is the power button
      host::PressPowerButton();
    }
  }

  bool SaveFrame(const void* xfb, bool black, const char* path) override {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ReadFrame(xfb, black, &rgba, &width, &height);
    return WritePng(path, rgba.data(), width, height);
  }

  // A black screen, or a frame buffer the renderer does not know, reads as
  // opaque black.
  bool ReadFrame(const void* xfb, bool black, std::vector<u8>* rgba, u32* width, u32* height) override {
    bool read = false;
    if (!black) OnRenderer([&] { read = mRenderer->ReadFrame(xfb, rgba, width, height); });
    if (!read) {
      *width = kEfbWidth * mRenderer->Scale();
      *height = kEfbHeight * mRenderer->Scale();
      rgba->assign(static_cast<size_t>(*width) * *height * 4, 0);
      for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
    }
    return true;
  }

  // The thread finishes its work and hands the context back to this thread,
  // whose renderer takes the GX calls from now on.
  void StopRenderThread() {
    if (!mThread) return;
    const bool drawing = GetBackend() == mThread.get();
    mThread.reset();
    if (drawing) SetBackend(mRenderer.get());
  }

  GLRenderer* Renderer() { return mRenderer.get(); }
  double RenderThreadCpuMs() const { return mThread ? mThread->CpuMs() : 0.0; }

 private:
  std::unique_ptr<GLContext> mContext;
  std::unique_ptr<GLRenderer> mRenderer;
  std::unique_ptr<RenderThread> mThread;
  bool mClosed = false;
};

// Beyond this the frame buffer outgrows what drivers offer.
constexpr u32 kMaxScale = 8;

VideoSettings sSettings;
VideoOutput* sOutput = nullptr;
bool sLogPrograms = false;  // Video_SetLogPrograms, kept for an output opened later

// The software rasteriser allocates and frees blocks of tens of kilobytes with
// every draw and every finished scene. Left to its defaults the C library
// gives the top of the heap back to the kernel whenever 128 KB of it lie free
// and serves larger blocks from fresh mappings, so each frame paid for page
// faults and zeroed pages to get the same memory back. The heap keeps what it
// has once had (a few megabytes, the frame's own peak) instead.
void KeepFreedDriverMemory() {
  constexpr int kKeep = 256 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeep);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace

void Video_Configure(const VideoSettings& settings) { sSettings = settings; }

bool Video_Open() {
  // Open already: a start of GX that found no back end (one taken away after
  // recording calls, say) draws with the open video's renderer again.
  if (sOutput != nullptr) {
    if (GetBackend() == nullptr) SetBackend(sOutput->GXBackend());
    return true;
  }
  KeepFreedDriverMemory();
  u32 scale = sSettings.scale;
  std::unique_ptr<GLContext> context;
  if (!host::IsHeadless()) {
    const u32 base = scale < 1 ? 1 : scale;
    const u32 w = sSettings.windowWidth ? sSettings.windowWidth : kEfbWidth * base;
    const u32 h = sSettings.windowHeight ? sSettings.windowHeight : kEfbHeight * base;
    context = CreateWindowContext(w, h, sSettings.fullscreen, "Brisvane");
    if (context == nullptr) OSReport("video: drawing offscreen instead\n");
  }
  if (context == nullptr) context = CreateHeadlessContext();
  if (scale < 1 && context != nullptr) {
    u32 w = 0, h = 0;
    context->DrawableSize(&w, &h);
    scale = std::min(w / kEfbWidth, h / kEfbHeight);
  }
  scale = std::clamp<u32>(scale, 1, kMaxScale);
  if (context == nullptr) {
    OSReport("video: no OpenGL; nothing will be drawn\n");
    return false;
  }
  auto renderer = std::make_unique<GLRenderer>(scale);
  if (!renderer->Init()) {
    OSReport("video: the OpenGL back end cannot start; nothing will be drawn\n");
    return false;
  }
  renderer->SetLogPrograms(sLogPrograms);
  // Kept until Video_Close; a run that never closes it leaves it to the
  // process's end, after which no OpenGL call may run.
  sOutput = new VideoOutput(std::move(context), std::move(renderer), sSettings.renderThread);
  SetBackend(sOutput->GXBackend());
  host::SetVideoOutput(sOutput);
  return true;
}

void Video_Close() {
  if (sOutput == nullptr) return;
  if (GetBackend() == sOutput->GXBackend()) SetBackend(nullptr);
  host::SetVideoOutput(nullptr);
  delete sOutput;
  sOutput = nullptr;
}

bool Video_IsOpen() { return sOutput != nullptr; }

void Video_StopRenderThread() {
  if (sOutput != nullptr) sOutput->StopRenderThread();
}

GLRenderer* Video_Renderer() { return sOutput ? sOutput->Renderer() : nullptr; }

double Video_RenderThreadCpuMs() { return sOutput ? sOutput->RenderThreadCpuMs() : 0.0; }

u32 Video_ProgramsMade() { return sOutput ? sOutput->Renderer()->ProgramsMade() : 0; }

double Video_FirstDrawMs() { return sOutput ? sOutput->Renderer()->FirstDrawMs() : 0.0; }

void Video_SetLogPrograms(bool on) {
  sLogPrograms = on;
  if (sOutput != nullptr) sOutput->Renderer()->SetLogPrograms(on);
}

bool Video_ReadLastFrame(std::vector<u8>* rgba, u32* width, u32* height) {
  if (sOutput == nullptr) return false;
  GLRenderer* renderer = sOutput->Renderer();
  bool read = false;
  sOutput->OnRenderer([&] { read = renderer->ReadFrame(renderer->LastFrameAddress(), rgba, width, height); });
  return read;
}

}  // namespace gx
