// STANDIN for the overlay: see overlay.h.
#include "ui/overlay.h"

Overlay* Overlay::mpOverlay = nullptr;

void Overlay::Create() {
  if (mpOverlay == nullptr) mpOverlay = new Overlay;
}

void Overlay::Destroy() {
  delete mpOverlay;
  mpOverlay = nullptr;
}

void Overlay::SetSystemCondition(int on) { mnSystemCondition += on ? 1 : -1; }

int Overlay_IsGameLocked() {
  return Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnState == OVERLAY_STATE_GAME_LOCK ? 1 : 0;
}
