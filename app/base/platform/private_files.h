#pragma once

#include <QString>

// Files and folders that only this user may read: the preferences (they hold the engine's auth key)
// and the file log. Each answers an error text, or empty on success.

// Creates `path` and its missing parent folders with owner-only access (0700), and restricts an
// existing folder of this user to it. Answers an error text, or empty on success.
QString makePrivateFolder(const QString& path);
// Creates `path` as an empty owner-only (0600) file when it does not exist, never following a
// symbolic link; restricts an existing one to 0600. Answers an error text, or empty on success.
QString makePrivateFile(const QString& path);

// Checks that `path` is a real folder (not a symbolic link) owned by this user, and restricts it to
// owner-only access. Answers why it cannot be used, or empty.
QString checkOwnFolder(const QString& path);

// Opens `path` for appending, creating it owner-only; a symbolic link is refused, never followed.
// Answers false with the reason in `error`.
class QFile;
bool openForAppend(QFile& file, const QString& path, QString* error);
