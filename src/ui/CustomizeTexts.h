#pragma once

#include "platform/customize/TCustomizeTexts.h"

// What the customisation dialog of the menus and toolbar says in this program.
TCustomizeTexts CustomizeDialogTexts();
