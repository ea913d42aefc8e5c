// The players' interaction prompts on the overlay: the overlay's message
// display while a player has a prompt. The prompts of player 1, then of
// player 2, drawn from the last to the first at the place the overlay
// descriptor's "interacttext" group gives: with two players as coloured
// lines of text (the player manager's p1color and p2color), with one as a
// column of textured panels, each with its prompt in white.
#pragma once

#include "ui/overlay.h"

class TexRomStr;

class PlayerInteractText final : public Overlay::MessageDisplay {
 public:
  // The one display, made on first use.
  static PlayerInteractText* Get();
  // Shows the display on the overlay while any player has a prompt (the
  // overlay's message count held at 1), else lowers the count by one.
  static void ShowPrompts(int any);
  // Takes the display off the overlay and lets its panel texture go.
  static void Clear();

  void Update(float) override {}
  void RenderMessage(float alpha) override;

 private:
  TexRomStr* mpPanel = nullptr;  // the panel's texture, streamed in on first draw
};
