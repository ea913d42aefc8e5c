// The words of the platform's Home Button Menu in each console language: the
// one place they are kept, so that the drawing code names none.
#pragma once

struct HomeMenuWords {
  const char* back;        // the bar that goes back to the game
  const char* systemMenu;  // the button to the console's menu
  const char* reset;       // the button that starts the game again
  const char* title;       // the menu's own name, in a corner
};

// The words for a region (the console language the wrapper hands the menu,
// SC_LANG_*), in UTF-8; English for a language the table lacks.
const HomeMenuWords& HomeMenuWords_For(int region);
