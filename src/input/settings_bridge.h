#pragma once
// The settings' enumerations, included so that they can live beside the platform's input header: both
// declare the event modifier bits in qv::eventflags, so the settings' copy is kept under another name
// inside the input library. The values are the same; only the declarations clash.

#define eventflags settings_eventflags
#include "settings/settings_enums.h"
#undef eventflags
