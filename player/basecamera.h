// The base of the player's cameras (rail, fixed, aim): it owns the camera
// record the renderer draws with, keeps the matrix of the player it follows,
// shakes the view, and declares what the player manager and the player ask
// of whichever camera is active.
//
// The record's camera-to-world matrix is kept at its end (CamGame::proj), as
// the scene reads it from every camera that is not its own.
#pragma once

#include "core/cam.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "script/talmyrobject.h"

class PlayerInput;
struct BaseCameraDesc;

class BaseCamera : public TalmyrObject {
 public:
  // Where the cameras see the player from and keep away from: his chest and
  // his head, this high over his feet on his upright line; and the filter
  // of their lines of sight (the camera's layer, no group).
  static constexpr f32 kChestHeight = 1.2f;
  static constexpr f32 kHeadHeight = 1.7f;
  static constexpr unsigned kSightFilter = 44;

  explicit BaseCamera(const Mtx_t& start);
  ~BaseCamera() override;

  // The frame step; input is null when the camera must not be steered.
  virtual void Update(PlayerInput* input, float dt) = 0;
  // Takes over from another camera (the manager's switches do not call it).
  virtual void Blend(BaseCamera* other) = 0;
  // 0 after the player was beamed, 1 on a recentre request.
  virtual void Reset(int n) = 0;
  // The player's action (1: a jump); the base only remembers it.
  virtual void DoAction(int mode) { mnActionMode = mode; }
  // The player's horizontal speed, every frame.
  virtual void SetSpeed(float) {}

  void SetShake(float magnitude, float time) {
    mfShakeMagnitude = magnitude;
    mfShakeTime = time;
  }
  // Places a look-at record's eye, shaken while shake time is left; a
  // direction record has its angles shaken instead (eye may then be null).
  void ShakeUpdate(const V_t* eye, float dt);
  void SetPlayerMtx(const Mtx_t& m) { mPlayerMtx = m; }
  const Mtx_t& GetPlayerMtx() const { return mPlayerMtx; }
  // Recomputes the record's camera-to-world matrix.
  void UpdateMtx();
  const Mtx_t* GetCamToWorldMtx() const;
  CamGame* GetCamera() { return mpCamera; }
  const CamGame* GetCamera() const { return mpCamera; }
  u32 GetTypeId() const { return mnTypeId; }
  // Whether the view cut at the last update instead of easing: it was put
  // somewhere new (the player moved far in a frame, the camera placed at
  // its offsets, a solid come across the line of sight). A cut's first
  // picture shows the player: its eye sees his chest and his head.
  bool CutAtLastUpdate() const { return mbCut; }
  // Whether lines from eye to the player's chest and to his head meet no
  // fixed body the camera keeps out of.
  bool SeesPlayer(const V_t& eye) const;

  int mbLocked = 0;  // while set, the camera holds still and gets no input

 protected:
  CamGame* mpCamera = nullptr;
  Mtx_t mPlayerMtx{};  // rows left, up, forward, position
  float mfShakeMagnitude = 0;
  float mfShakeTime = 0;
  u32 mnTypeId = 0;
  int mnActionMode = 0;
  const BaseCameraDesc* mpBaseDesc = nullptr;
  bool mbCut = false;

 public:
  float GetShakeTime() const { return mfShakeTime; }
  float GetShakeMagnitude() const { return mfShakeMagnitude; }
};
