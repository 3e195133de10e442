#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace cosmos::base::abci::v1beta1 {
class TxResponse;
}

// The state and rules of the local chain: accounts (number, sequence, public key), bank balances,
// the Qiv registry contract (name -> owner and node hash) and the Vrek data contract (node ->
// key -> value text). Every method is safe to call from any thread; every change is written to
// the data folder before the call returns, so a restart keeps it.
class ChainLedger {
public:
    struct Options {
        QString dataDir; // "" keeps the state in memory only
        QString chainId = QStringLiteral("plovera-local-1");
        QString registryContract =
            QStringLiteral("tev1ww8gh6wgh0cjnpddldnmufqmwdw5eqtmt9rckt9ehf72upxj6yps7tsrte");
        QString vrekDataContract =
            QStringLiteral("tev14uduh4d7u4t6w0kqhrlmqa8ezpxuqcsx3h2rzatz8zsqvtd9qurser2u4w");
        QString feeDenom = QStringLiteral("umrv");
        // Minimum fee: this many fee-denomination units per 1000 gas.
        std::uint64_t minFeePer1000Gas = 1;
    };

    explicit ChainLedger(Options options);
    ChainLedger(const ChainLedger&) = delete;
    ChainLedger& operator=(const ChainLedger&) = delete;

    // Reads the state file of the data folder (none yet is an empty chain); false and `error` when
    // it exists but cannot be read.
    bool load(QString* error);

    const QString& chainId() const { return m_options.chainId; }
    const QString& registryContract() const { return m_options.registryContract; }
    const QString& vrekDataContract() const { return m_options.vrekDataContract; }

    // The registry's node hash of a name: hex of SHA-256 over its UTF-8 text.
    static QString nodeHashOf(const QString& name);

    // Registers `name` for `owner` (a "tev" account address) and answers its node hash hex. A name
    // already registered for the same owner answers its node again. Throws std::runtime_error for a
    // bad address or name, a name held by another owner, or a `nodeHex` that is not the name's.
    QString registerName(const QString& name, const QString& owner, const QString& nodeHex = {});
    // Credits `amount` (> 0) of `denom` to `address`, creating its account when new. Throws
    // std::runtime_error for a bad address, denomination or amount.
    void credit(const QString& address, const QString& denom, std::uint64_t amount);

    // One REST GET of the chain's LCD paths; `path` as received (percent-encoded). The answer is
    // an HTTP status and a JSON body (the gateway's {"code", "message", "details"} on errors).
    struct RestAnswer {
        int status = 200;
        QByteArray body;
    };
    RestAnswer restGet(const QByteArray& path) const;
    // A path of the REST API that this chain serves (for the method check).
    static bool isKnownRestPath(const QByteArray& path);

    // cosmos.tx.v1beta1.Service/BroadcastTx: checks and applies a TxRaw. `mode` is the
    // BroadcastMode number (1 block, 2 sync, 3 async); other modes answer none (the caller answers a
    // gRPC InvalidArgument).
    std::optional<cosmos::base::abci::v1beta1::TxResponse> broadcast(const std::string& txBytes, int mode);

    // State inspection for tests.
    std::uint64_t sequenceOf(const QString& address) const;
    std::uint64_t balanceOf(const QString& address, const QString& denom) const;
    std::optional<QString> valueOf(const QString& nodeHex, const QString& key) const;
    std::int64_t height() const;

private:
    struct Account {
        std::uint64_t number = 0;
        std::uint64_t sequence = 0;
        QByteArray publicKey; // empty until the first transaction
        std::map<QString, std::uint64_t> balances;
    };
    struct Name {
        QString owner;
        QString node;
    };
    struct Outcome; // result of one checked transaction

    Outcome check(const std::string& txBytes);
    void persistLocked();
    QJsonObject toJsonLocked() const;
    bool fromJsonLocked(const QJsonObject& json, QString* error);

    RestAnswer smartQueryLocked(const QString& contract, const QByteArray& encodedQuery) const;
    RestAnswer registryQueryLocked(const QJsonObject& query) const;
    RestAnswer vrekQueryLocked(const QJsonObject& query) const;

    Options m_options;
    mutable std::mutex m_mutex;
    std::map<QString, Account> m_accounts;
    std::uint64_t m_nextAccountNumber = 0;
    std::int64_t m_height = 0;
    std::map<QString, Name> m_names;                            // name -> owner, node
    std::map<QString, QString> m_nodeOwners;                    // node hex -> owner
    std::map<QString, std::map<QString, QString>> m_vrekValues; // node hex -> key -> value
};
