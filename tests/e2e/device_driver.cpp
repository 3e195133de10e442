/*
 * Runs inside the device process: it reads newline-separated JSON orders from standard input,
 * carries each out on the application's Quick window, and writes exactly one reply line per order
 * to standard output. onInput gathers bytes into lines and switches the stdin notifier off while
 * orders run, because perform waits by spinning the event loop. perform handles the orders that
 * need no item first; every other order first waits, through waitFor and find, for a visible item
 * with the given name. find resolves "outer/inner" names by taking the last visible outer item in
 * tree order, then the first visible inner item beneath it. run builds the application and the
 * driver, then starts the application from inside the event loop.
 */
#include "device_driver.h"

#include "android_native_side.h"
#include "app/routes/navigator.h"
#include "app/ui/overlay_presenter.h"
#include "item_wait.h"
#include "korvex/engine_library.h"
#include "main/app_main.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <functional>
#include <unistd.h>

// These macros pull in the statically linked QML plugins, so the application's QML can resolve
// their modules in this process.
Q_IMPORT_QML_PLUGIN(PloveraPlugin)
Q_IMPORT_QML_PLUGIN(PloveraWcPlugin)
Q_IMPORT_QML_PLUGIN(Plovera_ScreensPlugin)

namespace {

// The "E2E " prefix lets the test process tell replies apart from the application's own stdout
// lines. The flush sends the reply through the pipe at once instead of leaving it in stdio's
// buffer while the test process waits.
void answer(const QJsonObject& reply) {
    const QByteArray line = "E2E " + QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// With no argument the value is JSON null, so orders that only act reply {"ok":true,"value":null}.
QJsonObject ok(const QJsonValue& value = QJsonValue()) {
    return QJsonObject{{"ok", true}, {"value", value}};
}

QJsonObject fail(const QString& error) {
    return QJsonObject{{"ok", false}, {"error", error}};
}

// Visits depth-first, each parent before its children, so the last match seen is the latest item
// in tree order and the first match is the highest one in the subtree.
void walk(QQuickItem* item, const std::function<void(QQuickItem*)>& f) {
    f(item);
    for (QQuickItem* child : item->childItems())
        walk(child, f);
}

// A property as text, the way the orders compare it.
QString asText(const QVariant& v) {
    // Bools become "true" or "false", so an order can ask for the value "true"; every other type
    // goes through QVariant::toString.
    return v.typeId() == QMetaType::Bool ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                         : v.toString();
}

// Built once on first use. "Paste" and "SelectAll" map to V and A; perform adds the Control
// modifier for those two.
const QHash<QString, Qt::Key>& keys() {
    static const QHash<QString, Qt::Key> k{
        {"Backspace", Qt::Key_Backspace}, {"Return", Qt::Key_Return}, {"Tab", Qt::Key_Tab},
        {"Escape", Qt::Key_Escape},       {"Paste", Qt::Key_V},       {"SelectAll", Qt::Key_A}};
    return k;
}

} // namespace

DeviceDriver::DeviceDriver(AppMain* app) : m_app(app) {
    // Parented to the driver, so it is destroyed with it; it fires whenever file descriptor 0 has
    // data or reaches end of file.
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &DeviceDriver::onInput);
}

void DeviceDriver::onInput() {
    char buffer[4096];
    // One read may hold part of a line, or several lines; 0 means end of file and a negative value
    // means an error, and both end the process.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) { // the test process has gone: so does the device
        m_input->setEnabled(false);
        QCoreApplication::exit(0);
        return;
    }
    // m_pending keeps any bytes after the last newline until a later read completes the line.
    m_pending.append(buffer, int(n));
    // One order at a time: the waits inside an order run the event loop, and the next order must
    // not start inside them.
    m_input->setEnabled(false);
    int end;
    // With pending bytes "{A}\n{B", order A is performed and "{B" stays buffered.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        // A line that is not valid JSON, is not an object, or is "{}" gives an empty object, so it
        // is answered with a failure.
        const QJsonObject order = QJsonDocument::fromJson(line).object();
        answer(order.isEmpty() ? fail(QStringLiteral("not a JSON order")) : perform(order));
    }
    // Turned back on only after every complete line has been answered, so orders never overlap.
    m_input->setEnabled(true);
}

QQuickWindow* DeviceDriver::window() const {
    return m_app->window();
}

