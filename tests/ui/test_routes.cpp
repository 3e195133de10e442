/*
 * Checks how named routes bind screen controllers and how the navigator's stack creates and
 * releases them. init clears the navigator, the registry and the page table, flushes deferred
 * deletes left from the previous test, and registers three pages: /start binds a lazily created
 * AlphaController, /derp puts a BetaController at once, and /sacn binds nothing. AlphaController
 * records each construction in g_created and its lifecycle hooks in g_events, which the tests read
 * to see when the registry builds, readies and closes it. A controller stays registered while some
 * route entry on the stack owns it, and is removed when its last owner leaves.
 */
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts AlphaController constructions, to tell a reused instance from a new one. init resets it.
int g_created = 0;
QStringList g_events;

class AlphaController : public ScreenController {
    Q_OBJECT
public:
    AlphaController() { ++g_created; }
    void onInit() override { g_events << "init"; }
    void onReady() override { g_events << "ready"; }
    void onClose() override { g_events << "close"; }
};

// A plain QObject with no lifecycle hooks, registered with put instead of lazyPut.
class BetaController : public QObject {
    Q_OBJECT
};

} // namespace

class TestRoutes : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
        // Controllers released by the resets are deleted later, so sending the pending
        // DeferredDelete events now destroys them before this test creates new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppPages::clear();
        g_created = 0;
        g_events.clear();
        AppPages::add({"/start", [] { return QUrl("qrc:/start.qml"); },
                       [](ControllerRegistry& r) { r.lazyPut<AlphaController>(); }});
        AppPages::add({"/derp", [] { return QUrl("qrc:/derp.qml"); },
                       [](ControllerRegistry& r) { r.put(new BetaController()); }});
        AppPages::add({"/sacn", [] { return QUrl("qrc:/scan.qml"); }, {}});
    }

    void lazyControllerIsCreatedOnFirstLookupAndRemovedWithItsRoute() {
        auto& reg = ControllerRegistry::instance();
        QVERIFY(Navigator::instance().toNamed("/start"));
        QVERIFY(reg.isRegistered<AlphaController>());
        // lazyPut only registers the type: isCreated stays false and no constructor runs until the
        // first find.
        QVERIFY(!reg.isCreated("AlphaController"));
        QCOMPARE(g_created, 0);
        auto* a = reg.find<AlphaController>();
        QVERIFY(a);
        // The second find returns the same object, and the constructor has still run once.
        QCOMPARE(reg.find<AlphaController>(), a);
        QCOMPARE(g_created, 1);
        // init and ready arrive after find returns, so QTRY_COMPARE lets the event loop run until
        // both are recorded.
        QTRY_COMPARE(g_events, QStringList({"init", "ready"}));

        QVERIFY(Navigator::instance().toNamed("/sacn"));
        QVERIFY(Navigator::instance().back());
        QVERIFY(reg.isRegistered<AlphaController>()); // its route is still there
        QPointer<AlphaController> guard(a);
        // offAllNamed drops every entry, /start's included, so AlphaController loses its last
        // owner. It is unregistered, onClose runs, and the object is deleted later, which the
        // QPointer sees.
        Navigator::instance().offAllNamed("/derp");
        QVERIFY(!reg.isRegistered<AlphaController>());
        QCOMPARE(g_events.last(), "close");
        QTRY_VERIFY(!guard);
    }

    void eagerBindingCreatesAtOnce() {
        auto& reg = ControllerRegistry::instance();
        Navigator::instance().toNamed("/derp");
        QVERIFY(reg.isCreated("BetaController"));
    }

    void registryKeepsOneAndOwnershipIsShared() {
        auto& reg = ControllerRegistry::instance();
        Navigator::instance().toNamed("/start");
        auto* first = reg.find<AlphaController>();
        // Each entry of /start becomes an owner of the one shared controller, giving two owners
        // but a single construction.
        Navigator::instance().toNamed("/start"); // a second entry of the same route
        QCOMPARE(reg.find<AlphaController>(), first);
        QCOMPARE(reg.ownersOf("AlphaController").size(), 2);
        QCOMPARE(g_created, 1);
        Navigator::instance().back();
        QCOMPARE(reg.find<AlphaController>(), first); // still held by the first entry
        Navigator::instance().offAllNamed("/sacn");
        QVERIFY(!reg.isRegistered<AlphaController>());
    }

    void offAllToSameRouteGivesFreshController() {
        auto& reg = ControllerRegistry::instance();
        Navigator::instance().toNamed("/start");
        auto* first = reg.find<AlphaController>();
        // offAllNamed removes the old /start entry, and with it the old controller, before the new
        // entry binds, so find yields a different object and the stack holds one page.
        Navigator::instance().offAllNamed("/start");
        auto* second = reg.find<AlphaController>();
        QVERIFY(second);
        QVERIFY(first != second);
        QCOMPARE(Navigator::instance().depth(), 1);
    }

    void permanentRegistrationSurvivesRoutes() {
        auto& reg = ControllerRegistry::instance();
        // A controller put outside any route has no route owner, so the /derp binding keeps this
        // instance and clearing the stack does not remove it.
        auto* kept = reg.put(new BetaController()); // outside any route
        Navigator::instance().toNamed("/start");
        Navigator::instance().toNamed("/derp"); // binding adds an owner, keeps the instance
        QCOMPARE(reg.find<BetaController>(), kept);
        Navigator::instance().offAllNamed("/sacn");
        QCOMPARE(reg.find<BetaController>(), kept);
    }

    void navigatorStackAndSignals() {
        auto& nav = Navigator::instance();
        QSignalSpy pushes(&nav, &Navigator::pushPage);
        QSignalSpy pops(&nav, &Navigator::popPage);
        QSignalSpy unknown(&nav, &Navigator::unknownRoute);
        // An unknown name returns false and emits unknownRoute, and nothing is pushed.
        QVERIFY(!nav.toNamed("/nowhere"));
        QCOMPARE(unknown.count(), 1);
        QCOMPARE(nav.depth(), 0);
        nav.toNamed("/start", {{"id", 7}});
        nav.push(QUrl("qrc:/plain.qml"), {{"x", 1}});
        // A page pushed by URL has no route name, so it shows as "" in routeStack, and
        // currentRoute reports the last named route.
        QCOMPARE(nav.routeStack(), QStringList({"/start", ""}));
        QCOMPARE(nav.currentRoute(), "/start"); // the plain page is no route
        QCOMPARE(pushes.count(), 2);
        // pushPage carries the page URL at argument 1 and the route arguments at argument 2.
        QCOMPARE(pushes.at(0).at(1).toUrl(), QUrl("qrc:/start.qml"));
        QCOMPARE(pushes.at(0).at(2).toMap().value("id").toInt(), 7);
        QVERIFY(nav.back());
        QCOMPARE(nav.arguments().value("id").toInt(), 7);
        // back refuses to pop the only page left, so only one popPage was emitted.
        QVERIFY(!nav.back()); // the last page stays
        QCOMPARE(pops.count(), 1);
        // offNamed replaces the single /start entry with /sacn, which releases /start's
        // AlphaController.
        nav.offNamed("/sacn");
        QCOMPARE(nav.routeStack(), QStringList({"/sacn"}));
        QVERIFY(!ControllerRegistry::instance().isRegistered<AlphaController>());
    }

    void pageBuilderIsAskedEachTime() {
        int builds = 0;
        // The builder runs on every navigation: odd calls give a.qml and even calls give b.qml, so
        // two pushes show two different URLs.
        AppPages::add({"/dashboard",
                       [&builds] {
                           ++builds;
                           return QUrl(builds % 2 ? "qrc:/a.qml" : "qrc:/b.qml");
                       },
                       {}});
        // The three pages from init plus /dashboard.
        QCOMPARE(AppPages::names().size(), 4);
        QSignalSpy pushes(&Navigator::instance(), &Navigator::pushPage);
        Navigator::instance().toNamed("/dashboard");
        Navigator::instance().toNamed("/dashboard");
        QCOMPARE(pushes.at(0).at(1).toUrl(), QUrl("qrc:/a.qml"));
        QCOMPARE(pushes.at(1).at(1).toUrl(), QUrl("qrc:/b.qml"));
    }
};

PLOVERA_TEST_MAIN(TestRoutes)
#include "test_routes.moc"
