#pragma once

#include "app/base/platform/clock.h"
#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The network diagnosis, shared by the mobile screen's controller and the desktop sub-tab's state:
// the observable fields and one run (internet check, relay list, exit rows).
//
// A run started while another is going supersedes it: the older run's waits end and its later
// results are dropped, so the fields always tell one run's story.
class DiagnosisRun : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY changed)
    Q_PROPERTY(QString clientVersion READ clientVersion NOTIFY changed)
    Q_PROPERTY(QString systemVersion READ systemVersion NOTIFY changed)
    Q_PROPERTY(int internetStatus READ internetStatus NOTIFY changed)
    Q_PROPERTY(int derpStatus READ derpStatus NOTIFY changed)
    Q_PROPERTY(QString exitNodeText READ exitNodeText NOTIFY changed)
    Q_PROPERTY(QString exitIpText READ exitIpText NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    // Both checks passed: the summary is drawn green, else red.
    Q_PROPERTY(bool resultGood READ resultGood NOTIFY changed)
public:
    enum Status { Running = 0, Passed = 1, Failed = 2 };
    Q_ENUM(Status)
    // Whose system-version reading to use (the two layouts read some systems differently).
    enum class Layout { Mobile, Desktop };

    explicit DiagnosisRun(Layout layout, QObject* parent = nullptr);
    ~DiagnosisRun() override;

    bool isRunning() const { return m_isRunning; }
    bool isChecking() const { return m_isChecking; }
    QString clientVersion() const { return m_clientVersion; }
    QString systemVersion() const { return m_systemVersion; }
    int internetStatus() const { return m_internetStatus; }
    int derpStatus() const { return m_derpStatus; }
    QString exitNodeText() const { return m_exitNodeText; }
    QString exitIpText() const { return m_exitIpText; }
    QString resultText() const { return m_resultText; }
    bool resultGood() const { return m_internetStatus == Passed && m_derpStatus == Passed; }

    // One run; it supersedes a run still going.
    QCoro::Task<void> toDiagnosis();
    // Starts a run without waiting for it (the button).
    Q_INVOKABLE void restart();

    // Reads the package version and the system version text into the fields.
    void readVersions();
    // The system version text for `layout`: the device record is read and logged whole first. A
    // record without the fields asked for gives what it has (never an error).
    static QString getDeviceVersion(Layout layout);

Q_SIGNALS:
    void changed();
    // A run has ended (and was not superseded).
    void finished();

private:
    Layout m_layout;
    bool m_isRunning = true;
    bool m_isChecking = true;
    QString m_clientVersion;
    QString m_systemVersion;
    int m_internetStatus = Running;
    int m_derpStatus = Running;
    QString m_exitNodeText;
    QString m_exitIpText;
    QString m_resultText;

    quint64 m_generation = 0;
    std::unique_ptr<SleepScope> m_scope;
    // Cleared first when the object goes, so a run woken during destruction touches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
