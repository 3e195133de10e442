#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// The public part of a stored account.
struct AccountRecord {
    QString name;
    QString publicAddress; // bech32
    QString accountId;     // version-4 UUID
    QString chainId;
    std::optional<QString> additionalData; // JSON text of AccountAdditionalData

    // The stored public record: keys "name", "public_address", "account_Id", "chain_id",
    // "additional_data" in this order.
    QByteArray toPublicJsonText() const;
    // Missing texts read as ""; "account_Id" falls back to "wallet_Id".
    static AccountRecord fromPublicJson(const QJsonObject& json);

    QVariantMap toVariantMap() const;

    bool operator==(const AccountRecord&) const = default;
};

// The account's credentials: its record and its mnemonic.
struct AccountCredentials {
    AccountRecord record;
    QString mnemonic;

    // {"chain_id", "accountId", "publicAddress", "name", "mnemonic"} in this order.
    QByteArray toJsonText() const;
    static std::optional<AccountCredentials> fromJsonText(const QByteArray& text);
};

struct AccountAdditionalData {
    bool isBackedUp = false;

    QString toJsonString() const;
};

// The input of an account import.
struct ImportAccountFormData {
    QString mnemonic;
    QString name;
    QString password;
    AccountAdditionalData additionalData;
};
