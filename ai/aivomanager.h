// The voice-over manager: the lines NPCs speak, queued by priority, one
// speaker (identified by the address of its position) at a time.
//
// STANDIN for the voice-over manager: it counts its life and the lines it
// was asked to play, and plays none.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class TalmyrObject;
namespace VM {
struct VMObject;
}

class AiVoManager {
 public:
  static void Create();
  static void Destroy();
  static void Flush();
  static void Update(float dt);
  // The speaker goes: its lines stop and leave the queue.
  static void Remove(const V_t* speaker);
  static void Play(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done,
                   bool positional);
  static void QueuePlay(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, bool last);
  static void FlushQueue(const V_t* speaker);
  static void Stop(const V_t* speaker);
  // 1 while a line of that speaker plays.
  static int IsVoPlaying(const V_t* speaker, int);

  // Lines asked for since Create (Play and QueuePlay).
  static u32 snLinesAsked;
  static u8 sbCreated;
};
