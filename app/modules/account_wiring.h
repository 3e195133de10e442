#pragma once

// Wires the account screens into the application (start-up, before the user interface starts):
// logout's return to the first screen (phones: the welcome screen in its "opened from logout" form;
// desktops: "/pc_login"). The screens' controller types reach the views through the QML module
// "Plovera.Screens"; and the network preparation's steps over the chain operations and the
// main-device registration.
void installAccountScreens();
