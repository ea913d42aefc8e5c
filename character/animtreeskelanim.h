// The blend tree's leaf: plays one skeletal animation into its destination
// pose. Time is kept as a phase, 0 at the animation's start and 1 at its end;
// each update moves it on by dt * speed / duration, fires the notes passed and
// either wraps (looping) or stops at the end (paused). Bones are matched to
// the animation's entries by bone type through a translation table
// (character/animtablemgr.h).
//
// Script class "animtreeskelanim": setanim, setpause, setloop, setspeed,
// settime, gettime, getduration.
#pragma once

#include "character/animtreebase.h"
#include "character/notetrack.h"
#include "core/crc32.h"

struct SkelAnim;

class AnimTreeSkelAnim : public AnimTreeBase {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xF6C9AB74u);
  static_assert(static_cast<u32>(kTalmyrTypeId) == Halvoran::Crc32("animtreeskelanim").Value());

  // Flags.
  static constexpr u32 kPaused = 1;
  static constexpr u32 kLoop = 2;
  static constexpr u32 kReachedEnd = 4;

  // Three track cursors per bone (rotation, position, scale) for up to 64
  // bones: a destination with more bones is refused.
  static constexpr int kMaxBones = 64;

  AnimTreeSkelAnim(NoteCallback noteCallback, void* noteArg);

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;

  int Update(f32 dt) override;
  int IsTemporaryNeeded() override { return 0; }
  void SetDestBones(BoneArray* dest, BoneArray** temps, int numTemps, BoneArray* spare) override;
  int CalcBones(const f32* mask, int side) override;

  // Plays anim from its start (the paused and loop flags stay as they are);
  // null stops the leaf's output.
  void SetAnim(const SkelAnim* anim);
  const SkelAnim* GetAnim() const { return mpAnim; }
  // Seconds; 0 without an animation.
  f32 GetDuration() const;

  f32 GetPhase() const { return mvPhase; }
  // Sets the phase, kept within 0 to 1.
  void SetPhase(f32 phase);
  f32 GetSpeed() const { return mvSpeed; }
  void SetSpeed(f32 speed) { mvSpeed = speed; }
  u32 GetFlags() const { return mvFlags; }
  void SetFlag(u32 flag, bool on);
  const BoneArray* GetDestBones() const { return mpDest; }

  static void DestroyTalmyrClass();

  static void DSetAnim(int nArgs, int retSlot);
  static void DSetPause(int nArgs, int retSlot);
  static void DSetLoop(int nArgs, int retSlot);
  static void DSetSpeed(int nArgs, int retSlot);
  static void DSetTime(int nArgs, int retSlot);
  static void DGetTime(int nArgs, int retSlot);
  static void DGetDuration(int nArgs, int retSlot);

 private:
  void ClearCursors();
  // The table for the current destination and animation (kept when the
  // animation's bones are those the table was made for).
  void FetchTranslation(const SkelAnim* previous);

  const SkelAnim* mpAnim = nullptr;
  BoneArray* mpDest = nullptr;
  const u16* mpTranslation = nullptr;  // destination bone -> animation entry
  f32 mvPhase = 0.0f;
  f32 mvSpeed = 1.0f;
  u32 mvFlags = 0;
  u16 maCursors[3 * kMaxBones] = {};
  NoteCallback mpfNoteCallback;
  void* mpNoteArg;
};

extern VM::VMObject* AnimTreeSkelAnim_pClassTable;
