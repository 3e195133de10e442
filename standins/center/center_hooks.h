#pragma once

#include <QString>

// The center's write into the chain's Qiv registry contract at a name registration. The local
// network fills it with the chain stand-in; a center without one refuses registrations.
class QivRegistryWriter {
public:
    virtual ~QivRegistryWriter() = default;
    // Records `name` with its node hash (hex) for the owner's bech32 address; "" when done, else the
    // reason it was refused.
    virtual QString registerName(const QString& name, const QString& nodeHex, const QString& owner) = 0;
};
