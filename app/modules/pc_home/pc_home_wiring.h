#pragma once

// Wires the desktop main frame's home and service tabs: their pages (tabs 0 and 1) and the frame's
// open hook, which registers the desktop home controller (and the tunnel controller when none is
// registered yet) for the frame's page entry, so both go when the frame's page is removed.
void installDesktopHomeScreens();

// The frame's open hook as `installDesktopHomeScreens` installs it.
void registerDesktopHomeControllers();
