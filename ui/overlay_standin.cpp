// STANDIN for the overlay: see overlay.h.
#include "ui/overlay.h"

Overlay* Overlay::mpOverlay = nullptr;

void Overlay::Create(PauseQuery isPaused) {
  // A repeated call keeps the existing overlay and replaces only its pause query.
  if (mpOverlay == nullptr) mpOverlay = new Overlay;
  mpOverlay->mpfIsPaused = isPaused;
}

void Overlay::Update(Input*, Input*) {}
void Overlay::Render() {}
void Overlay::Flush() {}

void Overlay::Destroy() {
  delete mpOverlay;
  mpOverlay = nullptr;
}

// A running count, so two raises need two releases to cancel out.
void Overlay::SetSystemCondition(int on) { mnSystemCondition += on ? 1 : -1; }
