#pragma once

#include "standin_http.h"

#include <QHash>
#include <QStringList>

// The DNS-over-HTTPS stand-in: GET "/resolve?name=<host>&type=<1|A|28|AAAA>" answers the JSON form
// {"Status", "Question", "Answer": [{"name", "type", "TTL", "data"}]} from a fixed table of A records
// (the local network's relay host names). An unknown name answers Status 3 (no such name).
class DohServer {
public:
    // Host name (any case, trailing dot optional) -> IPv4 addresses.
    explicit DohServer(QHash<QString, QStringList> records);
    StandinAnswer handle(const StandinRequest& request) const;

    static QString canonical(const QString& name);

private:
    QHash<QString, QStringList> m_records; // canonical name (lower case, trailing dot) -> addresses
};
