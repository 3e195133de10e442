#pragma once

#include "app/base/platform/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// `BridgingPage`: one button per operation of the engine bridge or call of the local engine API,
// each run on its own with its result written to the debug output. The page creates it.
class BridgingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The native side's version ("" until it answered).
    Q_PROPERTY(QString sdkVersion READ sdkVersion NOTIFY sdkVersionChanged)
    // "brevox: " followed by the version.
    Q_PROPERTY(QString title READ title NOTIFY sdkVersionChanged)
    // The tunnel descriptor of the last "getFd".
    Q_PROPERTY(qint64 fd READ fd NOTIFY fdChanged)
    Q_PROPERTY(QStringList buttons READ buttons CONSTANT)
public:
    explicit BridgingController(QObject* parent = nullptr);

    QString sdkVersion() const { return m_sdkVersion; }
    QString title() const { return QStringLiteral("brevox: ") + m_sdkVersion; }
    qint64 fd() const { return m_fd; }
    // The buttons' labels, top to bottom.
    static QStringList buttons();

    // Asks the native side's version (on creation of the page).
    Q_INVOKABLE void loadSdkVersion();
    QCoro::Task<void> loadSdkVersionFlow();
    // Runs the operation of the button `label` without waiting for it.
    Q_INVOKABLE void press(const QString& label);
    // The operation of the button `label`; an unknown label does nothing.
    QCoro::Task<void> run(QString label);

    // Starts an engine without checking whether one runs, with a new auth key.
    QCoro::Task<void> testNewEngine();
    QCoro::Task<void> getFdStep();
    QCoro::Task<void> testWgInitStep();
    // New engine, 3 s, "getFd", "testWgInit", "testWgStart", each awaited.
    QCoro::Task<void> testWgAll();
    QCoro::Task<void> getTeamInfoStep();

Q_SIGNALS:
    void sdkVersionChanged();
    void fdChanged();

private:
    QString m_sdkVersion;
    qint64 m_fd = 0;
    SleepScope m_sleeps; // the wait of "testWgAll" ends with the page
};