QQuickItem* DeviceDriver::find(const QString& name) const {
    QQuickWindow* w = window();
    if (!w)
        return nullptr;
    // Starts at the content item's parent when it has one, so items parented beside the content
    // item are searched too.
    QQuickItem* root = w->contentItem()->parentItem() ? w->contentItem()->parentItem() : w->contentItem();
    // "page/child" splits into "page" and "child"; a plain "page" leaves inner empty, and the
    // outer item itself is returned.
    const QString outer = name.section(QLatin1Char('/'), 0, 0);
    const QString inner = name.section(QLatin1Char('/'), 1);
    QQuickItem* top = nullptr; // the last visible one in tree order is drawn above the others
    walk(root, [&](QQuickItem* i) {
        if (i->objectName() == outer && i->isVisible())
            top = i;
    });
    if (!top || inner.isEmpty())
        return top;
    QQuickItem* found = nullptr;
    walk(top, [&](QQuickItem* i) {
        if (!found && i->objectName() == inner && i->isVisible())
            found = i;
    });
    return found;
}

QQuickItem* DeviceDriver::waitFor(const QString& name, int timeoutMs, QString* error) const {
    QElapsedTimer t;
    t.start();
    QQuickItem* item = nullptr;
    // Polls every 50 ms; qWait runs the event loop, so the interface keeps changing while it
    // waits.
    while (!(item = find(name)) && t.elapsed() < timeoutMs)
        QTest::qWait(50);
    // The caller must pass a non-null error whenever the item may be missing.
    if (!item)
        *error = QStringLiteral("no visible item \"%1\" after %2 ms").arg(name).arg(timeoutMs);
    return item;
}

