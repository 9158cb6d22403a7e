#pragma once

class QKeyEvent;

// Something that can claim a key press offered to its window (the command lists).
class TShortCutHandler
{
public:
    virtual ~TShortCutHandler() = default;
    virtual bool IsShortCut(const QKeyEvent &key) = 0;
};
