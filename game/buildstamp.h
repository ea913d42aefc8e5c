// When the program was built, as the developer list shows it.
#pragma once

// "Mmm dd yyyy".
const char* Game_BuildDate();
// "hh:mm:ss".
const char* Game_BuildTime();