bool DeviceDriver::click(QQuickItem* item) {
    // The centre in scene coordinates; the click goes to the window, so whatever lies on top at
    // that point receives it.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

QJsonObject DeviceDriver::perform(const QJsonObject& order) {
    const QString op = order.value("op").toString();
    const QString name = order.value("name").toString();
    // Missing "timeout" gives 15000 ms, which is also what the test side assumes when it sets its
    // own limit.
    const int timeout = order.value("timeout").toInt(15000);
    QString error;
    if (op == QLatin1String("quit")) {
        // Exit is deferred to a later event-loop turn, so onInput can still write this order's ok
        // reply.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return ok();
    }
    if (op == QLatin1String("route"))
        return ok(Navigator::instance().currentRoute());
    if (op == QLatin1String("waitRoute")) {
        const QString route = order.value("route").toString();
        QElapsedTimer t;
        t.start();
        while (Navigator::instance().currentRoute() != route && t.elapsed() < timeout)
            QTest::qWait(50);
        // Checked once more after the loop, because the loop can end on the timeout just as the
        // route arrives.
        if (Navigator::instance().currentRoute() != route)
            return fail(QStringLiteral("route is \"%1\", not \"%2\"")
                            .arg(Navigator::instance().currentRoute(), route));
        QTest::qWait(400); // the page transition settles
        return ok(route);
    }
    if (op == QLatin1String("clipboard"))
        return ok(QGuiApplication::clipboard()->text());
    if (op == QLatin1String("toasts")) {
        QJsonArray texts;
        for (const QVariant& t : OverlayPresenter::instance().toasts())
            texts << t.toMap().value(QStringLiteral("text")).toString();
        return ok(texts);
    }
    if (op == QLatin1String("key")) {
        const QString key = order.value("key").toString();
        if (!keys().contains(key))
            return fail(QStringLiteral("unknown key ") + key);
        const bool control = key == QLatin1String("Paste") || key == QLatin1String("SelectAll");
        QTest::keyClick(window(), keys().value(key), control ? Qt::ControlModifier : Qt::NoModifier);
        // The short wait lets the key event be handled before the reply goes out.
        QTest::qWait(50);
        return ok();
    }
    if (op == QLatin1String("shot")) {
        if (!window())
            return fail(QStringLiteral("no window"));
        QTest::qWait(400);
        const QImage image = window()->grabWindow();
        // QImage::save picks the format from the path's suffix; an empty or unwritable path fails
        // here.
        if (image.isNull() || !image.save(order.value("path").toString()))
            return fail(QStringLiteral("the window could not be saved"));
        return ok(order.value("path").toString());
    }

    if (op == QLatin1String("waitGone")) {
        QElapsedTimer t;
        t.start();
        // Succeeds at once when the item is already absent; a name with a slash looks inside the
        // topmost outer item, as find does.
        while (find(name) && t.elapsed() < timeout)
            QTest::qWait(50);
        if (find(name))
            return fail(QStringLiteral("\"%1\" is still shown after %2 ms").arg(name).arg(timeout));
        return ok();
    }
    if (op == QLatin1String("waitCount")) {
        // Until `count` visible items carry the inner name inside the outer one.
        const int want = order.value("count").toInt();
        const QString outer = name.section(QLatin1Char('/'), 0, 0);
        const QString inner = name.section(QLatin1Char('/'), 1);
        // Counts every visible inner match beneath the topmost visible outer item, the outer item
        // included if its name matches; no outer item gives 0.
        auto count = [&] {
            int n = 0;
            if (QQuickItem* top = find(outer))
                walk(top, [&](QQuickItem* i) { n += i->objectName() == inner && i->isVisible(); });
            return n;
        };
        QElapsedTimer t;
        t.start();
        while (count() < want && t.elapsed() < timeout)
            QTest::qWait(100);
        if (count() < want)
            return fail(QStringLiteral("%1 of \"%2\", not %3").arg(count()).arg(name).arg(want));
        return ok(count());
    }

    // All remaining orders need the item, so an unknown op with a missing name fails on the item
    // rather than as an unknown order.
    QQuickItem* item = waitFor(name, timeout, &error);
    if (!item)
        return fail(error);
    if (op == QLatin1String("wait")) {
        QTest::qWait(350); // a page that has just come in is still moving
        return ok();
    }
    if (op == QLatin1String("click")) {
        click(item);
        QTest::qWait(100);
        return ok();
    }
    if (op == QLatin1String("type")) {
        // The first press on a page that has just come in may still go to the page transition.
        for (int i = 0; i < 10 && !item->hasActiveFocus(); ++i) {
            click(item);
            QTest::qWait(100);
        }
        if (!item->hasActiveFocus())
            return fail(QStringLiteral("\"%1\" takes no focus").arg(name));
        // Each character is sent as one key click to the window, which delivers it to the focused
        // item.
        for (QChar c : order.value("text").toString())
            QTest::keyClick(window(), char(c.toLatin1()));
        return ok();
    }
    if (op == QLatin1String("paste")) {
        // Focus by a click, then the system's paste keys.
        click(item);
        QTest::qWait(150);
        QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
        QTest::qWait(100);
        return ok();
    }
    if (op == QLatin1String("prop"))
        return ok(QJsonValue::fromVariant(item->property(order.value("prop").toString().toUtf8())));
    if (op == QLatin1String("waitProp") || op == QLatin1String("waitPropPrefix")) {
        const QByteArray prop = order.value("prop").toString().toUtf8();
        const QString want = order.value("value").toString();
        const bool prefix = op == QLatin1String("waitPropPrefix");
        QElapsedTimer t;
        t.start();
        // Looks the item up again on every check, because the item may be replaced or hidden while
        // waiting.
        auto matches = [&] {
            QQuickItem* now = find(name);
            const QString v = now ? asText(now->property(prop)) : QString();
            return prefix ? v.startsWith(want) : v == want;
        };
        while (!matches() && t.elapsed() < timeout)
            QTest::qWait(50);
        QQuickItem* now = find(name);
        // "(gone)" only fills the failure message; matches() itself compares an empty string when
        // the item is missing.
        const QString v = now ? asText(now->property(prop)) : QStringLiteral("(gone)");
        if (!matches())
            return fail(
                QStringLiteral("%1.%2 is \"%3\", not \"%4\"").arg(name, QString::fromUtf8(prop), v, want));
        return ok(v);
    }
    if (op == QLatin1String("pickWords")) {
        // The repeat page: each word's chip among the ones not used yet, in the mnemonic's order.
        for (const QString& word :
             order.value("mnemonic").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QQuickItem* chip = nullptr;
            // Chips are found by the "available:" objectName prefix; with a repeated word, the
            // first chip not yet used is taken.
            walk(item, [&](QQuickItem* i) {
                if (!chip && i->objectName().startsWith(QLatin1String("available:")) &&
                    i->property("word").toString() == word && !i->property("isUsed").toBool())
                    chip = i;
            });
            if (!chip)
                return fail(QStringLiteral("no chip for a word of the mnemonic"));
            // The selection box grows with each word and the chips below move down: click once the
            // chip stands still, and again if a busy machine let the press and release land apart.
            for (int attempt = 0; attempt < 3; ++attempt) {
                waitStill(chip);
                click(chip);
                // Each of the three attempts waits up to 500 ms for the chip to report itself
                // used.
                if (QTest::qWaitFor([&] { return chip->property("isUsed").toBool(); }, 500))
                    break;
            }
            if (!chip->property("isUsed").toBool())
                return fail(QStringLiteral("a word's chip did not take the click"));
        }
        return ok();
    }
    return fail(QStringLiteral("unknown order ") + op);
}

int DeviceDriver::run(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The timer starts before QGuiApplication, so AppMain is handed the time since the process
    // began.
    QGuiApplication app(argc, argv);
    // The engine library stand-in from the build; a desktop device's tunnel is a socket pair (this
    // process may not open the system's tunnel device).
    EngineLibraries::setInstance(std::make_shared<LoadedEngineLibrary>(QStringLiteral(BREVOX_PATH)));
    // The process is prepared, with the tunnel device it will use, before AppMain is constructed.
    AppMain::prepareProcess(std::make_shared<SocketPairTunDevice>());
    AppMain main(app, {}, sinceStart);
    DeviceDriver driver(&main);
    // start() runs only once app.exec() is turning, with the driver already listening on standard
    // input.
    QTimer::singleShot(0, &app, [&main] { main.start(); });
    return app.exec();
}
