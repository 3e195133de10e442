#pragma once

#include "korvex/models/team_info.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// The center's network map ("data" of its answer) read into records and decrypted with the master
// key: every device's name, address and exit address, then each service's device in turn. The
// answer and the first error (in list order) are those of reading the records and decrypting one
// device after the other; the devices are decrypted side by side.
namespace TeamInfoReader {

// On the calling thread (any thread).
TeamInfo openSync(const QJsonObject& data, const QString& masterKey);
// Off the user-interface thread; the coroutine resumes on its own thread.
QCoro::Task<TeamInfo> open(QJsonObject data, QString masterKey);

} // namespace TeamInfoReader
