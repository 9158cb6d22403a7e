#pragma once

// A widget the keyboard can be in as in a menu (a menu bar after F10 or Alt): while it is, the
// widget takes every key itself before the window's command lists see it, as an open drop-down
// does, and its highlighted entry decides the application's hint, not the control under the
// pointer.
class TMenuMode
{
public:
    virtual ~TMenuMode() = default;
    virtual bool InMenuMode() const = 0;
};
