/*
 * Implements the wallet role's WalletConnect request handlers and registers them by method name on
 * the configured chain. Each handler first checks its parameters, then builds an approve step,
 * usually the real work run under the loading overlay, and a reject step. askUser then finds the
 * session, shows the sheet and turns its result into the answer or a thrown WcError. Approve steps
 * catch failures and hand them back as step failures, so the sheet receives an error result rather
 * than an exception.
 */
#include "app/wc/roles/wc_handlers.h"

#include "app/base/utils/loading.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/keys/encoding.h"
#include "app/core/keys/key_text.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/core/keys/signatures.h"
#include "app/wc/roles/wc_errors.h"
#include "app/wc/roles/wc_flows.h"
#include "app/wc/roles/wc_settings.h"
#include "app/wc/roles/wc_sheet.h"
#include "app/wc/roles/wc_wallet.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <stdexcept>

namespace WcHandlers {
namespace {

// Overlay timeout for Auth Sub's approve step (120 000 ms, two minutes), used there in place of
// defaultLoadingTimeoutMs.
constexpr qint64 AuthSubLoadingTimeoutMs = 120000;

// How a handler turns the sheet's value into the answer.
enum class Judge {
    ApprovedTrue, // the account handlers: true approves, anything else is a rejection
    NonEmpty,     // an empty object is the rejection
};

// Handlers call this first, so a non-object parameter value throws std::invalid_argument before
// any sheet is shown.
QJsonObject requireObject(const QJsonValue& params) {
    if (!params.isObject())
        throw std::invalid_argument("invalid params: the parameters must be a JSON object");
    return params.toObject();
}

// True only for a string value that is not empty; a missing key, a number or "" all give false.
bool nonEmptyText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() && !v.toString().isEmpty();
}

QString failureText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Shows the sheet of one request and judges its result (steps 3 to 5 of every handler).
// One request's sheet: its title, tag, the parameters shown under "prams", the two steps and how
// the result is judged.
struct Ask {
    QString title;
    QString tag;
    std::optional<QJsonObject> params;
    WcStep approve;
    WcStep reject;
    Judge judge;
};

QCoro::Task<QJsonValue> askUser(QString topic, Ask ask) {
    const QString title = ask.title;
    const QString tag = ask.tag;
    const std::optional<QJsonObject> params = ask.params;
    const WcStep approve = ask.approve;
    const WcStep reject = ask.reject;
    const Judge judge = ask.judge;
    const std::optional<QJsonObject> session = co_await WcWallet::getActiveSessionByTopic(topic);
    // When no active session matches the topic, meta is an empty object and the sheet is still
    // shown.
    const QJsonObject meta =
        session
            ? session->value(QStringLiteral("peer")).toObject().value(QStringLiteral("metadata")).toObject()
            : QJsonObject();
    WcSheetData data = wcCommonDataBySession(session);
    // The request's parameters are appended as a "prams" entry after the session's common data.
    if (params)
        data.append({QStringLiteral("prams"), *params});
    const WcStepResult result = co_await wcShowData(data, title, meta, approve, reject, tag);
    // There are three outcomes: no result becomes 1011999 "error: unknown", an error result is
    // rethrown as that WcError, and a value goes on to judging.
    if (result.isNone())
        throw WC_ERRORS::unknown();
    if (result.isError())
        throw *result.error;
    // With ApprovedTrue, the value false (the account handlers' reject) throws 5000. With
    // NonEmpty, {} throws 5000, but a non-object value such as an array is passed back unchanged.
    if (judge == Judge::ApprovedTrue) {
        if (result.value != QJsonValue(true))
            throw WC_ERRORS::userRejected();
    } else if (result.value.isObject() && result.value.toObject().isEmpty()) {
        throw WC_ERRORS::userRejected();
    }
    co_return result.value;
}

// Runs `work` under the loading overlay; a failure becomes the error value 1011999 with its text.
WcStep overlayStep(std::function<QCoro::Task<QJsonValue>()> work,
                   qint64 timeoutMs = defaultLoadingTimeoutMs) {
    // The step captures work and the timeout by value, so it can run after overlayStep has
    // returned. dismiss is awaited after success and after each caught failure alike.
    return [work = std::move(work), timeoutMs]() -> QCoro::Task<WcStepResult> {
        DismissLoading dismiss = showLoading(defaultLoadingMinDisplayMs, timeoutMs);
        WcStepResult result;
        try {
            const QJsonValue value = co_await work();
            result = WcStepResult::of(value);
        } catch (const WcError& e) {
            // WcError is caught first so it keeps its own code; any other std::exception is
            // wrapped as 1011999 "error: " plus its what() text.
            result = WcStepResult::failure(e);
        } catch (const std::exception& e) {
            result = WcStepResult::failure(WC_ERRORS::dynError(failureText(e)));
        }
        co_await dismiss();
        co_return result;
    };
}

// A step that resolves at once to a fixed result; it serves as every reject button and as the
// account handlers' approve.
WcStep yields(WcStepResult value) {
    return [value]() -> QCoro::Task<WcStepResult> { co_return value; };
}

// pubkey is the wallet's public key bytes in base64, and algo is always "secp256k1".
QJsonObject accountOf(const Wallet& wallet) {
    return {{QStringLiteral("address"), wallet.address()},
            {QStringLiteral("pubkey"), QString::fromLatin1(wallet.publicKey().toBase64())},
            {QStringLiteral("algo"), QStringLiteral("secp256k1")}};
}

QCoro::Task<QJsonObject> selectedAccount() {
    const WalletPtr wallet = co_await Accounts::getWallet();
    co_return accountOf(*wallet);
}

// Text of even length made only of hex digits is returned as is; anything else is decoded as
// base64 and re-encoded as hex. Example: "0a1b" stays "0a1b", while "CgQ=" decodes to the bytes
// 0x0a 0x04 and becomes "0a04". Base64 made only of hex digits, such as "abcd", is read as hex.
QString bytesFieldAsHex(const QJsonValue& v) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]*$"));
    const QString text = v.toString();
    if (text.size() % 2 == 0 && hex.match(text).hasMatch())
        return text;
    return Encoding::toHex(Encoding::fromBase64(text, "signDoc bytes"));
}

