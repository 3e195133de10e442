/*
 * Keeps the route table in a function-local static list, so it exists on first use whatever the
 * static initialisation order. Lookups and replacements scan by name, and a replaced route keeps
 * its position.
 */
#include "app/routes/app_pages.h"

namespace {
QList<RouteEntry>& table() {
    static QList<RouteEntry> t;
    return t;
}
} // namespace

const QList<RouteEntry>& AppPages::routes() {
    return table();
}

void AppPages::add(RouteEntry route) {
    for (RouteEntry& r : table()) {
        if (r.name == route.name) {
            r = std::move(route);
            return;
        }
    }
    table().append(std::move(route));
}

std::optional<RouteEntry> AppPages::find(const QString& name) {
    // add keeps names unique, so the first match is the only one.
    for (const RouteEntry& r : table())
        if (r.name == name)
            return r;
    return std::nullopt;
}

QStringList AppPages::names() {
    QStringList out;
    for (const RouteEntry& r : table())
        out << r.name;
    return out;
}

void AppPages::clear() {
    table().clear();
}
