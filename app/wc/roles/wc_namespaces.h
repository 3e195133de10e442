#pragma once

#include <QJsonObject>
#include <QString>

namespace WcNamespaces {

// The "cosmos" namespace of `record[requiredKey]`; when the required namespaces lack it (current
// SDKs send every namespace as an optional one), the one of `record[optionalKey]`; else {}.
inline QJsonObject cosmosOf(const QJsonObject& record, const QString& requiredKey,
                            const QString& optionalKey) {
    const QString cosmos = QStringLiteral("cosmos");
    const QJsonObject required = record.value(requiredKey).toObject();
    if (required.contains(cosmos))
        return required.value(cosmos).toObject();
    return record.value(optionalKey).toObject().value(cosmos).toObject();
}

} // namespace WcNamespaces
