#pragma once

#include <QString>

class TStatusBar;

// Panel 0 of the main window's status bar is narrow and empty by design. Mail work (the index
// rebuild, receiving, sending) borrows it for what it is doing, as wide as the text needs, and
// gives the design's width back when its text goes.
void ShowMailStatus(TStatusBar &bar, const QString &text);
