#pragma once

#include "center_hooks.h"
#include "chain_ledger.h"
#include "faucet_server.h"

#include <exception>

// The center's Qiv registry writes and the faucet's credits on the chain stand-in's ledger; the
// ledger's refusals become the hooks' refusal texts.
class LedgerRegistry : public QivRegistryWriter {
public:
    explicit LedgerRegistry(ChainLedger& ledger) : m_ledger(ledger) {}
    QString registerName(const QString& name, const QString& node, const QString& owner) override {
        try {
            m_ledger.registerName(name, owner, node);
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

private:
    ChainLedger& m_ledger;
};

class LedgerBank : public BankCreditor {
public:
    explicit LedgerBank(ChainLedger& ledger) : m_ledger(ledger) {}
    QString credit(const QString& address, const QString& denom, qint64 amount) override {
        try {
            m_ledger.credit(address, denom, std::uint64_t(amount));
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

private:
    ChainLedger& m_ledger;
};
