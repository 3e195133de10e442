/*
 * Drives the full-screen "/sacn" scanner page and the static `scan` that opens it. `scan` pushes
 * the page with a fresh `BarcodeScanSession` and waits on it. The controller built with the page
 * finishes that session with the first code read or the first non-blank submitted text, and with
 * none when it is destroyed without one. A navigator watch finishes it with none when the page
 * leaves the stack.
 */
#include "app/modules/account/barcode_list_scanner_controller.h"

#include "app/core/languages/translations.h"
#include "app/routes/navigator.h"

#include <QCoroSignal>

// Every code the scanner reads goes to `finishWith`, and scanning starts here, before the page can
// call anything.
BarcodeListScannerWithController::BarcodeListScannerWithController(QObject* parent)
    : QObject(parent), m_scanner(new CodeScanner(nullptr, this)) {
    connect(m_scanner, &CodeScanner::codeRead, this, &BarcodeListScannerWithController::finishWith);
    connect(&Translations::instance(), &Translations::localeChanged, this,
            &BarcodeListScannerWithController::localeChanged);
    m_scanner->start();
}

BarcodeListScannerWithController::~BarcodeListScannerWithController() {
    if (m_session)
        m_session->finish(std::nullopt);
}

void BarcodeListScannerWithController::setSession(QObject* session) {
    m_session = qobject_cast<BarcodeScanSession*>(session);
    emit sessionChanged();
}

void BarcodeListScannerWithController::startOrStop() {
    if (m_running)
        m_scanner->stop();
    else
        m_scanner->start();
    // The state is read back from the scanner rather than assumed, so a start that fails leaves
    // `running` false, and the signal fires only on a real change.
    const bool now = m_scanner->running();
    if (now != m_running) {
        m_running = now;
        emit runningChanged();
    }
}

void BarcodeListScannerWithController::toggleTorch() {
    m_scanner->setTorch(!m_scanner->torchOn());
}

void BarcodeListScannerWithController::switchCamera() {
    m_scanner->switchCamera();
}

void BarcodeListScannerWithController::submitText(const QString& text) {
    if (!text.trimmed().isEmpty())
        finishWith(text.trimmed());
}

void BarcodeListScannerWithController::finishWith(const QString& text) {
    // Only the first code or text counts; reads arriving after this one are dropped.
    if (m_finished)
        return;
    m_finished = true;
    m_scanner->stop();
    if (m_session)
        m_session->finish(text);
    emit finished(text);
    // The page is popped only when "/sacn" is the current route, so a page used outside the
    // navigator does not pop someone else's page.
    if (Navigator::instance().currentRoute() == QLatin1String("/sacn"))
        Navigator::instance().back();
}

QCoro::Task<std::optional<QString>> BarcodeListScannerWithController::scan() {
    auto* session = new BarcodeScanSession();
    QPointer<BarcodeScanSession> guard(session);
    std::optional<QString> result;
    Navigator& nav = Navigator::instance();
    // The depth before the push: when the stack falls back to it (for example 3 before, 4 with the
    // page, 3 after back), the scan ends with none.
    const int depth = nav.depth();
    if (nav.toNamed(QStringLiteral("/sacn"),
                    {{QStringLiteral("session"), QVariant::fromValue<QObject*>(session)}})) {
        // The page leaving the stack without a code (whatever its state did) ends the scan.
        QObject::connect(&nav, &Navigator::stackChanged, session, [session, depth] {
            if (Navigator::instance().depth() <= depth)
                session->finish(std::nullopt);
        });
        if (!session->isDone())
            co_await qCoro(session, &BarcodeScanSession::done);
        // The session may have been destroyed while awaiting; the guard keeps its result from
        // being read through a dangling pointer.
        if (guard)
            result = session->result();
    }
    // When the push fails the result stays empty and the unused session is still disposed of.
    if (guard)
        session->deleteLater();
    co_return result;
}
