/*
 * Keeps a count of registrations per texture name, so a name registered twice stays known until it
 * is removed twice. Resident textures are passed over by both calls and never counted.
 */
#include "render/texrom.h"

#include <unordered_map>

namespace {

// Registrations by name, until the layer keeps texture objects of its own.
std::unordered_map<u32, int>& Registered() {
  // Never deleted, so the table can still be used while static objects are destroyed at exit.
  static auto* names = new std::unordered_map<u32, int>;
  return *names;
}

}  // namespace

void GL_AddTexRom(TexRom* texture, u32 name) {
  if (texture->name == 0) texture->name = name;
  if (texture->flags & TEXROM_FLAG_RESIDENT) return;
  ++Registered()[name];
}

void GL_RemoveTex(TexRom* texture, u32 name) {
  if (texture->flags & TEXROM_FLAG_RESIDENT) return;
  auto found = Registered().find(name);
  if (found != Registered().end() && --found->second == 0) Registered().erase(found);
}

bool GL_IsTexRomRegistered(u32 name) { return Registered().count(name) != 0; }
