#pragma once

// Puts the settings shell (`PcSettingView`) on tab 2 of the desktop main frame.
void installSettingScreens();
