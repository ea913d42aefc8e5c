// The animated-texture manager as texture registration needs it: textures
// that carry animation frames are filed under their name when registered and
// unfiled when removed. It lives as long as the stream manager, which creates
// and destroys it.
//
// STANDIN for the animated-texture manager: it files the textures but keeps
// no animation state, requests no frames and never changes the frame shown.
#pragma once

#include "host/types.h"

struct TexRom;

class TexAnimMgr {
 public:
  // Files the texture under its name field; the table (127 textures) is made
  // on first use, and an insertion into a full table is dropped.
  static void AddTexRom(TexRom* texture);
  // Unfiles the texture of that name; nothing when none is filed.
  static void RemoveTexRom(u32 name);
  // The texture filed under the name, or null.
  static TexRom* Find(u32 name);
  // Once a frame in the world update: the stand-in has no frames to advance.
  static void Update(float dt);
  static void Create();
  // Deletes the table.
  static void Destroy();
  // Between Create and Destroy.
  static bool IsCreated();
};
