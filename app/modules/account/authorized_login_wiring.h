#pragma once

class QObject;

// Installs the authorised login of a new device into its two roads: the desktop login window's
// authorised-login action (opens `DesktopSetPwdPage`) and the phone's set-password page (shows
// `AuthorizedLoginBottomSheet` over itself).
void installAuthorizedLogin();

namespace AuthorizedLoginSheet {
// Shows the sheet over the window that holds the pages; it goes when it is closed or when the
// whole page stack is replaced (a successful registration). Answers the sheet's item, null (and a
// log line) when no window of the user interface exists.
QObject* show();
} // namespace AuthorizedLoginSheet
