// The texture entry: one texture record (stream data type 3, the elements of
// a city's "%s_t" file, of "global/gtex_s" or a loaded dataset), registered
// with the graphics layer under its id while it is ready and not suspended.
// It is also the texture entry a character holds for its skins.
#pragma once

#include "character/characterstream.h"
#include "host/types.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

struct TexRom;

class TexRomStr : public StreamDataEntry, public CharacterTexEntry {
 public:
  static constexpr u8 kType = STREAM_TYPE_TEXTURE;

  // The shared entry of the texture (the common create protocol). A dataset
  // texture is ready at once (the dataset registered it). Null when no file
  // and no dataset holds it.
  static TexRomStr* Create(u32 id, int locked, unsigned priority);
  // Unregisters the texture when it is ready, not suspended and not dataset
  // data.
  ~TexRomStr() override;

  // First resolve: the record is checked, registered, and the entry is ready;
  // then the resolve callbacks run. A record that fails its check is
  // reported and the entry is ready all the same, unregistered (what waits
  // for it draws without it). A re-read registers a ready texture again.
  void Resolve(int reloaded) override;
  void OnSuspend() override;
  void OnResume() override;
  // Its memory is lent out: the graphics layer lets the texture go.
  void OnFlushData() override;

  TexRom* GetTexRom() const { return static_cast<TexRom*>(mpData); }
  // The record failed its check: the entry is ready but holds no texture to use.
  bool IsRefused() const { return mbRefused; }
  // The texture of the ready, usable entry of the id that exists already (no
  // reference is taken), else null.
  static TexRom* FindReady(u32 id);

  // As a character's texture.
  u32 NameId() const override { return mvId; }
  bool IsReadyToDraw() override { return IsReady(); }
  bool IsResolved() override { return (mvFlags & FLAG_RESOLVED) != 0; }
  void Release() override { Delete(0); }

 private:
  TexRomStr(u32 id, int locked, u32 priority) : StreamDataEntry(id, kType, locked, priority) {}
  void Register();
  void Unregister();

  bool mbRefused = false;
};
