#pragma once

#include <QDateTime>
#include <QString>

// A preferences file that cannot be read is never read on as if it were a first start: it is kept
// aside (renamed with a time stamp, owner-only) and the application starts with fresh preferences,
// tells the user and wipes the secure store of the installation whose preferences were lost. A
// marker file beside the preferences remembers that this is still to be done, so a process that is
// stopped in between finishes it at its next start.
namespace PreferencesRecovery {

// What start-up found in the preferences file before opening it.
struct Finding {
    // Why the file could not be read; empty when it could (or did not exist).
    QString unreadable;
    // Where the unreadable file is now; empty when it was not moved.
    QString keptAs;
    // The marker of an unfinished recovery was found or made.
    bool pending = false;
};

// Why the file cannot be read as preferences, or empty when it can or does not exist: it cannot be
// opened, it is no text (not UTF-8, or control characters other than tabs and line ends), or a line
// is neither a section, a comment nor "key=value". An empty file is readable.
QString inspect(const QString& path);

// "<path>.unreadable-<yyyyMMdd-HHmmss>" at `at` (local time), with "-<n>" added while that name
// is taken.
QString asideName(const QString& path, const QDateTime& at);

// The marker of a recovery still to be finished: "<path>.reset-pending".
QString markerPath(const QString& path);

// Runs before the preferences are opened: an unreadable file is moved aside (owner-only, 0600)
// after the marker has been made.
Finding recover(const QString& path, const QDateTime& now);

// Makes the marker (an empty owner-only file); answers false when it cannot be made.
bool markPending(const QString& path);
// Removes the marker once the user has been told and the secure store wiped.
void finish(const QString& path);

} // namespace PreferencesRecovery
