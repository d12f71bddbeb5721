// The terms-of-use screen (screen 1): shown before the first installation of
// a run, answered with the decline or accept button.  An acceptance is kept
// for the rest of the run; a decline shows the screen again next time.
//
// Main thread only; nothing here fails.  Closing the window while the screen
// is up counts as a decline.
#pragma once

extern bool terms_accepted;

// True when the terms are (or were already) accepted.
bool terms_screen();
