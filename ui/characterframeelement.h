// The character frame: an overlay element that shows a live, lit, turning 3-D
// character in a framed box - a background picture, the character drawn
// through its own perspective into a viewport cut out of it, and a frame of
// four mirrored quarters around it. The character is a stand-alone animated
// model made from a character descriptor (CharacterPreview) or a person of
// the game, such as the player, shown on the frame as it stands in the world
// (PersonPreview).
//
// Unlike other elements it keeps its rectangle and offsets as fractions of
// the screen, and its base width and height are half the frame's (so the
// base script methods read and write those units).
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "ui/overlayelement.h"

class Character;
class PersonSim;
struct SkelAnim;

// What the frame shows.
class CharacterFramePreview : public HeapAllocated {
 public:
  virtual ~CharacterFramePreview() = default;
  virtual void Update(float dt) = 0;
  virtual void Render() = 0;
  virtual void PlayAnim(int anim, int count) = 0;
};

class CharacterPreview : public CharacterFramePreview {
 public:
  // Takes the character; draws it at *matrix.
  CharacterPreview(Character* character, const Mtx_t* matrix);
  ~CharacterPreview() override;
  void Update(float dt) override;
  void Render() override;
  // count > 0: played count times, then back to animation 1; 0: looped.
  void PlayAnim(int anim, int count) override;

  Character* mpCharacter;
  const Mtx_t* mpMatrix;
  s32 mnRequested = 0;
  float mfTimeLeft = 0.0f;
  s32 mnRepeats = 0;
  s32 mbLoop = 0;

 private:
  void Play(int anim);
  static void AnimCB(Character* character, void* preview, SkelAnim* anim);
};

// A person of the game on show in the frame. The frame only looks: the
// person stays the world's, which updates, moves and draws it as ever, and
// the frame draws it once more on its own matrix, as it stands at that
// moment (under a pause, in the pose it held as the game stopped). Nothing
// of the person is taken, so there is nothing to give back: whatever it was
// doing - a state, an animation at any of its frames, what it holds or rides
// - goes on as if no frame had shown it.
class PersonPreview : public CharacterFramePreview {
 public:
  PersonPreview(PersonSim* person, const Mtx_t* matrix);
  void Update(float dt) override;
  void Render() override;
  // The person itself plays it, in the world (as the person's own playanim).
  void PlayAnim(int anim, int count) override;

  PersonSim* mpPerson;
  const Mtx_t* mpMatrix;

 private:
  bool Usable() const;
};

class CharacterFrameElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0x970DDAC2u);  // "characterframeelement"

  // Without a character descriptor of that id there is nothing to show (the
  // frame is drawn empty, reported once). The character wears the skin given
  // (0 the descriptor's first; one it does not have wears the first); a
  // negative skin is chosen at random as the character loads.
  CharacterFrameElement(int frameId1, int frameId2, float x, float y, float width, float height, int backgroundId,
                        float bgOffsetX, float bgOffsetY, float bgWidth, float bgHeight, int characterId, int layer,
                        int skin = -1);
  CharacterFrameElement(int frameId1, int frameId2, float x, float y, float width, float height, int backgroundId,
                        float bgOffsetX, float bgOffsetY, float bgWidth, float bgHeight, PersonSim* person, int layer);
  ~CharacterFrameElement() override;

  void Update(Input* input, float dt, int paused) override;
  void RenderElement() override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;

  void SetZoom(const V_t& target, float factor, float time);
  void Unzoom();
  // The character stands at pos from now on, from the frame's first picture:
  // no zoom runs to it (a zoom under way goes on, to pos).
  void SetCharacterPos(const V_t& pos);

  static void SetPerspFOV(Mtx_t* m, float halfAngle, float aspect, float nearZ, float farZ);

  Mtx_t mProjection;
  V_t mvHome{0, 0, 0};
  u32 mnBackground, mnFrame1, mnFrame2;
  float mfBgOffsetX, mfBgOffsetY, mfBgWidth, mfBgHeight;
  float mfViewOffsetX, mfViewOffsetY, mfViewWidth, mfViewHeight;
  CharacterFramePreview* mpPreview = nullptr;
  float mfRotationRate = 0.0f, mfBaseRotation = 0.0f, mfRotation = 0.0f;
  s32 mbUserRotation = 0;
  Mtx_t mCharacterMtx;
  s32 mbZoomStarted = 0;
  float mfZoomTime = 0.01f, mfZoomTimer = 0.0f;
  float mfZoom = 1.0f, mfStartZoom = 1.0f;
  V_t mvTarget{0, -0.8f, -1.2f}, mvStart{0, -0.6f, -1.0f};
  float mfAspect = 0.6f;
  float mafLightPos[4] = {0, 0, 20, 0};
  float mafLightColour[4] = {1, 1, 1, 1};

 private:
  void Init(int frameId1, int frameId2, int backgroundId, float bgOffsetX, float bgOffsetY, float bgWidth,
            float bgHeight);
};

// Registers the overlay function addcharacterframe once (the player manager
// calls it when it is built).
class CharFrameReg {
 public:
  static void Instance();
  static void DAddCharacterFrame(int n, int r);
};
