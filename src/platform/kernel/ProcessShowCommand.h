#pragma once

// The show command that the starter of this process asked for (a shortcut's Run setting),
// or `none` when it asked for none. Only Windows passes one to a process.
int ProcessShowCommand(int none);
