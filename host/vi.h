// The console's video interface calls. The video layer shows frames in a
// window or, headless, nowhere; until it exists there is no picture to blacken,
// and the retrace is a 60 Hz beat of the monotonic clock, so that a program
// running in real time keeps the display's pace.
#pragma once

// Blanks the picture (1) or shows it again (0) from the next flush on.
void VISetBlack(int black);
// Hands the settings made since the last flush to the video output.
void VIFlush();
// Waits for the next vertical retrace of the display; returns at once while
// the tick counter runs on the manual clock.
void VIWaitForRetrace();
