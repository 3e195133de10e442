/*
 * Reads and writes key/value data kept by the data contract under one node, and finds that node
 * through the indexer and the registry contract. findQivNode lists the wallet's names with
 * getAllQivs, takes the first one that the wallet owns and that carries the data prefix, asks the
 * registry for its nodehash record and stores it in the preferences. activeQivNode reads that
 * stored record again on every call, so getQivKeys, setQivDatas, deleteTextDatas and getQivDatas
 * without a node need a stored node first; otherwise activeQivNode throws ChainError. Queries log
 * a warning and give none when the chain refuses them or the answer has the wrong shape.
 */
#include "qiv_utils.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/chain/chain_context.h"
#include "app/core/chain/chain_error.h"
#include "app/core/chain/contract_messages.h"
#include "app/core/chain/cw_access.h"
#include "app/core/keys/encoding.h"
#include "app/data/net/api_service.h"
#include "app/data/net/api_vrek.h"
#include "app/data/net/base_reponse_data.h"
#include "app/data/net/dio_client.h"
#include "korvex/models/model_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The contract's answer inside a smart query's value {"data": answer}.
std::optional<QJsonValue> contractAnswer(const CwQueryResult& result, const char* what) {
    // A refused query is logged under the caller's label and gives none; only an ok result has its
    // value read below.
    if (!result.ok()) {
        fLogger().w(QStringLiteral("%1: %2").arg(QLatin1String(what), result.failure));
        return std::nullopt;
    }
    const QJsonObject value = result.value->toObject();
    // A smart query wraps the contract's own answer in "data"; an answer without it is logged
    // apart from a refused query.
    if (!value.contains(QLatin1String("data"))) {
        fLogger().w(QStringLiteral("%1: the answer has no \"data\"").arg(QLatin1String(what)));
        return std::nullopt;
    }
    return value.value(QLatin1String("data"));
}

} // namespace

