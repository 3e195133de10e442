/*
 * Converts account data to and from JSON text and variant maps. The public record and the
 * credentials use different key spellings, and both are written in a fixed order through
 * OrderedJson. The readers take missing texts as "".
 */
#include "account_record.h"

#include "korvex/models/ordered_json.h"

#include <QJsonDocument>

QByteArray AccountRecord::toPublicJsonText() const {
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("public_address"), publicAddress);
    // The key is "account_Id" with a capital I; fromPublicJson reads the same spelling.
    o.insert(QStringLiteral("account_Id"), accountId);
    o.insert(QStringLiteral("chain_id"), chainId);
    o.insert(QStringLiteral("additional_data"), OrderedJson::fromOptional(additionalData));
    return o.toCompact();
}

AccountRecord AccountRecord::fromPublicJson(const QJsonObject& json) {
    AccountRecord r;
    r.name = json.value(QStringLiteral("name")).toString();
    r.publicAddress = json.value(QStringLiteral("public_address")).toString();
    const QJsonValue id = json.value(QStringLiteral("account_Id"));
    // When "account_Id" is absent or not a string, "wallet_Id" is used; with neither, the id is
    // "".
    r.accountId = id.isString() ? id.toString() : json.value(QStringLiteral("wallet_Id")).toString();
    r.chainId = json.value(QStringLiteral("chain_id")).toString();
    const QJsonValue extra = json.value(QStringLiteral("additional_data"));
    // A non-string value, such as null, leaves additionalData as nullopt.
    if (extra.isString())
        r.additionalData = extra.toString();
    return r;
}

QVariantMap AccountRecord::toVariantMap() const {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("publicAddress"), publicAddress},
            {QStringLiteral("accountId"), accountId},
            {QStringLiteral("chainId"), chainId},
            {QStringLiteral("additionalData"), additionalData.value_or(QString())}};
}

// Unlike the public record, these keys are camelCase apart from "chain_id", and the additional
// data is not written.
QByteArray AccountCredentials::toJsonText() const {
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("chain_id"), record.chainId);
    o.insert(QStringLiteral("accountId"), record.accountId);
    o.insert(QStringLiteral("publicAddress"), record.publicAddress);
    o.insert(QStringLiteral("name"), record.name);
    o.insert(QStringLiteral("mnemonic"), mnemonic);
    return o.toCompact();
}

std::optional<AccountCredentials> AccountCredentials::fromJsonText(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Invalid JSON or a top-level array gives nullopt.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue mnemonic = o.value(QStringLiteral("mnemonic"));
    const QJsonValue accountId = o.value(QStringLiteral("accountId"));
    // Only the mnemonic and the account id are required; the other fields read as "" when missing.
    if (!mnemonic.isString() || !accountId.isString())
        return std::nullopt;
    AccountCredentials c;
    c.record.chainId = o.value(QStringLiteral("chain_id")).toString();
    c.record.accountId = accountId.toString();
    c.record.publicAddress = o.value(QStringLiteral("publicAddress")).toString();
    c.record.name = o.value(QStringLiteral("name")).toString();
    c.mnemonic = mnemonic.toString();
    return c;
}

QString AccountAdditionalData::toJsonString() const {
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("isBackedUp"), isBackedUp);
    // This one-key object text is what the import stores as a record's additionalData.
    return QString::fromUtf8(o.toCompact());
}
