// The 3-D listener: the player manager owns the game's one listener, adds it
// to the sound manager and moves it with the camera every frame.
#pragma once

#include "core/crc32.h"
#include "core/snipheap.h"
#include "core/snipmath.h"

namespace Halvoran::Sound {

class SoundListener : public HeapAllocated {
 public:
  static constexpr u32 kReverbOnId = 0x729F519B;  // the reverb name that selects reverb type 1

  SoundListener(const Math::Vector3& position, const Math::Vector3& forward, const Math::Vector3& up,
                const Math::Vector3& velocity)
      : mPosition(position), mForward(forward), mUp(up), mVelocity(velocity) {}

  // The velocity stays as it is.
  void SetPosition(const Math::Vector3& position, const Math::Vector3& forward, const Math::Vector3& up) {
    mPosition = position;
    mForward = forward;
    mUp = up;
  }
  void SetVelocity(const Math::Vector3& velocity) { mVelocity = velocity; }
  // Selects reverb type 1 for kReverbOnId, else 0, and hands it to the manager
  // (which does nothing with it).
  void SetReverb(Crc32 reverb, float value);
  // The reverb last set (the name id of "none" before any) and its value.
  u32 GetReverb() const { return mnReverb; }
  float GetReverbValue() const { return mfReverbValue; }

  const Math::Vector3& GetPosition() const { return mPosition; }
  const Math::Vector3& GetForward() const { return mForward; }
  const Math::Vector3& GetUp() const { return mUp; }
  const Math::Vector3& GetVelocity() const { return mVelocity; }

 private:
  Math::Vector3 mPosition;
  Math::Vector3 mForward;
  Math::Vector3 mUp;
  Math::Vector3 mVelocity;
  u32 mnReverb = Crc32("none").Value();
  float mfReverbValue = 0.0f;
};

}  // namespace Halvoran::Sound
