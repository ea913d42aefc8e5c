// The animated-texture manager: flip-book animation of textures that carry
// frames. Each frame of the game every animation advances; at a frame change
// the texture's name is re-pointed at the frame's texture object, so every
// mesh drawing with the name shows the new frame without knowing of it. The
// frames' own textures stream in through entries the manager holds and may
// arrive late: until a frame's texture is there, the previous frame stays.
//
// Texture registration adds and removes animated textures; the stream
// manager creates and destroys the manager; the world update advances it.
// Main thread only.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"
#include "render/core/texrom.h"

struct HashFixed;
struct TextureObject_t;

class TexRomAnimHelper : public HeapAllocated {
 public:
  explicit TexRomAnimHelper(TexRom* texture) : mpTexRom(texture) {}
  // Asks for the frames' textures (when streams are installed) and counts
  // the frames present.
  void ExecuteAnimFrameStreams();
  // Gives back the frames' entries.
  void ReleaseFrameStreams();
  // One step of dt seconds.
  void Update(float dt);
  // Puts the base image back under the texture's name (before the frames go).
  void RestoreBase();

  // The name of the frame on screen (0 while the base shows).
  u32 ShownFrameName() const { return mnFrame > 0 ? FrameName(mnFrame) : 0; }
  s16 CurrentFrame() const { return mnFrame; }
  s16 FrameCount() const { return mnCount; }
  void* FrameEntry(u32 slot) const { return slot < TEXROM_NUM_FRAMES ? mapFrames[slot] : nullptr; }

 private:
  u32 FrameName(int n) const { return mpTexRom->frames[n - 1].id.get(); }
  f32 FrameTime(int n) const { return n == 0 ? mpTexRom->baseTime.get() : mpTexRom->frames[n - 1].time.get(); }

  s16 mnFrame = 0;  // 0 the base image, n animation frame n
  s16 mnCount = 1;  // 1 + the frames present
  f32 mfTime = 0.0f;
  TexRom* mpTexRom;
  void* mapFrames[TEXROM_NUM_FRAMES] = {};
  TextureObject_t* mpBase = nullptr;  // the object under the base name when the animation first ran
};

class TexAnimMgr : public HeapAllocated {
 public:
  static constexpr u32 kBuckets = 32;
  static constexpr u32 kNodes = 127;

  // How frames stream in (the stream manager's texture entries); without them
  // the frames are counted and never asked for.
  struct FrameStreams {
    void* (*acquire)(u32 name);
    void (*release)(void* entry);
  };
  static void SetFrameStreams(const FrameStreams* streams);

  static void Create();
  static void Destroy();
  static bool IsCreated() { return mpMgr != nullptr; }

  // Files the texture under its name field (the manager is made when
  // missing) and starts its animation; a full table drops the insertion.
  static void AddTexRom(TexRom* texture);
  // Unfiles the texture; its animation puts the base image back and gives
  // its frames back. Nothing when none is filed under the name.
  static void RemoveTexRom(u32 name);
  // A texture's object is about to be deleted under its name: an animation
  // showing that texture as its frame puts its base back first, so that the
  // deletion takes the frame's own object and not the base's, which the
  // frame's name holds meanwhile (the base's name would be left pointing at
  // freed memory). The animation then holds its base until the frame is back.
  static void TextureGoing(u32 name);
  static TexRom* Find(u32 name);
  static TexRomAnimHelper* FindAnim(u32 name);
  // Once a frame in the world update.
  static void Update(float dt);

  static TexAnimMgr* mpMgr;
  static FrameStreams sStreams;

 private:
  TexAnimMgr();
  ~TexAnimMgr();
  static void UpdateCB(HashFixed* table, u32 key, void* helper, void* user);
  static void TextureGoingCB(HashFixed* table, u32 key, void* helper, void* name);
  static void DeleteCB(HashFixed* table, u32 key, void* helper, void* user);

  HashFixed* mpTextures;
  HashFixed* mpAnims;
};
