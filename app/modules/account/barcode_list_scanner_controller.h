#pragma once

#include "app/modules/page_session.h"
#include "app/modules/scan/code_scanner.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One opening of "/sacn": answers the scanned text once, or none when the page went away
// without one.
using BarcodeScanSession = PageSession;

// The state of the full-screen camera scanner "/sacn", created with its page: the rear camera,
// torch off, scanning from the start. The first code with a text closes the page with that text.
// Without a camera the page says so and takes a pasted text instead.
class BarcodeListScannerWithController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CodeScanner* scanner READ scanner CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString noCameraText READ noCameraText NOTIFY localeChanged)
public:
    explicit BarcodeListScannerWithController(QObject* parent = nullptr);
    // A page that goes away without a code answers none.
    ~BarcodeListScannerWithController() override;

    CodeScanner* scanner() const { return m_scanner; }
    bool running() const { return m_running; }
    QObject* session() const { return m_session; }
    void setSession(QObject* session);
    QString noCameraText() const { return ::noCameraText(); }

    // Stops a running scanner; starts a stopped one (a failed start leaves it stopped).
    Q_INVOKABLE void startOrStop();
    Q_INVOKABLE void toggleTorch();
    Q_INVOKABLE void switchCamera();
    // The no-camera form: a text that is not blank closes the page with it.
    Q_INVOKABLE void submitText(const QString& text);

    // Pushes "/sacn" and answers the first code it reads, or none when the user leaves it.
    static QCoro::Task<std::optional<QString>> scan();

Q_SIGNALS:
    void runningChanged();
    void sessionChanged();
    void localeChanged();
    // The page closes with `text` (also when it stands outside the navigator, as in tests).
    void finished(const QString& text);

private:
    void finishWith(const QString& text);

    CodeScanner* m_scanner;
    QPointer<BarcodeScanSession> m_session;
    bool m_running = true;
    bool m_finished = false;
};
