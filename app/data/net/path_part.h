#pragma once

#include <QString>

// A value inserted into a request path (a public key in hex, a wallet address) must not change the
// path: "/", "\", "?", "#", "%", ".." and control characters are refused with an
// HttpError(InvalidRequest) before any request is sent. `what` names the value in the message.
void checkPathPart(const QString& value, const QString& what);
