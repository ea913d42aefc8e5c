// The subtitle manager: timed lines of a localised string under movies and
// cutscenes.
// STANDIN for the subtitle manager: records its life calls.
#pragma once

class SubtitleMgr {
 public:
  static void Create();
  static void Destroy();
  static void Stop();
  static void DestroyTalmyrClass();
};