// The compressed form of a hex public key, or "" when it is not one.
QByteArray compressedKey(const QString& hex) {
    // Any failure to parse or normalise gives an empty array, which callers treat as "not a key".
    try {
        return Secp256k1::normalizePublicKey(KeyText::publicKeyFromHex(hex));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// The whole object becomes a variant map; only the byte fields present are replaced by their hex
// form, and every other field reaches parseSignDocValues untouched.
SignDoc signDocOfRequest(const QJsonObject& signDoc) {
    QVariantMap values = signDoc.toVariantMap();
    for (const char* key : {"bodyBytes", "authInfoBytes"})
        if (signDoc.contains(QLatin1String(key)))
            values.insert(QLatin1String(key), bytesFieldAsHex(signDoc.value(QLatin1String(key))));
    return Accounts::parseSignDocValues(values);
}

namespace {
// The account handlers: the sheet approves with true, then the selected wallet's account.
QCoro::Task<QJsonObject> approvedAccount(QString topic, QString title) {
    // Approve yields true and reject yields false, so Judge::ApprovedTrue turns a rejection into
    // 5000; no loading overlay is shown for these handlers.
    const Ask ask{title,
                  {},
                  std::nullopt,
                  yields(WcStepResult::of(true)),
                  yields(WcStepResult::of(false)),
                  Judge::ApprovedTrue};
    co_await askUser(topic, ask);
    // This runs only after askUser returns, so a rejection never reads the wallet.
    const QJsonObject account = co_await selectedAccount();
    co_return account;
}
} // namespace

QCoro::Task<QJsonValue> cosmosHandleGetAccounts(QString topic, QJsonValue) {
    const QString title = QStringLiteral("Get Accounts");
    const QJsonObject account = co_await approvedAccount(topic, title);
    // cosmos_getAccounts wraps the single selected account in an array, while cosmos_getAccount
    // answers the object itself.
    co_return QJsonArray{account};
}

QCoro::Task<QJsonValue> cosmosHandleGetAccount(QString topic, QJsonValue) {
    const QString title = QStringLiteral("Get Account");
    const QJsonObject account = co_await approvedAccount(topic, title);
    co_return account;
}

QCoro::Task<QJsonValue> cosmosHandleSignDirect(QString topic, QJsonValue params) {
    // signDoc has to be an object, else 1011001. It is parsed only inside the approve step, so a
    // malformed document shows up after approval as the step's failure.
    const QJsonObject p = requireObject(params);
    if (!p.value(QStringLiteral("signDoc")).isObject())
        throw WC_ERRORS::invalidParams();
    const QJsonObject signDoc = p.value(QStringLiteral("signDoc")).toObject();
    WcStep approve = overlayStep([signDoc]() -> QCoro::Task<QJsonValue> {
        const SignDoc doc = signDocOfRequest(signDoc);
        const WalletPtr wallet = co_await Accounts::getWallet();
        // Only the "signature" entry of the signing result goes into the answer.
        const QMap<QString, QString> signed_ = Accounts::signDirectSync(doc, *wallet);
        co_return QJsonObject{{QStringLiteral("signature"), signed_.value(QStringLiteral("signature"))}};
    });
    const QString title = QStringLiteral("Sign Direct");
    const Ask ask{title, {}, p, approve, yields(WcStepResult::of(QJsonObject())), Judge::NonEmpty};
    QJsonValue answer = co_await askUser(topic, ask);
    co_return answer;
}

// Registered for cosmos_signAmino; it answers a fixed object without reading params or showing a
// sheet.
QCoro::Task<QJsonValue> cosmosHandle(QString, QJsonValue) {
    co_return QJsonObject{{QStringLiteral("will"), QStringLiteral("todo")}};
}

QCoro::Task<QJsonValue> cosmosHandleGetSharedSecret(QString topic, QJsonValue params) {
    const QJsonObject p = requireObject(params);
    if (!nonEmptyText(p, "pubkey"))
        throw WC_ERRORS::invalidParams();
    const QString pubkey = p.value(QStringLiteral("pubkey")).toString();
    // A missing or non-string method becomes none and is passed to sharedSecretSync that way.
    const std::optional<QString> method =
        p.value(QStringLiteral("method")).isString()
            ? std::optional<QString>(p.value(QStringLiteral("method")).toString())
            : std::nullopt;
    // These checks run before the sheet, so a refused "basic" request never reaches the user. The
    // peer key is compared with the wallet's key first, and the device entries are read only when
    // that does not match.
    if (method && *method == QLatin1String("basic")) {
        // "basic" answers the ECDH hash of the user key with the peer's key: for the user key itself
        // or a device of this network that is the entry key sealing the master key. Refused there,
        // and whenever that cannot be ruled out.
        const QByteArray peer = compressedKey(pubkey);
        // A pubkey that does not parse as a public key is rejected as 1011001 for "basic" only;
        // other methods pass it on unchecked.
        if (peer.isEmpty())
            throw WC_ERRORS::invalidParams();
        const WalletPtr wallet = co_await Accounts::getWallet();
        bool ours = peer == wallet->publicKey();
        if (!ours) {
            QStringList devices;
            QString unreadable;
            try {
                devices = co_await WcFlows::current().deviceEntryPublicKeys();
            } catch (const std::exception& e) {
                unreadable = failureText(e);
            }
            // A failure to read the device list refuses the request and carries the failure's
            // text.
            if (!unreadable.isEmpty())
                throw WC_ERRORS::dynError(
                    QStringLiteral("the basic shared secret is refused: the devices of this network cannot "
                                   "be read (") +
                    unreadable + QLatin1Char(')'));
            // A device key that does not parse gives an empty array, which never equals peer
            // because peer is non-empty here.
            for (const QString& d : devices)
                ours = ours || compressedKey(d) == peer;
        }
        if (ours)
            throw WC_ERRORS::dynError(
                QStringLiteral("the basic shared secret is refused for a key of this network"));
    }
    // The secret is computed only after approval, from the wallet's private key hex. Every entry
    // of the returned map becomes a string field of the answer.
    WcStep approve = overlayStep([method, pubkey]() -> QCoro::Task<QJsonValue> {
        const WalletPtr wallet = co_await Accounts::getWallet();
        const QMap<QString, QString> answer =
            Identity::sharedSecretSync(method, wallet->privateKeyHex(), pubkey);
        QJsonObject out;
        for (auto it = answer.begin(); it != answer.end(); ++it)
            out.insert(it.key(), it.value());
        co_return out;
    });
    const QString title = QStringLiteral("Get Shared Secret");
    const Ask ask{title, {}, p, approve, yields(WcStepResult::of(QJsonObject())), Judge::NonEmpty};
    QJsonValue answer = co_await askUser(topic, ask);
    co_return answer;
}

QCoro::Task<QJsonValue> wcHandleAuthSub(QString topic, QJsonValue params) {
    const QJsonObject p = requireObject(params);
    // device_pubkey and device_name must both be non-empty strings, else 1011001 is thrown before
    // any sheet.
    if (!nonEmptyText(p, "device_pubkey") || !nonEmptyText(p, "device_name"))
        throw WC_ERRORS::invalidParams();
    const QString devicePub = p.value(QStringLiteral("device_pubkey")).toString();
    const QString deviceName = p.value(QStringLiteral("device_name")).toString();
    WcStep approve = overlayStep(
        [devicePub, deviceName]() -> QCoro::Task<QJsonValue> {
            // The device entry must exist before signing: false becomes 1011003, and
            // signDeviceForSub is then not called.
            const bool entry = co_await WcFlows::current().registerDeviceToQiv(devicePub);
            if (!entry)
                throw WC_ERRORS::failedRegisterToWeb3();
            const QJsonObject signedKey = co_await WcFlows::current().signDeviceForSub(deviceName);
            co_return signedKey;
        },
        AuthSubLoadingTimeoutMs);
    const QString title = QStringLiteral("Auth Sub");
    const QString tag = QStringLiteral("authSub");
    // Rejecting yields a failure, so askUser rethrows 5000 at its error check instead of judging a
    // value.
    const Ask ask{title,          tag, p, approve, yields(WcStepResult::failure(WC_ERRORS::userRejected())),
                  Judge::NonEmpty};
    QJsonValue answer = co_await askUser(topic, ask);
    co_return answer;
}

QCoro::Task<QJsonValue> wcHandleSign(QString topic, QJsonValue params) {
    const QJsonObject p = requireObject(params);
    // dataB64 only has to be a string here; its base64 is decoded after approval, so bad base64
    // becomes the approve step's failure.
    if (!p.value(QStringLiteral("dataB64")).isString())
        throw WC_ERRORS::invalidParams();
    const QString dataB64 = p.value(QStringLiteral("dataB64")).toString();
    WcStep approve = overlayStep([dataB64]() -> QCoro::Task<QJsonValue> {
        const QByteArray bytes = Encoding::fromBase64(dataB64, "dataB64");
        const WalletPtr wallet = co_await Accounts::getWallet();
        // The wallet signs the decoded raw bytes, and the signature is answered in base64.
        co_return QJsonObject{{QStringLiteral("signature"), Encoding::toBase64(wallet->sign(bytes))}};
    });
    const QString title = QStringLiteral("Sign");
    const Ask ask{title, {}, p, approve, yields(WcStepResult::of(QJsonObject())), Judge::NonEmpty};
    QJsonValue answer = co_await askUser(topic, ask);
    co_return answer;
}

QCoro::Task<QJsonValue> wcHandleAuth(QString topic, QJsonValue) {
    // The answer carries the master key to the console: it is written to no log.
    WcStep approve = overlayStep([]() -> QCoro::Task<QJsonValue> {
        const QJsonObject login = co_await WcFlows::current().signForAdmin();
        co_return login;
    });
    const QString title = QStringLiteral("Auth");
    const QString tag = QStringLiteral("wcHandleAuth");
    const Ask ask{title,          tag, std::nullopt, approve, yields(WcStepResult::of(QJsonObject())),
                  Judge::NonEmpty};
    QJsonValue answer = co_await askUser(topic, ask);
    co_return answer;
}

QCoro::Task<QJsonValue> wcHandleCwTxSign(QString topic, QJsonValue params) {
    const QJsonObject p = requireObject(params);
    // A parse failure here throws straight out of the handler before any sheet, and the parameters
    // are checked again by cwTxSign after approval.
    WcFlows::current().checkCwTxSignRequest(p);
    WcStep approve = overlayStep([p]() -> QCoro::Task<QJsonValue> {
        const QByteArray tx = co_await WcFlows::current().cwTxSign(p);
        // The signed protobuf bytes are sent base64-encoded under "tx".
        co_return QJsonObject{{QStringLiteral("tx"), Encoding::toBase64(tx)}};
    });
    const QString title = QStringLiteral("Tx Sign(cw)");
    const QString tag = QStringLiteral("cwTxSign");
    const Ask ask{title,          tag, p, approve, yields(WcStepResult::failure(WC_ERRORS::userRejected())),
                  Judge::NonEmpty};
    QJsonValue answer = co_await askUser(topic, ask);
    co_return answer;
}

} // namespace WcHandlers

// "any" and "authSub" are both bound to wcHandleAuthSub, so a request under either name runs the
// same authorisation flow.
void wcRegisterHandleAny(const std::shared_ptr<WcSignClient>& client) {
    const QString chain = QLatin1String(WcSettings::ChainId);
    client->registerHandler(chain, QStringLiteral("any"), WcHandlers::wcHandleAuthSub);
    client->registerHandler(chain, QStringLiteral("sign"), WcHandlers::wcHandleSign);
    client->registerHandler(chain, QStringLiteral("auth"), WcHandlers::wcHandleAuth);
    client->registerHandler(chain, QStringLiteral("authSub"), WcHandlers::wcHandleAuthSub);
    client->registerHandler(chain, QStringLiteral("cwTxSign"), WcHandlers::wcHandleCwTxSign);
}

void wcRegisterHandleCosmos(const std::shared_ptr<WcSignClient>& client) {
    // Every cosmos method is registered on WcSettings::ChainId; cosmos_signAmino is routed to the
    // fixed-answer cosmosHandle.
    const QString chain = QLatin1String(WcSettings::ChainId);
    client->registerHandler(chain, QStringLiteral("cosmos_getAccounts"), WcHandlers::cosmosHandleGetAccounts);
    client->registerHandler(chain, QStringLiteral("cosmos_getAccount"), WcHandlers::cosmosHandleGetAccount);
    client->registerHandler(chain, QStringLiteral("cosmos_signDirect"), WcHandlers::cosmosHandleSignDirect);
    client->registerHandler(chain, QStringLiteral("cosmos_signAmino"), WcHandlers::cosmosHandle);
    client->registerHandler(chain, QStringLiteral("cosmos_getSharedSecret"),
                            WcHandlers::cosmosHandleGetSharedSecret);
}
