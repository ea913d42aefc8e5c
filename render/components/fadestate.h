// The fade of the effect components that appear and disappear on messages
// (decals, projected decals, hint icons): a fade-out or fade-in with a timer
// that runs down over the fade time. A fade asked for during another starts
// from the complementary point (time - timer), so a fade restarted half way
// mirrors its alpha.
#pragma once

#include "host/types.h"

struct EffectFade {
  bool fadingOut = false;
  bool fadingIn = false;
  f32 timer = 0.0f;

  void Reset() {
    fadingOut = fadingIn = false;
    timer = 0.0f;
  }
  // The timer a new fade starts with.
  f32 StartTimer(f32 fadeTime) const { return timer != 0.0f ? fadeTime - timer : fadeTime; }
  void StartOut(f32 fadeTime) {
    timer = StartTimer(fadeTime);
    fadingOut = true;
    fadingIn = false;
  }
  void StartIn(f32 fadeTime) {
    timer = StartTimer(fadeTime);
    fadingIn = true;
    fadingOut = false;
  }
  // Fading in: 1 - timer / time; fading out: timer / time; else 1. A fade
  // time that is not positive shows no fade (its fade ends at the next update).
  f32 Alpha(f32 fadeTime) const {
    if (fadeTime <= 0.0f || !(fadingIn || fadingOut)) return 1.0f;
    return fadingIn ? 1.0f - timer / fadeTime : timer / fadeTime;
  }
  // Runs the timer of a visible fading object down; returns false when a
  // fade-out has just hidden it.
  bool Update(f32 dt) {
    if (!(fadingIn || fadingOut)) return true;
    timer -= dt;
    if (timer >= 0.0f) return true;
    const bool hidden = fadingOut;
    Reset();
    return !hidden;
  }
};
