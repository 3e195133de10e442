#pragma once

#include "center_hooks.h"
#include "standin_http.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

// The center stand-in: every path under "/vrek" with the {code, msg, data} envelope. It keeps per
// user the Vrek values, the configuration items, the data-source choice, the network map (devices
// as registered, hosts, services) and the Qiv name registrations, in JSON files under its data
// folder (none: in memory only). Signed requests are checked against their key before anything
// changes; a refused request changes nothing. A device is shown online while its engine renews
// the report (POST "/device/state"); a report not renewed within the online time is forgotten, as
// is every report when the center restarts.
class CenterServer {
public:
    struct Settings {
        QString dataDir;         // "" keeps everything in memory
        QJsonArray derp;         // the relay entries every network map carries
        QJsonArray commonConfig; // configuration items of users without their own
        // How long a device's report of its tunnel up keeps it online.
        int onlineSeconds = 90;
        // Milliseconds since the epoch; none: the system clock.
        std::function<qint64()> clock = {};
    };
    static constexpr int kDataSourceQiv = 3;

    explicit CenterServer(Settings settings);

    // Reads the saved state; false and `error` when a state file is unreadable.
    bool load(QString* error);
    void setRegistryWriter(std::shared_ptr<QivRegistryWriter> writer) { m_registry = std::move(writer); }

    StandinAnswer handle(const StandinRequest& request);

    // The indexer's view: the Qiv records {"id","qiv","owner","created_at","token_id"} the address owns.
    QJsonArray qivsOwnedBy(const QString& address) const;

    // What the management console would set (tests and the local network's set-up).
    bool setConfig(const QString& userkey, const QJsonArray& items);
    bool setDataSource(const QString& userkey, int datasource);
    bool setHostsAndServices(const QString& userkey, const QJsonArray& hosts, const QJsonArray& services);
    // Adds devices as they would be registered, without signatures (benchmark set-up only).
    bool putDevices(const QString& userkey, const QJsonArray& devices);

private:
    struct User {
        QJsonObject values; // Vrek key -> value text
        QJsonArray config;  // KeyValue items; empty: the common ones
        int datasource = kDataSourceQiv;
        qint64 datasourceId = 0;
        QJsonArray devices; // TeamDevice objects as registered
        QJsonArray hosts;
        QJsonArray services;

        QJsonObject toJson() const;
        static User fromJson(const QJsonObject& o);
    };

    StandinAnswer chainKeys(const QJsonObject& body);
    StandinAnswer chainGet(const QJsonObject& body);
    StandinAnswer chainUpdate(const QJsonObject& body);
    StandinAnswer config(const StandinRequest& request);
    StandinAnswer dataSource(const QString& userkey);
    StandinAnswer netmap(const QString& userkey, const QString& devicePubkey);
    StandinAnswer qivRegister(const QJsonObject& body);
    // A device's signed change of its own record: `check` answers why the payload is refused ("" when
    // it is good), `edit` changes the record; nothing is stored when the record stays the same.
    using DeviceCheck = std::function<QString(const QJsonObject& message)>;
    using DeviceEdit = std::function<void(const QJsonObject& message, QJsonObject& device)>;
    StandinAnswer changeOwnDevice(const QJsonObject& body, const DeviceCheck& check, const DeviceEdit& edit);
    StandinAnswer renameDevice(const QJsonObject& body);
    StandinAnswer deviceState(const QJsonObject& body);
    StandinAnswer registerDevice(const QJsonObject& body);

    User userCopy(const QString& userkey) const { return m_users.value(userkey); }
    qint64 now() const;
    // The devices as the network map shows them: "active" 1 only while the report is renewed.
    QJsonArray shownDevices(const QJsonArray& devices, qint64 now, qint64* validUntil) const;
    // Stores the user's new state (file first, then memory); false when the file cannot be written.
    bool commit(const QString& userkey, const User& user);
    bool commitQivs(const QJsonArray& qivs);
    QString userPath(const QString& userkey) const;

    Settings m_settings;
    std::shared_ptr<QivRegistryWriter> m_registry;
    QHash<QString, User> m_users;
    QHash<QString, QString> m_deviceOwner; // device public key -> userkey
    QJsonArray m_qivs;                     // every registration, oldest first
    struct MapAnswer {
        QByteArray body;
        qint64 validUntil = 0; // ms: the next time a device's online state runs out
    };
    QHash<QString, MapAnswer> m_mapAnswers; // userkey -> the network map's answer, until the user changes
    QHash<QString, qint64> m_onlineUntil;   // device public key -> ms until which it shows online
    qint64 m_nextDataSourceId = 1;
};
