#include "platform/kernel/ProcessShowCommand.h"

// Kept apart from the application object: <windows.h> defines macros (MessageBox,
// ShellExecute, SW_*) that clash with its member names.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int ProcessShowCommand(int none)
{
    STARTUPINFOW info = {};
    info.cb = sizeof(info);
    GetStartupInfoW(&info);
    return (info.dwFlags & STARTF_USESHOWWINDOW) != 0 ? info.wShowWindow : none;
}
#else
int ProcessShowCommand(int none)
{
    return none;
}
#endif