namespace QivUtils {

QString defaultHost() {
    return ChainContext::current().restBaseUrl;
}

QCoro::Task<std::optional<OrderedJson>> getQivDatas(QStringList keys, std::optional<QString> nodeHash) {
    // An explicit node hash wins; otherwise activeQivNode is read, and it throws ChainError before
    // any query is sent when no node is stored.
    const QString node = nodeHash ? *nodeHash : activeQivNode();
    const QString contract = ChainContext::current().vrekDataContract;
    QCoro::Task<CwQueryResult> asking =
        cwQuery(contract, defaultHost(), ContractMessages::getTextDatas(node, keys));
    const CwQueryResult result = co_await std::move(asking);
    const std::optional<QJsonValue> answer = contractAnswer(result, "getQivDatas");
    if (!answer)
        co_return std::nullopt;
    // The contract's answer holds its own "data" list, so there are two levels: {"data": {"data":
    // [["a", "1"], ["b", 2]]}} gives the object {"a": "1", "b": 2}.
    const QJsonValue pairs = answer->toObject().value(QLatin1String("data"));
    if (!pairs.isArray()) {
        fLogger().w(QStringLiteral("getQivDatas: the contract's \"data\" is not a list"));
        co_return std::nullopt;
    }
    OrderedJson values = OrderedJson::object();
    for (const QJsonValue& pair : pairs.toArray()) {
        const QJsonArray kv = pair.toArray();
        // One malformed pair makes the whole result none; no pair is skipped. The key must be a
        // string, and the value may be any JSON.
        if (kv.size() != 2 || !kv.at(0).isString()) {
            fLogger().w(QStringLiteral("getQivDatas: a pair is not [key, value]"));
            co_return std::nullopt;
        }
        // Pairs are inserted in the contract's order, which OrderedJson keeps.
        values.insert(kv.at(0).toString(), OrderedJson::fromJson(kv.at(1)));
    }
    co_return values;
}

QCoro::Task<std::optional<VrekDataKeys>> getQivKeys(int page, int limit) {
    const QString contract = ChainContext::current().vrekDataContract;
    QCoro::Task<CwQueryResult> asking =
        cwQuery(contract, defaultHost(), ContractMessages::getKeys(activeQivNode(), page, limit));
    const CwQueryResult result = co_await std::move(asking);
    const std::optional<QJsonValue> answer = contractAnswer(result, "getQivKeys");
    if (!answer)
        co_return std::nullopt;
    try {
        // A model error from a reply of the wrong shape becomes a logged none. Other exceptions
        // reach the caller.
        co_return VrekDataKeys::fromJson(answer->toObject());
    } catch (const ModelError& e) {
        fLogger().w(QStringLiteral("getQivKeys: ") + e.message());
        co_return std::nullopt;
    }
}

QCoro::Task<bool> setQivDatas(OrderedJson values, WalletPtr wallet) {
    // Values that are not a JSON object throw ChainError rather than giving false.
    if (values.kind() != OrderedJson::Kind::Object)
        throw ChainError("setQivDatas: the values are not an object");
    if (!wallet) {
        QCoro::Task<WalletPtr> unlocking = Accounts::getWallet();
        wallet = co_await std::move(unlocking);
    }
    const OrderedJson message = ContractMessages::setTextDatas(activeQivNode(), values);
    QCoro::Task<Cosmos::TxResponse> executing =
        cwExec(defaultFee(), message, wallet, Cosmos::BroadcastMode::block);
    const Cosmos::TxResponse response = co_await std::move(executing);
    co_return response.ok();
}

// Unlike setQivDatas, no wallet is looked up here, and the whole response is returned. cwExec uses
// its default broadcast mode.
QCoro::Task<Cosmos::TxResponse> deleteTextDatas(QStringList keys, WalletPtr wallet) {
    const OrderedJson message = ContractMessages::deleteTextDatas(activeQivNode(), keys);
    QCoro::Task<Cosmos::TxResponse> executing = cwExec(defaultFee(), message, wallet);
    const Cosmos::TxResponse response = co_await std::move(executing);
    co_return response;
}

QCoro::Task<std::optional<QivNodehash>> getQivNodehash(QString name) {
    // The registry contract is asked, not the data contract, and its value is parsed without
    // removing a "data" wrapper: QivNodehash's own "data" field holds the node.
    const QString contract = ChainContext::current().qivRegistryContract;
    QCoro::Task<CwQueryResult> asking = cwQuery(contract, defaultHost(), ContractMessages::getNodehash(name));
    const CwQueryResult result = co_await std::move(asking);
    if (!result.ok()) {
        fLogger().w(QStringLiteral("getQivNodehash: ") + result.failure);
        co_return std::nullopt;
    }
    try {
        co_return QivNodehash::fromJson(result.value->toObject());
    } catch (const ModelError& e) {
        fLogger().w(QStringLiteral("getQivNodehash: ") + e.message());
        co_return std::nullopt;
    }
}

QCoro::Task<QList<QivInfo>> getAllQivs(QString address) {
    ApiService api(ChainContext::current().indexerUrl);
    QCoro::Task<QJsonArray> asking = api.getQivs(address);
    const QJsonArray records = co_await std::move(asking);
    QList<QivInfo> out;
    for (const QJsonValue& v : records) {
        // A record that is not an object throws ModelError, and so does any error from
        // QivInfo::fromJson; the whole list fails rather than skipping that record.
        if (!v.isObject())
            throw ModelError(QStringLiteral("QivInfo: a record is not an object"));
        out.append(QivInfo::fromJson(v.toObject()));
    }
    co_return out;
}

QCoro::Task<QString> findQivNode(WalletPtr wallet) {
    if (!wallet)
        throw ChainError("findQivNode: no wallet");
    const QString address = wallet->address();
    QCoro::Task<QList<QivInfo>> listing = getAllQivs(address);
    const QList<QivInfo> records = co_await std::move(listing);
    std::optional<QString> name;
    // The first match in the indexer's order is used. Records owned by another address, or names
    // without the data prefix, are passed over.
    for (const QivInfo& record : records) {
        if (record.owner == address && isValidVrekDataQiv(record.qiv)) {
            name = record.qiv;
            break;
        }
    }
    // The empty string means no name was found or the registry gave none. In both cases the stored
    // node is left as it was.
    if (!name)
        co_return QString();
    QCoro::Task<std::optional<QivNodehash>> asking = getQivNodehash(*name);
    const std::optional<QivNodehash> nodehash = co_await std::move(asking);
    if (!nodehash)
        co_return QString();
    // A successful lookup replaces the stored active node that every later activeQivNode call
    // reads.
    saveQivNodeInfo(*nodehash);
    co_return nodehash->data.node;
}

QString activeQivNode() {
    // Nothing is kept in memory; the preferences are read and parsed again on every call.
    const std::optional<QivNodehash> info = loadQivNodeInfo();
    if (!info)
        throw ChainError("activeQivNode cache null");
    return info->data.node;
}

QCoro::Task<bool> isHadDataQiv(WalletPtr wallet) {
    QCoro::Task<QString> finding = findQivNode(wallet);
    const QString node = co_await std::move(finding);
    // findQivNode also stores the node it finds, so a true answer leaves that node active.
    co_return !node.isEmpty();
}

QCoro::Task<std::optional<CenterQivRegister>> registerQivByCenter(WalletPtr wallet) {
    if (!wallet)
        throw ChainError("registerQivByCenter: no wallet");
    // The message pairs the wallet's data name with its address. Its JSON text is signed, and the
    // text and signature are sent in base64 together with the public key in hex.
    const CenterQivRegister message{genVrekDataQivByWallet(*wallet), wallet->address()};
    const QByteArray bytes = message.toJsonText();
    const QByteArray signature = wallet->sign(bytes);
    // The registration waits for the chain: the first client's receive time-out is raised for it
    // (and stays raised for the rest of the process).
    HttpClient& client = DioClient::first().client();
    client.setReceiveTimeoutMs(60000);
    ApiVrek api(&client);
    // The call is made before its await: g++ 12 destroys temporaries inside an await twice.
    QCoro::Task<BaseReponseData<QJsonObject>> registering = api.qivRegister(CenterVrekUpdateReq{
        wallet->publicKeyHex(), Encoding::toBase64(bytes), Encoding::toBase64(signature)});
    const BaseReponseData<QJsonObject> answer = co_await std::move(registering);
    if (!NetReponseDataCheck::checkCode(answer, true))
        co_return std::nullopt;
    // A code that passes the check but carries no data still gives none.
    if (!answer.data) {
        fLogger().w(QStringLiteral("registerQivByCenter: the answer has no data"));
        co_return std::nullopt;
    }
    try {
        co_return CenterQivRegister::fromJson(*answer.data);
    } catch (const ModelError& e) {
        fLogger().w(QStringLiteral("registerQivByCenter: ") + e.message());
        co_return std::nullopt;
    }
}

QString genVrekDataQivByWallet(const Wallet& wallet) {
    // The name is the fixed prefix followed by the wallet's address, the form that
    // isValidVrekDataQiv and findQivNode accept.
    return QLatin1String(VrekDataQivPrefix) + wallet.address();
}

bool isValidVrekDataQiv(const QString& name) {
    // Only the case-sensitive prefix is checked; nothing after it is validated.
    return name.startsWith(QLatin1String(VrekDataQivPrefix));
}

} // namespace QivUtils

std::optional<QivNodehash> loadQivNodeInfo() {
    const std::optional<QString> text = Platform::preferences().getString(StorageKeys::qivNodeInfo);
    // An absent or empty preference means no node is stored.
    if (!text || text->isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    try {
        QivNodehash info = QivNodehash::fromJson(doc.object());
        // A record whose node is empty or not hex counts as absent, so activeQivNode only returns
        // a non-empty hex node.
        if (info.data.node.isEmpty() || !Encoding::isHex(info.data.node))
            return std::nullopt;
        return info;
    } catch (const ModelError&) {
        return std::nullopt;
    }
}

void saveQivNodeInfo(const QivNodehash& info) {
    // The record's JSON text is stored, in the form that loadQivNodeInfo parses back.
    Platform::preferences().setString(StorageKeys::qivNodeInfo, QString::fromUtf8(info.toJsonText()));
}
