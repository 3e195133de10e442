#pragma once

#include "app/data/net/base_reponse_data.h"
#include "app/data/net/center_requests.h"
#include "app/data/net/http_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Client of the center server's REST API under "/vrek". One request per operation, each answering
// the envelope; a code other than 200 is an answer, not an error. Transport failures, statuses
// outside 200-299, time-outs, bodies that are not a JSON object and, for the typed operations, a
// "data" that is not an object throw HttpError. Public keys inserted into a path are checked
// first: a key that would change the path is refused before anything is sent.
class ApiVrek {
public:
    // `client`: the second process-wide instance unless given. `baseUrl`: the configured center
    // address followed by "/vrek" unless given.
    explicit ApiVrek(HttpClient* client = nullptr, std::optional<QString> baseUrl = std::nullopt);

    // The configured center address + "/vrek".
    static QString defaultBaseUrl();
    const QString& baseUrl() const { return m_baseUrl; }

    // POST "/chain/keys": "data" the list of key texts.
    QCoro::Task<BaseReponseData<>> getKeys(QString userkey);
    // POST "/chain/get": "data" key -> value text.
    QCoro::Task<BaseReponseData<QJsonObject>> getValues(QString userkey, QStringList keys);
    // POST "/chain/update" with the signed "values" message.
    QCoro::Task<BaseReponseData<QJsonObject>> updateValues(CenterVrekUpdateReq request);
    // GET "/config" with the header "userkey" (left out when none; sent empty when ""):
    // "data" a list of KeyValue objects (`KeyValue::listFromJson`).
    QCoro::Task<BaseReponseData<>> getConfig(std::optional<QString> userkey);
    // GET "/datasource/<userkey>": {"id", "datasource"}.
    QCoro::Task<BaseReponseData<QJsonObject>> getDataSource(QString userkey);
    // GET "/netmap/<userkey>/<device public key>": the network map (`TeamInfo`).
    QCoro::Task<BaseReponseData<QJsonObject>> getTeamInfo(QString devicePubkey, QString userkey);
    // POST "/qiv/register" with the signed "qiv" message: {"qiv", "address"}.
    QCoro::Task<BaseReponseData<QJsonObject>> qivRegister(CenterVrekUpdateReq request);
    // POST "/device" with `body` sent unchanged.
    QCoro::Task<BaseReponseData<>> setDevice(OrderedJson body);

private:
    QCoro::Task<BaseReponseData<>> plain(HttpRequest request);
    QCoro::Task<BaseReponseData<QJsonObject>> typed(HttpRequest request);
    // As `typed`, with the body decoded off the user-interface thread (large answers).
    QCoro::Task<BaseReponseData<QJsonObject>> typedInBackground(HttpRequest request);
    HttpRequest makeRequest(const QString& path, const std::optional<OrderedJson>& body) const;

    HttpClient* m_client;
    QString m_baseUrl;
};
