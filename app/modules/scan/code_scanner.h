#pragma once

#include "app/modules/scan/frame_source.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Reads the text of a QR code in a picture (ZXing-C++); none when the picture holds no readable
// code or the code carries no text.
namespace QrDecoder {
std::optional<QString> decode(const QImage& image);
}

// A running scan: pictures from a `FrameSource` are shown (`frame`) and decoded one at a time off
// the user-interface thread; of the pictures that arrive during a decode only the newest is
// decoded next.
// A code is reported by `codeRead` when it is read while running and differs from the code read
// before it; a restart reports the same code again.
class CodeScanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the scan controllers")
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY stateChanged)
    Q_PROPERTY(bool torchSupported READ torchSupported CONSTANT)
    Q_PROPERTY(bool frontFacing READ frontFacing NOTIFY stateChanged)
    Q_PROPERTY(bool canSwitch READ canSwitch CONSTANT)
public:
    // Takes `source` (made by `FrameSources::make()` when null).
    explicit CodeScanner(FrameSource* source = nullptr, QObject* parent = nullptr);
    ~CodeScanner() override;

    bool cameraAvailable() const;
    bool running() const { return m_running; }
    bool torchOn() const { return m_torch; }
    bool torchSupported() const;
    bool frontFacing() const;
    bool canSwitch() const;
    FrameSource* source() const { return m_source; }
    // The latest picture (for the preview).
    const QImage& frame() const { return m_frame; }

    // Starts the source; false (nothing runs) when it cannot start.
    Q_INVOKABLE bool start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void setTorch(bool on);
    Q_INVOKABLE bool switchCamera();

Q_SIGNALS:
    void codeRead(const QString& text);
    void frameChanged();
    void stateChanged();

private:
    void onFrame(const QImage& image);
    void decode(const QImage& image);
    void onDecoded();

    FrameSource* m_source;
    QFutureWatcher<std::optional<QString>> m_watcher;
    QImage m_frame;
    QImage m_pending;
    bool m_running = false;
    bool m_torch = false;
    bool m_decoding = false;
    QString m_lastText;
};

// "The system has no camera" in the current language.
QString noCameraText();
// The same on the page that authorises a new device, which then leads to the manual authorisation
// by the new device's key text.
QString noCameraAuthorisationText();
