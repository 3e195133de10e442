#pragma once

#include "app/routes/controller_registry.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One named route: its name ("/start"), the page builder (the QML page to show, decided each time
// the route is built) and the optional binding that registers the screen's controllers.
struct RouteEntry {
    QString name;
    std::function<QUrl()> page;
    std::function<void(ControllerRegistry&)> binding;
};

// The named route table, in order. The screens add their routes once at start-up, before the user
// interface starts (see app/modules/app_routes.h); the table then stays fixed.
class AppPages {
public:
    static constexpr const char* initial = "/start";

    static const QList<RouteEntry>& routes();
    // Adds a route, or replaces the route of the same name in place.
    static void add(RouteEntry route);
    static std::optional<RouteEntry> find(const QString& name);
    static QStringList names();
    // Empties the table (tests).
    static void clear();
};
