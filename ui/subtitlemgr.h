// The subtitle manager: timed lines of a localised string under movies and
// cutscenes.
// STANDIN for the subtitle manager: records its life calls.
#pragma once

class SubtitleMgr {
 public:
  static void Create();
  static void Destroy();
  static void Stop();
  // The world update sets the may-update flag before each Update.
  static void SetMayUpdate(int mayUpdate);
  static void Update(float dt);
  static void DestroyTalmyrClass();
};
