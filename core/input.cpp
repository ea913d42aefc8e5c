/*
 * Turns controller readings into button states with press, repeat and release edges, and
 * accelerometer samples into smoothed histories and turning rates. The short Input_Update handles
 * buttons, axes and timers; the long one runs it first, then pushes the new samples into histories
 * whose entry 0 holds the mean of the latest batch. Those means enter the gesture histories, where
 * PopulateWaveData looks for half-waves on each axis, and PlaneRate joins two axes into a signed
 * rate. The histories are separate buffers that must all exist before Input_Clear or the long
 * update runs.
 */
#include "core/input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/snipheap.h"
#include "core/vecops.h"

namespace {

constexpr f32 kRepeatInterval = 0.16f;
constexpr f32 kDeadZone = 0.16f;
constexpr int kMaxAccSamples = INPUT_ACC_HISTORY - 1;    // 32
constexpr int kMaxVertSamples = INPUT_VERT_HISTORY - 1;  // 16
constexpr waveData kClearedWave{0.0f, 0.0f, -1, -1};

// Rates are half-waves per second at one update per frame of a 60 Hz display.
constexpr f32 kUpdatesPerSecond = 60.0f;

void ClearWaves(waveData* waves) { std::fill(waves, waves + INPUT_WAVES, kClearedWave); }

template <typename T>
T* AllocArray(int count) {
  return static_cast<T*>(_Mem2_Alloc(static_cast<u32>(sizeof(T) * count)));
}

bool AllocBuffers(Input* in) {
  in->accHist = AllocArray<V_t>(INPUT_ACC_HISTORY);
  in->nunAccHist = AllocArray<V_t>(INPUT_ACC_HISTORY);
  in->accMagHist = AllocArray<f32>(INPUT_ACC_HISTORY);
  in->nunAccMagHist = AllocArray<f32>(INPUT_ACC_HISTORY);
  in->accSmooth = AllocArray<V_t>(INPUT_ACC_SMOOTH);
  in->vertHist = AllocArray<f32>(INPUT_VERT_HISTORY);
  in->gestureHist = AllocArray<V_t>(INPUT_GESTURE_HISTORY);
  in->nunGestureHist = AllocArray<V_t>(INPUT_GESTURE_HISTORY);
  // Every buffer is tried even after one has failed, so each pointer is set to its own result and
  // Input_New can hand the whole set to FreeBuffers.
  bool ok = in->accHist && in->nunAccHist && in->accMagHist && in->nunAccMagHist && in->accSmooth && in->vertHist &&
            in->gestureHist && in->nunGestureHist;
  for (waveData*& waves : in->waves) {
    waves = AllocArray<waveData>(INPUT_WAVES);
    ok = ok && waves != nullptr;
  }
  return ok;
}

void FreeBuffers(Input* in) {
  Mem_Free(in->accHist);
  Mem_Free(in->nunAccHist);
  Mem_Free(in->accMagHist);
  Mem_Free(in->nunAccMagHist);
  Mem_Free(in->accSmooth);
  Mem_Free(in->vertHist);
  Mem_Free(in->gestureHist);
  Mem_Free(in->nunGestureHist);
  for (waveData* waves : in->waves) Mem_Free(waves);
}

using vecops::Sub;

f32 Component(const V_t& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Shifts a history's sample entries (1 onwards) back by n and writes the
// newest m in front; entry 0 becomes their mean.
template <typename T, typename Get>
void PushSamples(T* history, int size, int n, Get get) {
  // Entry 0 lies outside the shift and is left to the caller. With size 33 and n = 3, entries 1 to
  // 29 move to 4 to 32 and the new samples fill 1 to 3; with n = 32 or more nothing old survives
  // and only the newest 32 are taken.
  const int capacity = size - 1;
  const int m = std::min(n, capacity);
  if (n < capacity) std::memmove(history + 1 + n, history + 1, sizeof(T) * static_cast<size_t>(capacity - n));
  for (int i = 0; i < m; ++i) history[1 + i] = get(i);
}

// m must be at least 1; the long Input_Update calls this only when samples arrived.
V_t MeanV(const V_t* entries, int m) {
  V_t sum{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < m; ++i) {
    sum.x += entries[i].x;
    sum.y += entries[i].y;
    sum.z += entries[i].z;
  }
  return V_t{sum.x / m, sum.y / m, sum.z / m};
}

f32 MeanF(const f32* entries, int m) {
  f32 sum = 0.0f;
  for (int i = 0; i < m; ++i) sum += entries[i];
  return sum / m;
}

// How far the length of the vector is from 1, the length gravity alone gives: (0, 0, 1) yields 0
// and (0, 3, 4) yields 4.
f32 Deviation(const Vec& acc) {
  return std::fabs(std::sqrt(acc.x * acc.x + acc.y * acc.y + acc.z * acc.z) - 1.0f);
}

// Gesture history: shift back one, newest first, and soften entry 1 with its
// neighbours.
void PushGesture(V_t* history, const V_t& newest) {
  std::memmove(history + 1, history, sizeof(V_t) * (INPUT_GESTURE_HISTORY - 1));
  history[0] = newest;
  // Needs the shift above, and works on an entry 2 that was softened one push earlier. A lone
  // spike of 1 among zeros thus ends up as 0.2, 0.64, 0.128 and a fading tail, from older to newer
  // entries.
  history[1].x = 0.2f * history[0].x + 0.6f * history[1].x + 0.2f * history[2].x;
  history[1].y = 0.2f * history[0].y + 0.6f * history[1].y + 0.2f * history[2].y;
  history[1].z = 0.2f * history[0].z + 0.6f * history[1].z + 0.2f * history[2].z;
}

// The mean distance in history entries between a wave's two extremes. count must not be 0, which
// Input_ProcessGestureInput checks first.
f32 MeanHalfWave(const waveData* waves, int count) {
  f32 sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += static_cast<f32>(waves[i].secondIdx - waves[i].firstIdx);
  return sum / static_cast<f32>(count);
}

// The rate of one plane: half-waves per second, signed by the turning
// direction. Two mean lengths of 0 give 0 rather than a division by zero.
f32 PlaneRate(const waveData* a, int na, const waveData* b, int nb) {
  // Mean lengths of 10 and 14 entries give 12, so the rate is 60 / 12 = 5 half-waves per second.
  // It becomes 0 when IsClockwise finds no overlapping pair.
  const f32 length = 0.5f * (MeanHalfWave(a, na) + MeanHalfWave(b, nb));
  if (!(length > 0.0f)) return 0.0f;
  return kUpdatesPerSecond / length * static_cast<f32>(IsClockwise(a, b, std::min(na, nb)));
}

}  // namespace

Input* Input_New(int kind, int port) {
  auto* in = static_cast<Input*>(_Mem_Alloc(sizeof(Input)));
  if (in == nullptr) return nullptr;
  std::memset(in, 0, sizeof(Input));
  if (!AllocBuffers(in)) {
    FreeBuffers(in);
    Mem_Free(in);
    return nullptr;
  }
  // A kind outside the known range is stored as no controller.
  in->connected = (kind >= INPUT_TYPE_NONE && kind <= INPUT_TYPE_MOUSE) ? kind : INPUT_TYPE_NONE;
  in->flags = INPUT_FLAG_RUMBLE | INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR;
  in->port = port;
  // Has to follow AllocBuffers, because it writes into every buffer.
  Input_Clear(in);
  return in;
}

void Input_Delete(Input* in) {
  if (in == nullptr) return;
  FreeBuffers(in);
  Mem_Free(in);
}

void Input_Clear(Input* in) {
  in->repeatInterval = kRepeatInterval;
  in->repeatTimer = 2.0f * kRepeatInterval;
  // raw is left alone: the next update copies it into prevRaw, so a button held through the clear
  // does not count as newly pressed.
  in->prevRaw = in->held = in->pressed = in->repeat = in->recent = 0;
  in->ringIndex = 0;
  std::fill(std::begin(in->pressedRing), std::end(in->pressedRing), 0u);
  std::fill(std::begin(in->extra), std::end(in->extra), 0.0f);
  std::fill(std::begin(in->axes), std::end(in->axes), InputAxis{0.0f, 0.0f, 0.0f});
  std::fill(std::begin(in->aux), std::end(in->aux), 0.0f);
  std::fill(std::begin(in->auxPrev), std::end(in->auxPrev), 0.0f);
  in->rumbleTime = in->rumbleStrength = in->rumbleSpare = 0.0f;
  in->deadZone = kDeadZone;
  in->motorOn = 0;

  std::memset(in->accHist, 0, sizeof(V_t) * INPUT_ACC_HISTORY);
  std::memset(in->nunAccHist, 0, sizeof(V_t) * INPUT_ACC_HISTORY);
  std::memset(in->accMagHist, 0, sizeof(f32) * INPUT_ACC_HISTORY);
  std::memset(in->nunAccMagHist, 0, sizeof(f32) * INPUT_ACC_HISTORY);
  std::memset(in->accSmooth, 0, sizeof(V_t) * INPUT_ACC_SMOOTH);
  std::memset(in->vertHist, 0, sizeof(f32) * INPUT_VERT_HISTORY);
  std::memset(in->gestureHist, 0, sizeof(V_t) * INPUT_GESTURE_HISTORY);
  std::memset(in->nunGestureHist, 0, sizeof(V_t) * INPUT_GESTURE_HISTORY);
  for (waveData* waves : in->waves) ClearWaves(waves);
}

void Input_TrackPointer(Input* in, bool sensorOn) {
  constexpr u32 kDirections = INPUT_BUTTON_UP | INPUT_BUTTON_DOWN | INPUT_BUTTON_LEFT | INPUT_BUTTON_RIGHT;
  f32 x, y;
  // Sets x and y in either case, so Read below gets -1 for both when the pointer is not seen.
  const bool seen = Input_PointerOnScreen(in, &x, &y);
  in->pointerMove.Read(seen, x, y, sensorOn && in->connected);
  // A direction button takes over from the pointer only in a frame in which the pointer did not
  // move.
  if ((in->pressed & kDirections) && !in->pointerMove.moved) in->pointerMove.RestAfterThisFrame();
}

// Maps -1 to 1 onto a 640 by 480 screen with y turned over: (0.5, 0.5) becomes (480, 120). A null
// input or an invalid pointer gives -1 for both and false.
bool Input_PointerOnScreen(const Input* in, f32* x, f32* y) {
  if (in == nullptr || !in->pointerValid) {
    *x = *y = -1.0f;
    return false;
  }
  *x = 640.0f * (1.0f + in->pointerX) * 0.5f;
  *y = 480.0f * (in->pointerY - 1.0f) / -2.0f;
  return true;
}

// held and raw stay, so a button still down is not reported as pressed again by the next update.
void Input_ClearEdge(Input* in) { in->pressed = in->repeat = in->recent = in->released = 0; }

void Input_Rumble(Input* in, float time, float strength) {
  in->rumbleTime = time;
  in->rumbleStrength = strength;
}

void Input_Update(Input* in, int connected, float dt, const float* axes, const char* bytes, unsigned int buttons,
                  const float* extra, float a0, float a1, float a2, float a3) {
  // Everything stands still while frozen: the repeat timer, the rumble countdown, and also pressed
  // and released, which keep their last values.
  if (in->flags & INPUT_FLAG_FROZEN) return;
  in->connected = connected;
  // Without axes the last readings stay, and the stick directions below are taken from them.
  if (axes) {
    for (int i = 0; i < INPUT_NUM_AXES; ++i) {
      in->axes[i].prev = in->axes[i].cur;
      in->axes[i].cur = axes[i];
      in->axes[i].delta = in->axes[i].cur - in->axes[i].prev;
    }
  }
  if (bytes) std::memcpy(in->analogBytes, bytes, sizeof in->analogBytes);
  std::copy(std::begin(in->aux), std::end(in->aux), std::begin(in->auxPrev));
  in->aux[0] = a0;
  in->aux[1] = a1;
  in->aux[2] = a2;
  in->aux[3] = a3;

  // The stick as direction buttons, for this update only.
  if (in->flags & INPUT_FLAG_STICK_X_DIR) {
    if (in->axes[0].cur > 0.5f) buttons |= INPUT_BUTTON_RIGHT;
    if (in->axes[0].cur < -0.5f) buttons |= INPUT_BUTTON_LEFT;
    // The flag is used up here, so the caller must set it again before each update that should
    // turn the stick into buttons.
    in->flags &= ~INPUT_FLAG_STICK_X_DIR;
  }
  if (in->flags & INPUT_FLAG_STICK_Y_DIR) {
    if (in->axes[1].cur < -0.5f) buttons |= INPUT_BUTTON_UP;
    if (in->axes[1].cur > 0.5f) buttons |= INPUT_BUTTON_DOWN;
    in->flags &= ~INPUT_FLAG_STICK_Y_DIR;
  }

  in->prevRaw = in->raw;
  in->raw = buttons;
  // Once all buttons of the combination are down together, they vanish from held and pressed. raw
  // keeps them, so letting go of one does not make the others look newly pressed.
  const u32 w = (buttons & INPUT_COMBINATION_MASK) == INPUT_COMBINATION_MASK ? buttons & ~INPUT_COMBINATION_MASK
                                                                              : buttons;
  in->held = w;
  in->pressed = w & ~in->prevRaw;
  in->repeat = in->pressed;
  in->released = in->prevRaw & ~in->raw;

  in->pressedRing[in->ringIndex] = in->pressed;
  in->recent = 0;
  // recent gathers the presses of the last INPUT_PRESSED_RING updates, so a short press can still
  // be seen a few updates later.
  for (u32 ring : in->pressedRing) in->recent |= ring;
  in->ringIndex = (in->ringIndex + 1) % INPUT_PRESSED_RING;

  if (extra) std::copy(extra, extra + 12, in->extra);

  if (in->prevRaw != w) {
    // A change of buttons starts the longer first delay. With an interval of 0.16 at 60 updates a
    // second, a steady button first repeats on the 20th unchanged update and then on every 10th.
    in->repeatTimer = 2.0f * in->repeatInterval;
  } else {
    in->repeatTimer -= dt;
    if (in->repeatTimer < 0.0f) {
      in->repeat = in->held;
      in->repeatTimer = in->repeatInterval;
    }
  }

  in->rumbleTime = std::max(in->rumbleTime - dt, 0.0f);
}

void Input_Update(Input* in, int connected, float dt, const float* axes, const char* bytes, unsigned int buttons,
                  const float* extra, float a0, float a1, float a2, float a3, int pointerValid, float px, float py,
                  unsigned short devType, unsigned int, unsigned int, const KPADStatus* samples, int count) {
  // Tested here too, since the return inside the short update would not stop the sample handling
  // below.
  if (in->flags & INPUT_FLAG_FROZEN) return;
  Input_Update(in, connected, dt, axes, bytes, buttons, extra, a0, a1, a2, a3);
  const int n = samples ? std::max(count, 0) : 0;
  in->sampleCount = static_cast<u16>(n);

  if (n > 0) {
    // The means cover only this batch, not the whole history: 3 new samples are averaged over 3,
    // and 40 over the 32 that were kept, or 16 for vertHist.
    const int m = std::min(n, kMaxAccSamples);
    const int k = std::min(n, kMaxVertSamples);
    PushSamples(in->accHist, INPUT_ACC_HISTORY, n, [samples](int i) { return samples[i].acc; });
    PushSamples(in->accMagHist, INPUT_ACC_HISTORY, n, [samples](int i) { return Deviation(samples[i].acc); });
    PushSamples(in->nunAccHist, INPUT_ACC_HISTORY, n, [samples](int i) { return samples[i].exAcc; });
    PushSamples(in->nunAccMagHist, INPUT_ACC_HISTORY, n, [samples](int i) { return Deviation(samples[i].exAcc); });
    PushSamples(in->vertHist, INPUT_VERT_HISTORY, n, [samples](int i) { return samples[i].accVertical[1]; });
    in->accHist[0] = MeanV(in->accHist + 1, m);
    in->accMagHist[0] = MeanF(in->accMagHist + 1, m);
    in->nunAccHist[0] = MeanV(in->nunAccHist + 1, m);
    in->nunAccMagHist[0] = MeanF(in->nunAccMagHist + 1, m);
    in->vertHist[0] = MeanF(in->vertHist + 1, k);

    // The previous result takes part in the sum, so a constant a settles at 4a/3.
    V_t* smooth = in->accSmooth;
    // Saved before entry 0 is overwritten. Entries 1 to 4 hold the last four batch means, newest
    // first; when the input steps from 0 to 1, the result goes 0.25, then 0.5625.
    const V_t before = smooth[0];
    std::memmove(smooth + 2, smooth + 1, sizeof(V_t) * 3);
    smooth[1] = in->accHist[0];
    smooth[0] = V_t{0.25f * (before.x + smooth[1].x + smooth[2].x + smooth[3].x + smooth[4].x),
                    0.25f * (before.y + smooth[1].y + smooth[2].y + smooth[3].y + smooth[4].y),
                    0.25f * (before.z + smooth[1].z + smooth[2].z + smooth[3].z + smooth[4].z)};

    PushGesture(in->gestureHist, in->accHist[0]);
    PushGesture(in->nunGestureHist, in->nunAccHist[0]);
    // Must come before the search: IsClockwise runs through all INPUT_WAVES entries, and waves
    // left from the previous update would be matched as if they were new.
    for (waveData* waves : in->waves) ClearWaves(waves);
    Input_ProcessGestureInput(in, in->gestureHist, in->gesture);
    Input_ProcessGestureInput(in, in->nunGestureHist, in->nunGesture);
  }

  // The difference of the two newest single samples; entry 0 is passed over because it is a mean.
  // Without new samples the last difference is computed again.
  in->accDelta = Sub(in->accHist[1], in->accHist[2]);
  in->nunAccDelta = Sub(in->nunAccHist[1], in->nunAccHist[2]);
  in->devType = devType;
  in->pointerValid = pointerValid ? 1 : 0;
  // When the pointer is lost its last position stays, so pointerValid has to be checked before
  // using it.
  if (pointerValid) {
    in->pointerX = px;
    in->pointerY = py;
  }
}

// Walks one axis of the history from the newest smoothed entry (1) back to
// the oldest, looking for alternating extremes. A half-wave is complete when
// both extremes have held for five entries and lie far enough apart; the
// next one must then reach half of its amplitude when the older extreme was
// the maximum, and need not when it was the minimum.
int PopulateWaveData(Input*, waveData* wave, int axis, const V_t* history) {
  // Start values beyond the readings expected, so the first entry looked at replaces them.
  f32 lo = 10.0f, hi = -10.0f;
  int loIdx = -1, hiIdx = -1;
  u8 sinceLo = 0, sinceHi = 0, stall = 0, count = 0;
  bool holdLo = false, holdHi = false;
  // The most entries the walk may go without completing a wave. After a wave it becomes four times
  // that wave's length: extremes at entries 3 and 13 allow 40 more.
  int window = 45;
  // Half of this is the least span, so the first half-wave must cover more than 0.4.
  f32 thr = 0.8f;

  for (int i = 1; i < INPUT_GESTURE_HISTORY; ++i) {
    const f32 x = Component(history[i], axis);
    // Checked before the write below, so no more than INPUT_WAVES waves are stored.
    if (count >= INPUT_WAVES || stall > window) break;
    if (i > 10 && sinceLo >= 5 && sinceHi >= 5 && std::fabs(hi - lo) > 0.5f * thr) {
      // A larger count means the extreme was met earlier in the walk. In both branches firstIdx is
      // therefore the newer extreme and secondIdx the older one.
      if (sinceHi > sinceLo) {  // the maximum is nearer the present
        wave[count] = waveData{hi, lo, static_cast<s16>(hiIdx), static_cast<s16>(loIdx)};
        thr = lo - hi;
        window = 4 * (loIdx - hiIdx);
        // This wave ended at a minimum, so a maximum comes next: the search for a minimum waits
        // until the values stop rising. The other branch does the reverse.
        holdLo = true;
        holdHi = false;
      } else {
        wave[count] = waveData{lo, hi, static_cast<s16>(loIdx), static_cast<s16>(hiIdx)};
        thr = hi - lo;
        window = 4 * (hiIdx - loIdx);
        holdHi = true;
        holdLo = false;
      }
      lo = 10.0f;
      hi = -10.0f;
      loIdx = hiIdx = -1;
      sinceLo = sinceHi = stall = 0;
      ++count;
    } else {
      ++stall;
    }
    if (!holdLo) {
      if (x < lo) {
        lo = x;
        loIdx = i;
        sinceLo = 0;
      } else {
        holdHi = false;
        ++sinceLo;
      }
    }
    if (!holdHi) {
      if (x > hi) {
        hi = x;
        hiIdx = i;
        sinceHi = 0;
      } else {
        holdLo = false;
        ++sinceHi;
      }
    }
  }
  return count;
}

int IsClockwise(const waveData* a, const waveData* b, int limit) {
  // Cleared entries never match: their secondIdx is -1 and a found wave's
  // firstIdx is at least 1.
  int i = 0;
  while (i < INPUT_WAVES && a[i].secondIdx < b[0].firstIdx) ++i;
  if (i == INPUT_WAVES || a[i].secondIdx < 0) return 0;
  // i is now the newest wave of a that reaches back to b's newest; j becomes the newest wave of b
  // that reaches back to that one. With a at 3 to 8 and 14 to 20 and b[0] at 10 to 18, i is 1 and
  // j is 0.
  int j = 0;
  while (j < INPUT_WAVES && b[j].secondIdx < a[i].firstIdx) ++j;
  if (j == INPUT_WAVES || b[j].secondIdx < 0) return 0;
  if (i > limit || j > limit) return 0;

  // True when both waves rise or both fall towards the past; a wave with two equal values never
  // counts as the same.
  const bool same = (a[i].second > a[i].first && b[j].second > b[j].first) ||
                    (a[i].first > a[i].second && b[j].first > b[j].second);
  const int a0 = a[i].firstIdx, a1 = a[i].secondIdx;
  const int b0 = b[j].firstIdx, b1 = b[j].secondIdx;
  // Indices grow into the past. With a at 5 to 15, b at 2 to 12 passes this test and gives -1 for
  // waves going the same way, while b at 10 to 20 passes the next one and gives 1. Waves going
  // opposite ways swap the signs.
  if (b0 <= a0 && a0 <= b1 && b1 <= a1) return same ? -1 : 1;
  if (a0 <= b0 && b0 <= a1 && b1 >= a1) return same ? 1 : -1;
  return same ? -1 : 1;
}

void Input_ProcessGestureInput(Input* in, const V_t* history, V_t& out) {
  // The address of the history picks the wave buffers: the first three for gestureHist, the next
  // three for any other.
  waveData* const* waves = history == in->gestureHist ? in->waves : in->waves + 3;
  const int nx = PopulateWaveData(in, waves[0], 0, history);
  const int ny = PopulateWaveData(in, waves[1], 1, history);
  const int nz = PopulateWaveData(in, waves[2], 2, history);
  // Each component stands for a pair of axes: x for x and y, y for x and z, z for y and z. A pair
  // in which one axis has no wave stays 0, which also keeps a count of 0 out of the mean.
  out = V_t{0.0f, 0.0f, 0.0f};
  if (nx > 0 && ny > 0) out.x = PlaneRate(waves[0], nx, waves[1], ny);
  if (nx > 0 && nz > 0) out.y = PlaneRate(waves[0], nx, waves[2], nz);
  if (ny > 0 && nz > 0) out.z = PlaneRate(waves[1], ny, waves[2], nz);
}

Keyboard* Keyboard_New() {
  auto* keyboard = static_cast<Keyboard*>(_Mem_Alloc(sizeof(Keyboard)));
  if (keyboard == nullptr) return nullptr;
  // All fields start at zero except the repeat interval, which is the same as a controller's.
  std::memset(keyboard, 0, sizeof(Keyboard));
  keyboard->repeatInterval = kRepeatInterval;
  return keyboard;
}
