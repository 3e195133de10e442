/*
 * Keeps an in-memory ledger under one mutex: accounts with balances, sequence and public key;
 * registered names, each mapped to an owner and a node hash; and per-node key/text values. When a
 * data directory is set, the ledger saves that state as JSON after every change. restGet routes
 * bank, auth, node-info and contract "smart" paths and answers with gateway-style JSON bodies or
 * error bodies. broadcast locks, runs check, persists when the ante checks passed, and builds a
 * TxResponse. Methods ending in Locked expect m_mutex to be held already, and load adds saved
 * state to whatever the maps already hold.
 */
#include "chain_ledger.h"

#include "app/core/keys/bech32.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/secp256k1_ops.h"
#include "json_file.h"

#include "cosmos/base/abci/v1beta1/abci.pb.h"
#include "cosmos/crypto/secp256k1/keys.pb.h"
#include "cosmos/tx/v1beta1/tx.pb.h"
#include "cosmwasm/wasm/v1/tx.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace {

// Joined to dataDir by both load and persistLocked, so reads and writes always use the same file.
const char* const StateFileName = "chain.json";
// 1024 * 1024 = 1048576 bytes; check refuses anything larger before it parses a single field.
constexpr std::size_t MaxTxBytes = 1024 * 1024;
// Upper bound on the `limit` of a get_keys query: asking for 500 keys still yields pages of at
// most 100.
constexpr int MaxKeysLimit = 100;

// Error codes of the SDK's root codespace and of the wasm module, as a node answers them.
namespace Sdk {
constexpr std::uint32_t TxDecode = 2;
constexpr std::uint32_t Unauthorized = 4;
constexpr std::uint32_t InsufficientFunds = 5;
constexpr std::uint32_t UnknownAddress = 9;
constexpr std::uint32_t InvalidCoins = 10;
constexpr std::uint32_t OutOfGas = 11;
constexpr std::uint32_t InsufficientFee = 13;
constexpr std::uint32_t InvalidPubKey = 8;
constexpr std::uint32_t InvalidRequest = 18;
constexpr std::uint32_t TxTooLarge = 21;
constexpr std::uint32_t NoSignatures = 15;
constexpr std::uint32_t WrongSequence = 32;
} // namespace Sdk
// Shares the value 5 with Sdk::InsufficientFunds; failExec pairs it with the "wasm" codespace, so
// only code and codespace together tell the two apart.
constexpr std::uint32_t WasmExecuteFailed = 5;

// Builds the body a gRPC gateway sends on error: the gRPC code, the message and an empty details
// array, as compact JSON.
QByteArray gatewayError(int grpcCode, const QString& message) {
    QJsonObject o;
    o.insert(QStringLiteral("code"), grpcCode);
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("details"), QJsonArray());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The HTTP status and the gRPC code are separate values, e.g. status 400 with gRPC code 3 for a
// malformed address.
ChainLedger::RestAnswer errorAnswer(int status, int grpcCode, const QString& message) {
    return {status, gatewayError(grpcCode, message)};
}

// Every successful REST answer is status 200 with compact JSON.
ChainLedger::RestAnswer jsonAnswer(const QJsonObject& o) {
    return {200, QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

// A "tev" address of `size` bytes (20 for accounts, 32 for contracts).
std::optional<QByteArray> addressBytes(const QString& address, int size) {
    // One decode serves both kinds of address; only the byte count separates a 20-byte account
    // from a 32-byte contract.
    const auto bytes = Bech32::decodeAddress(QStringLiteral("tev"), address);
    if (!bytes || bytes->size() != size)
        return std::nullopt;
    return bytes;
}

// Guards every owner, credited and queried account address.
bool isAccountAddress(const QString& address) {
    return addressBytes(address, 20).has_value();
}

// Derives the account address from the hash160 of the public key bytes, so a signer's address
// follows from its key alone.
QString accountAddressOf(const QByteArray& publicKey) {
    return Bech32::encodeAddress(QStringLiteral("tev"), Hashes::hash160(publicKey));
}

// Accepts 3 to 128 characters, starting with a lowercase letter and continuing with lowercase
// letters, digits or / : . _ -. For example "stake" passes, "ab" is too short and "Stake" fails on
// its first letter. QChar::isLower also accepts non-ASCII lowercase letters.
bool isDenom(const QString& denom) {
    if (denom.size() < 3 || denom.size() > 128 || !denom.at(0).isLower())
        return false;
    for (QChar c : denom) {
        if (!(c.isLower() || c.isDigit() || c == QLatin1Char('/') || c == QLatin1Char(':') ||
              c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-')))
            return false;
    }
    return true;
}

// A coin amount: a decimal integer text that fits 64 bits.
std::optional<std::uint64_t> coinAmount(const std::string& text) {
    // UINT64_MAX has 20 digits, so longer text can never fit. For 20-digit text above the maximum,
    // toULongLong reports failure through ok. Leading zeros pass: "007" reads as 7.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong n = QString::fromStdString(text).toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(n) : std::nullopt;
}

// Formats an amount the way the node's logs do, e.g. 2500 and "stake" give "2500stake".
QString coinText(std::uint64_t amount, const QString& denom) {
    return QString::number(amount) + denom;
}

// A node hash inside a contract message: a JSON array of byte values.
std::optional<QString> nodeFromJson(const QJsonValue& v) {
    // Needs 1 to 64 whole numbers in 0..255 and returns them as lowercase hex, e.g. [1, 255] gives
    // "01ff". A fraction such as 1.5 fails the d != double(int(d)) test, and an empty array is
    // refused.
    if (!v.isArray())
        return std::nullopt;
    const QJsonArray a = v.toArray();
    if (a.isEmpty() || a.size() > 64)
        return std::nullopt;
    QByteArray bytes;
    for (const QJsonValue& b : a) {
        if (!b.isDouble())
            return std::nullopt;
        const double d = b.toDouble();
        if (d < 0 || d > 255 || d != double(int(d)))
            return std::nullopt;
        bytes.append(char(int(d)));
    }
    return QString::fromLatin1(bytes.toHex());
}

// The reverse of nodeFromJson for stored hex: "01ff" becomes [1, 255]. The cast through unsigned
// char keeps bytes above 127 positive.
QJsonArray nodeToJson(const QString& hex) {
    QJsonArray a;
    for (char b : QByteArray::fromHex(hex.toLatin1()))
        a.append(int(static_cast<unsigned char>(b)));
    return a;
}

// A contract message: an object with exactly one key naming the variant.
std::optional<std::pair<QString, QJsonObject>> variantOf(const QJsonObject& message) {
    // {"get_keys": {...}} yields ("get_keys", {...}). Two keys, no keys, or a non-object value
    // such as {"x": 1} all yield nullopt.
    if (message.size() != 1 || !message.begin().value().isObject())
        return std::nullopt;
    return std::make_pair(message.begin().key(), message.begin().value().toObject());
}

// Only forbids extra keys and never requires one to be present, so an empty object passes; callers
// test the required fields themselves.
bool hasOnlyKeys(const QJsonObject& o, std::initializer_list<const char*> allowed) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool found = false;
        for (const char* a : allowed)
            found = found || it.key() == QLatin1String(a);
        if (!found)
            return false;
    }
    return true;
}

// E.g. "Generic error: name not found" becomes "Generic error: name not found: query wasm contract
// failed".
QString contractQueryFailed(const QString& detail) {
    return detail + QStringLiteral(": query wasm contract failed");
}

// The chain refuses a transaction with fields it does not know: whether the encoding of a message
// holds a field whose number is not one of `known` (the message's own, from its generated
// constants). An encoding that cannot be read counts as unknown too.
bool hasUnknownFields(const std::string& bytes, std::initializer_list<int> known) {
    using google::protobuf::internal::WireFormatLite;
    // ReadTag returns 0 both at the clean end and on a malformed tag, so the loop stops either way
    // and ConsumedEntireMessage tells the two cases apart afterwards.
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              int(bytes.size()));
    while (const std::uint32_t tag = in.ReadTag()) {
        // Only the field number is compared; what the wire type means is left to SkipField.
        if (std::find(known.begin(), known.end(), WireFormatLite::GetTagFieldNumber(tag)) == known.end())
            return true;
        // SkipField fails on a truncated or malformed value, which counts as unknown.
        if (!WireFormatLite::SkipField(&in, tag))
            return true;
    }
    // True when reading stopped on a bad tag before the end of the bytes.
    return !in.ConsumedEntireMessage();
}

// Copies the bytes into std::string for the protobuf setters.
std::string bytesOf(const QByteArray& b) {
    return std::string(b.constData(), std::size_t(b.size()));
}

} // namespace

// The checked and, when `applied`, executed transaction.
struct ChainLedger::Outcome {
    // 0 means success; refuse, failExec and the gas check set other codes.
    std::uint32_t code = 0;
    // "sdk" for ante refusals and running out of gas, "wasm" for failed messages, empty on
    // success.
    QString codespace;
    QString log;
    bool anteFailed = false; // refused before execution: nothing changed
    // The fee's gas limit, clamped to INT64_MAX; set before any fee check so later refusals still
    // carry it.
    std::int64_t gasWanted = 0;
    // Set only after every message has executed; it stays 0 on a refusal or a failed message.
    std::int64_t gasUsed = 0;
};

// Only stores the options; saved state comes back only through load.
ChainLedger::ChainLedger(Options options) : m_options(std::move(options)) {}

// Lowercase hex of SHA-256 over the UTF-8 name: always 64 characters, which registerName compares
// against the caller's node hash.
QString ChainLedger::nodeHashOf(const QString& name) {
    return QString::fromLatin1(Hashes::sha256(name.toUtf8()).toHex());
}

// Without a data directory the ledger lives only in memory and loading succeeds trivially. A read
// failure returns false with the message from JsonFile::read. An empty object restores nothing,
// and fromJsonLocked merges into the maps without clearing them.
bool ChainLedger::load(QString* error) {
    std::lock_guard lock(m_mutex);
    if (m_options.dataDir.isEmpty())
        return true;
    const std::optional<QJsonObject> state =
        JsonFile::read(QDir(m_options.dataDir).filePath(QLatin1String(StateFileName)), error);
    if (!state)
        return false;
    return state->isEmpty() || fromJsonLocked(*state, error);
}

// Every 64-bit number is written as decimal text, because JSON numbers read back as doubles and
// lose exactness above 2^53. An unknown public key is written as an empty string.
QJsonObject ChainLedger::toJsonLocked() const {
    QJsonObject accounts;
    for (const auto& [address, a] : m_accounts) {
        QJsonObject balances;
        for (const auto& [denom, amount] : a.balances)
            balances.insert(denom, QString::number(amount));
        QJsonObject o;
        o.insert(QStringLiteral("account_number"), QString::number(a.number));
        o.insert(QStringLiteral("sequence"), QString::number(a.sequence));
        o.insert(QStringLiteral("pub_key"), QString::fromLatin1(a.publicKey.toHex()));
        o.insert(QStringLiteral("balances"), balances);
        accounts.insert(address, o);
    }
    QJsonObject names;
    for (const auto& [name, n] : m_names)
        names.insert(name, QJsonObject{{QStringLiteral("owner"), n.owner}, {QStringLiteral("node"), n.node}});
    QJsonObject data;
    for (const auto& [node, values] : m_vrekValues) {
        QJsonObject v;
        for (const auto& [key, value] : values)
            v.insert(key, value);
        data.insert(node, v);
    }
    QJsonObject root;
    root.insert(QStringLiteral("chain_id"), m_options.chainId);
    root.insert(QStringLiteral("height"), QString::number(m_height));
    root.insert(QStringLiteral("next_account_number"), QString::number(m_nextAccountNumber));
    root.insert(QStringLiteral("accounts"), accounts);
    root.insert(QStringLiteral("names"), names);
    root.insert(QStringLiteral("vrek_data"), data);
    return root;
}

// Reads each number from its decimal string. A missing or non-string value reads as "", which
// fails toULongLong. Reading continues past a failure, so the rest of the state still loads, and
// only the result reports it.
bool ChainLedger::fromJsonLocked(const QJsonObject& root, QString* error) {
    auto number = [](const QJsonValue& v, bool* ok) { return v.toString().toULongLong(ok); };
    bool ok = true;
    bool all = true;
    // The height is read as unsigned and then cast to qint64.
    m_height = qint64(number(root.value(QLatin1String("height")), &ok));
    all = all && ok;
    m_nextAccountNumber = number(root.value(QLatin1String("next_account_number")), &ok);
    all = all && ok;
    const QJsonObject accounts = root.value(QLatin1String("accounts")).toObject();
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Account a;
        a.number = number(o.value(QLatin1String("account_number")), &ok);
        all = all && ok;
        a.sequence = number(o.value(QLatin1String("sequence")), &ok);
        all = all && ok;
        // Empty hex gives an empty key: the account has not yet signed a passing transaction.
        a.publicKey = QByteArray::fromHex(o.value(QLatin1String("pub_key")).toString().toLatin1());
        const QJsonObject balances = o.value(QLatin1String("balances")).toObject();
        for (auto b = balances.begin(); b != balances.end(); ++b) {
            // Zero balances are kept as entries; the bank query leaves them out of its answer.
            a.balances[b.key()] = number(b.value(), &ok);
            all = all && ok;
        }
        m_accounts[it.key()] = a;
    }
    const QJsonObject names = root.value(QLatin1String("names")).toObject();
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const Name n{o.value(QLatin1String("owner")).toString(), o.value(QLatin1String("node")).toString()};
        m_names[it.key()] = n;
        // m_nodeOwners is the index check uses to authorise writes, so it must be rebuilt
        // alongside m_names.
        m_nodeOwners[n.node] = n.owner;
    }
    const QJsonObject data = root.value(QLatin1String("vrek_data")).toObject();
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QJsonObject values = it.value().toObject();
        auto& target = m_vrekValues[it.key()];
        for (auto v = values.begin(); v != values.end(); ++v)
            target[v.key()] = v.value().toString();
    }
    // The message is written only when some number failed to read.
    if (!all)
        *error = QStringLiteral("the chain state file holds a number that does not read");
    return all;
}

// Writes the whole state on each call. A write failure throws runtime_error out of the calling
// mutator after its in-memory change has been made.
void ChainLedger::persistLocked() {
    if (m_options.dataDir.isEmpty())
        return;
    QString error;
    if (!JsonFile::write(QDir(m_options.dataDir).filePath(QLatin1String(StateFileName)), toJsonLocked(),
                         &error))
        throw std::runtime_error(error.toStdString());
}

// Validates the name, the owner and the optional node hash before taking the lock. nodeHex is
// compared after lowercasing, so uppercase hex of the right hash is accepted. Registering the same
// name again for the same owner returns the node without writing anything; another owner is
// refused.
QString ChainLedger::registerName(const QString& name, const QString& owner, const QString& nodeHex) {
    if (name.isEmpty() || name.size() > 256)
        throw std::runtime_error("invalid name");
    if (!isAccountAddress(owner))
        throw std::runtime_error("invalid owner address");
    const QString node = nodeHashOf(name);
    if (!nodeHex.isEmpty() && nodeHex.toLower() != node)
        throw std::runtime_error("the node hash is not the name's");
    std::lock_guard lock(m_mutex);
    const auto existing = m_names.find(name);
    if (existing != m_names.end()) {
        if (existing->second.owner != owner)
            throw std::runtime_error("name already registered by another owner");
        return node;
    }
    // Both maps are updated together so that check sees the new owner at once.
    m_names[name] = Name{owner, node};
    m_nodeOwners[node] = owner;
    persistLocked();
    return node;
}

// The first credit to an address creates its account with the next account number, sequence 0 and
// no public key. So account numbers follow the order of first credits.
void ChainLedger::credit(const QString& address, const QString& denom, std::uint64_t amount) {
    if (!isAccountAddress(address))
        throw std::runtime_error("invalid address");
    if (!isDenom(denom))
        throw std::runtime_error("invalid denomination");
    if (amount == 0)
        throw std::runtime_error("invalid amount");
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(address);
    if (it == m_accounts.end()) {
        Account a;
        a.number = m_nextAccountNumber++;
        it = m_accounts.emplace(address, a).first;
    }
    std::uint64_t& balance = it->second.balances[denom];
    // Written as a subtraction so the test itself cannot overflow: a balance of UINT64_MAX - 5
    // with an amount of 6 throws instead of wrapping.
    if (balance > UINT64_MAX - amount)
        throw std::runtime_error("amount overflows the balance");
    balance += amount;
    persistLocked();
}

// An unknown address answers 0, the same as a fresh account.
std::uint64_t ChainLedger::sequenceOf(const QString& address) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_accounts.find(address);
    return it == m_accounts.end() ? 0 : it->second.sequence;
}

// An unknown account or denomination both answer 0.
std::uint64_t ChainLedger::balanceOf(const QString& address, const QString& denom) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_accounts.find(address);
    if (it == m_accounts.end())
        return 0;
    const auto b = it->second.balances.find(denom);
    return b == it->second.balances.end() ? 0 : b->second;
}

// nodeHex must match the stored lowercase hex exactly; no case folding happens here.
std::optional<QString> ChainLedger::valueOf(const QString& nodeHex, const QString& key) const {
    std::lock_guard lock(m_mutex);
    const auto node = m_vrekValues.find(nodeHex);
    if (node == m_vrekValues.end())
        return std::nullopt;
    const auto v = node->second.find(key);
    return v == node->second.end() ? std::nullopt : std::optional<QString>(v->second);
}

// Advances by one for each transaction that passes the ante checks, whether or not its messages
// then succeed.
std::int64_t ChainLedger::height() const {
    std::lock_guard lock(m_mutex);
    return m_height;
}

// ---- REST ----

namespace {
const QByteArray SmartPrefix = "/cosmwasm/wasm/v1/contract/";
const QByteArray BankPrefix = "/cosmos/bank/v1beta1/balances/";
const QByteArray AuthPrefix = "/cosmos/auth/v1beta1/accounts/";
const QByteArray NodeInfoPath = "/cosmos/base/tendermint/v1beta1/node_info";
} // namespace

namespace {
// "/cosmwasm/wasm/v1/contract/{address}/smart/{query_data}": each part one path segment, as a REST
// gateway routes it (a raw "/" inside the query makes another path, which no route matches).
bool isSmartPath(const QByteArray& path, QByteArray* contract = nullptr, QByteArray* query = nullptr) {
    // E.g. "<prefix>tev1.../smart/e30=" splits into three parts. A trailing slash or a raw "/"
    // inside the query adds a part and fails the match. An empty query part passes here and is
    // refused later as empty base64.
    if (!path.startsWith(SmartPrefix))
        return false;
    const QList<QByteArray> parts = path.mid(SmartPrefix.size()).split('/');
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1) != "smart")
        return false;
    if (contract)
        *contract = parts.at(0);
    if (query)
        *query = parts.at(2);
    return true;
}
} // namespace

// Bank and auth paths match by prefix alone, so any suffix counts as known and is validated by
// restGet.
bool ChainLedger::isKnownRestPath(const QByteArray& path) {
    return isSmartPath(path) || path.startsWith(BankPrefix) || path.startsWith(AuthPrefix) ||
           path == NodeInfoPath;
}

ChainLedger::RestAnswer ChainLedger::restGet(const QByteArray& path) const {
    std::lock_guard lock(m_mutex);
    // Answers the chain id as the network, with fixed moniker and version fields.
    if (path == NodeInfoPath) {
        QJsonObject info;
        info.insert(QStringLiteral("network"), m_options.chainId);
        info.insert(QStringLiteral("moniker"), QStringLiteral("plovera-chain-standin"));
        info.insert(QStringLiteral("version"), QStringLiteral("0.37.0"));
        QJsonObject root;
        root.insert(QStringLiteral("default_node_info"), info);
        root.insert(QStringLiteral("application_version"),
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("plovera-chain-standin")},
                                {QStringLiteral("app_name"), QStringLiteral("plovera-chain-standin")}});
        return jsonAnswer(root);
    }
    if (path.startsWith(BankPrefix) || path.startsWith(AuthPrefix)) {
        const bool bank = path.startsWith(BankPrefix);
        // Everything after the prefix is taken as the address, so an extra segment such as "/x"
        // makes the address invalid and gets the 400 answer.
        const QString address =
            QUrl::fromPercentEncoding(path.mid(bank ? BankPrefix.size() : AuthPrefix.size()));
        if (!isAccountAddress(address))
            return errorAnswer(400, 3, QStringLiteral("invalid address: decoding bech32 failed"));
        const auto it = m_accounts.find(address);
        // An unknown account gets an empty balance list, not an error. Zero amounts, such as those
        // left by fee deductions, are left out, and the total counts only the listed entries.
        if (bank) {
            QJsonArray balances;
            if (it != m_accounts.end()) {
                for (const auto& [denom, amount] : it->second.balances) {
                    if (amount > 0)
                        balances.append(QJsonObject{{QStringLiteral("denom"), denom},
                                                    {QStringLiteral("amount"), QString::number(amount)}});
                }
            }
            QJsonObject root;
            root.insert(QStringLiteral("balances"), balances);
            root.insert(QStringLiteral("pagination"),
                        QJsonObject{{QStringLiteral("next_key"), QJsonValue::Null},
                                    {QStringLiteral("total"), QString::number(balances.size())}});
            return jsonAnswer(root);
        }
        // Unlike the bank query, the auth query answers 404 with gRPC code 5 for an unknown
        // account.
        if (it == m_accounts.end())
            return errorAnswer(404, 5, QStringLiteral("account %1 not found").arg(address));
        QJsonObject account;
        account.insert(QStringLiteral("@type"), QStringLiteral("/cosmos.auth.v1beta1.BaseAccount"));
        account.insert(QStringLiteral("address"), address);
        // check records the key only when a transaction passes, so a freshly credited account
        // shows pub_key null. Once recorded, the 33 key bytes are sent as base64.
        if (it->second.publicKey.isEmpty()) {
            account.insert(QStringLiteral("pub_key"), QJsonValue::Null);
        } else {
            account.insert(
                QStringLiteral("pub_key"),
                QJsonObject{{QStringLiteral("@type"), QStringLiteral("/cosmos.crypto.secp256k1.PubKey")},
                            {QStringLiteral("key"), QString::fromLatin1(it->second.publicKey.toBase64())}});
        }
        // Numbers are sent as strings, as the gateway does for 64-bit fields.
        account.insert(QStringLiteral("account_number"), QString::number(it->second.number));
        account.insert(QStringLiteral("sequence"), QString::number(it->second.sequence));
        return jsonAnswer(QJsonObject{{QStringLiteral("account"), account}});
    }
    QByteArray contract;
    QByteArray query;
    // The contract segment is percent-decoded here; the query stays raw until smartQueryLocked
    // decodes it.
    if (isSmartPath(path, &contract, &query))
        return smartQueryLocked(QUrl::fromPercentEncoding(contract), query);
    return errorAnswer(404, 5, QStringLiteral("Not Found"));
}

ChainLedger::RestAnswer ChainLedger::smartQueryLocked(const QString& contract,
                                                      const QByteArray& encodedQuery) const {
    // The contract address is checked before the query is looked at, so a bad address wins over a
    // bad query.
    if (!addressBytes(contract, 32))
        return errorAnswer(400, 3, QStringLiteral("decoding bech32 failed: invalid contract address"));
    // The query is standard base64 (with padding) of the JSON text, percent-encoded or not.
    const QByteArray base64 = QByteArray::fromPercentEncoding(encodedQuery);
    // AbortOnBase64DecodingErrors rejects characters outside the alphabet, and the length test
    // demands padding: "e30=" (the text {}) is accepted while "e30" and an empty query are
    // refused.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (base64.isEmpty() || base64.size() % 4 != 0 || !decoded)
        return errorAnswer(400, 3, QStringLiteral("illegal base64 data in query_data"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &parseError);
    // Only a JSON object goes on; arrays and scalars are refused.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return errorAnswer(400, 3, QStringLiteral("query data must be json: invalid query"));
    // Dispatch compares exact strings with the configured addresses, so the address case must
    // match.
    if (contract == m_options.registryContract)
        return registryQueryLocked(doc.object());
    if (contract == m_options.vrekDataContract)
        return vrekQueryLocked(doc.object());
    return errorAnswer(404, 5, QStringLiteral("no such contract: %1").arg(contract));
}

ChainLedger::RestAnswer ChainLedger::registryQueryLocked(const QJsonObject& query) const {
    // Only {"get_nodehash": {"name": "..."}} is understood. Every failure is status 500 with gRPC
    // code 2 and the contract-failure suffix.
    const auto variant = variantOf(query);
    if (!variant || variant->first != QLatin1String("get_nodehash"))
        return errorAnswer(500, 2,
                           contractQueryFailed(QStringLiteral("Error parsing into type registry::QueryMsg: "
                                                              "unknown variant, expected `get_nodehash`")));
    const QJsonValue name = variant->second.value(QLatin1String("name"));
    if (!name.isString() || !hasOnlyKeys(variant->second, {"name"}))
        return errorAnswer(500, 2,
                           contractQueryFailed(QStringLiteral("Error parsing into type registry::QueryMsg: "
                                                              "missing or invalid field `name`")));
    // Looks the name up exactly as given, without hashing or case folding, and returns its stored
    // node as a byte array.
    const auto it = m_names.find(name.toString());
    if (it == m_names.end())
        return errorAnswer(500, 2, contractQueryFailed(QStringLiteral("Generic error: name not found")));
    return jsonAnswer(QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("node"), nodeToJson(it->second.node)}}}});
}

ChainLedger::RestAnswer ChainLedger::vrekQueryLocked(const QJsonObject& query) const {
    const auto parseFailed = [](const QString& detail) {
        return errorAnswer(
            500, 2, contractQueryFailed(QStringLiteral("Error parsing into type vrek::QueryMsg: ") + detail));
    };
    const auto variant = variantOf(query);
    if (!variant)
        return parseFailed(QStringLiteral("expected one variant"));
    const QJsonObject& args = variant->second;
    // The node is parsed before the variant is looked at, so an unknown variant with a bad node
    // reports the node.
    const auto node = nodeFromJson(args.value(QLatin1String("node")));
    if (!node)
        return parseFailed(QStringLiteral("invalid field `node`"));
    const auto values = m_vrekValues.find(*node);
    // Returns [key, value] pairs in the order the keys were asked for, skips keys with no value,
    // and repeats a key asked for twice. Every key is type-checked even when the node has no
    // values.
    if (variant->first == QLatin1String("get_text_datas")) {
        const QJsonValue keys = args.value(QLatin1String("keys"));
        if (!keys.isArray() || !hasOnlyKeys(args, {"node", "keys"}))
            return parseFailed(QStringLiteral("invalid field `keys`"));
        QJsonArray pairs;
        for (const QJsonValue& k : keys.toArray()) {
            if (!k.isString())
                return parseFailed(QStringLiteral("invalid type in `keys`, expected a string"));
            if (values == m_vrekValues.end())
                continue;
            const auto v = values->second.find(k.toString());
            if (v != values->second.end())
                pairs.append(QJsonArray{v->first, v->second});
        }
        return jsonAnswer(
            QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), pairs}}}});
    }
    if (variant->first == QLatin1String("get_keys")) {
        const QJsonValue page = args.value(QLatin1String("page"));
        const QJsonValue limit = args.value(QLatin1String("limit"));
        // A whole number from 0 up to 4294967295, the range of a u32.
        auto isCount = [](const QJsonValue& v) {
            return v.isDouble() && v.toDouble() >= 0 && v.toDouble() == double(qint64(v.toDouble())) &&
                   v.toDouble() < 4294967296.0;
        };
        if (!isCount(page) || !isCount(limit) || !hasOnlyKeys(args, {"node", "page", "limit"}))
            return parseFailed(QStringLiteral("invalid field `page` or `limit`, expected u32"));
        // E.g. page 2 with limit 10 gives n = 10 and start = 20, so the keys at positions 20 to 29
        // in the map's iteration order are returned. With limit 0 the keys come back empty and the
        // total is still reported.
        const qint64 n = std::min<qint64>(qint64(limit.toDouble()), MaxKeysLimit);
        const qint64 start = qint64(page.toDouble()) * n;
        QJsonArray keys;
        qint64 total = 0;
        if (values != m_vrekValues.end()) {
            total = qint64(values->second.size());
            qint64 i = 0;
            for (const auto& [key, value] : values->second) {
                if (i >= start && i < start + n)
                    keys.append(key);
                ++i;
            }
        }
        // total counts all of the node's keys, not just those on the page.
        return jsonAnswer(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("total"), total},
                                                                           {QStringLiteral("keys"), keys}}}});
    }
    // The variant name is cut to 64 characters before it goes into the message.
    return parseFailed(QStringLiteral("unknown variant `%1`, expected one of `get_text_datas`, `get_keys`")
                           .arg(variant->first.left(64)));
}

// ---- transactions ----

ChainLedger::Outcome ChainLedger::check(const std::string& txBytes) {
    // Runs with m_mutex held by broadcast. Every refusal happens before the fee is taken, so a
    // refused transaction changes nothing. After the fee, sequence and height move on, the
    // messages run against a copy of the values.
    Outcome out;
    // Marks the outcome as refused before execution, which tells broadcast neither to persist nor
    // to report height and gas. It returns a copy of out.
    auto refuse = [&out](std::uint32_t code, const QString& log, const char* codespace = "sdk") {
        out.code = code;
        out.codespace = QLatin1String(codespace);
        out.log = log;
        out.anteFailed = true;
        return out;
    };
    // The size is checked before any parsing.
    if (txBytes.size() > MaxTxBytes)
        return refuse(Sdk::TxTooLarge, QStringLiteral("tx too large"));
    cosmos::tx::v1beta1::TxRaw raw;
    cosmos::tx::v1beta1::TxBody body;
    cosmos::tx::v1beta1::AuthInfo auth;
    using Raw = cosmos::tx::v1beta1::TxRaw;
    using Body = cosmos::tx::v1beta1::TxBody;
    using Auth = cosmos::tx::v1beta1::AuthInfo;
    // Parses all three layers and refuses any of them that carries a field number outside its own
    // message's, e.g. a body with field 99 gets TxDecode.
    if (!raw.ParseFromString(txBytes) ||
        hasUnknownFields(txBytes, {Raw::kBodyBytesFieldNumber, Raw::kAuthInfoBytesFieldNumber,
                                   Raw::kSignaturesFieldNumber}) ||
        !body.ParseFromString(raw.body_bytes()) ||
        hasUnknownFields(raw.body_bytes(),
                         {Body::kMessagesFieldNumber, Body::kMemoFieldNumber, Body::kTimeoutHeightFieldNumber,
                          Body::kExtensionOptionsFieldNumber,
                          Body::kNonCriticalExtensionOptionsFieldNumber}) ||
        !auth.ParseFromString(raw.auth_info_bytes()) ||
        hasUnknownFields(raw.auth_info_bytes(),
                         {Auth::kSignerInfosFieldNumber, Auth::kFeeFieldNumber, Auth::kTipFieldNumber}))
        return refuse(Sdk::TxDecode, QStringLiteral("tx parse error"));
    if (body.messages_size() == 0)
        return refuse(Sdk::InvalidRequest,
                      QStringLiteral("must contain at least one message: invalid request"));
    std::vector<cosmwasm::wasm::v1::MsgExecuteContract> messages;
    for (const auto& any : body.messages()) {
        // MsgExecuteContract is the only message type accepted. The type URL in the log is cut to
        // 128 characters.
        if (any.type_url() != "/cosmwasm.wasm.v1.MsgExecuteContract")
            return refuse(Sdk::TxDecode, QStringLiteral("unable to resolve type URL %1: tx parse error")
                                             .arg(QString::fromStdString(any.type_url()).left(128)));
        cosmwasm::wasm::v1::MsgExecuteContract m;
        using Execute = cosmwasm::wasm::v1::MsgExecuteContract;
        if (!m.ParseFromString(any.value()) ||
            hasUnknownFields(any.value(), {Execute::kSenderFieldNumber, Execute::kContractFieldNumber,
                                           Execute::kMsgFieldNumber, Execute::kFundsFieldNumber}))
            return refuse(Sdk::TxDecode, QStringLiteral("tx parse error"));
        messages.push_back(m);
    }
    if (raw.signatures_size() == 0)
        return refuse(Sdk::NoSignatures, QStringLiteral("no signatures supplied"));
    // Exactly one signer info and one signature are needed: one of each with two signatures
    // reports "expected 1, got 2".
    if (auth.signer_infos_size() != 1 || raw.signatures_size() != 1)
        return refuse(Sdk::Unauthorized,
                      QStringLiteral("wrong number of signers; expected 1, got %1: unauthorized")
                          .arg(std::max(auth.signer_infos_size(), raw.signatures_size())));
    // Fee and gas.
    const auto& fee = auth.fee();
    // Clamped so the uint64 gas limit fits the signed field.
    out.gasWanted = std::int64_t(std::min<std::uint64_t>(fee.gas_limit(), INT64_MAX));
    std::uint64_t feeAmount = 0;
    std::map<QString, std::uint64_t> feeCoins;
    // Each fee coin needs a valid denomination, a decimal amount and a denomination not seen
    // before. Only the coin in feeDenom counts toward the minimum, but every coin listed is
    // charged later.
    for (const auto& coin : fee.amount()) {
        const QString denom = QString::fromStdString(coin.denom());
        const auto amount = coinAmount(coin.amount());
        if (!isDenom(denom) || !amount || feeCoins.count(denom))
            return refuse(Sdk::InvalidCoins, QStringLiteral("invalid fee coins: invalid coins"));
        feeCoins[denom] = *amount;
        if (denom == m_options.feeDenom)
            feeAmount = *amount;
    }
    // The log's gasUsed is 10 per transaction byte, e.g. 3000 for a 300-byte transaction.
    if (fee.gas_limit() == 0)
        return refuse(Sdk::OutOfGas,
                      QStringLiteral("out of gas in location: txSize; gasWanted: 0, gasUsed: %1: out of gas")
                          .arg(txBytes.size() * 10));
    // Rounds the gas up to whole thousands: a gas limit of 200001 counts as 201, so at 25 per
    // thousand the fee must be at least 5025.
    const std::uint64_t required =
        (fee.gas_limit() / 1000 + (fee.gas_limit() % 1000 ? 1 : 0)) * m_options.minFeePer1000Gas;
    if (feeAmount < required) {
        return refuse(
            Sdk::InsufficientFee,
            QStringLiteral("insufficient fees; got: %1 required: %2: insufficient fee")
                .arg(coinText(feeAmount, m_options.feeDenom), coinText(required, m_options.feeDenom)));
    }
    // Signer: key, mode, address, account, sequence, signature.
    const auto& signer = auth.signer_infos(0);
    cosmos::crypto::secp256k1::PubKey key;
    // The key must be a 33-byte secp256k1 key packed in an Any with the secp256k1 type URL.
    if (signer.public_key().type_url() != "/cosmos.crypto.secp256k1.PubKey" ||
        !key.ParseFromString(signer.public_key().value()) || key.key().size() != 33)
        return refuse(Sdk::InvalidPubKey, QStringLiteral("invalid public key: invalid pubkey"));
    const QByteArray publicKey(key.key().data(), qsizetype(key.key().size()));
    try {
        // Any exception from normalizePublicKey counts as an invalid key. Its result is discarded,
        // so the bytes are kept exactly as received.
        Secp256k1::normalizePublicKey(publicKey);
    } catch (const std::exception&) {
        return refuse(Sdk::InvalidPubKey, QStringLiteral("invalid public key: invalid pubkey"));
    }
    // Only single-signer SIGN_MODE_DIRECT is accepted.
    if (!signer.mode_info().has_single() ||
        signer.mode_info().single().mode() != cosmos::tx::signing::v1beta1::SIGN_MODE_DIRECT)
        return refuse(Sdk::Unauthorized, QStringLiteral("unsupported sign mode: unauthorized"));
    // The signer's address comes from its key, and every message's sender must equal it.
    const QString address = accountAddressOf(publicKey);
    for (const auto& m : messages) {
        if (QString::fromStdString(m.sender()) != address)
            return refuse(
                Sdk::InvalidPubKey,
                QStringLiteral("pubKey does not match signer address %1 with signer index: 0: invalid pubkey")
                    .arg(QString::fromStdString(m.sender()).left(128)));
    }
    // Only an account that already exists, for example through credit, can sign.
    const auto accountIt = m_accounts.find(address);
    if (accountIt == m_accounts.end())
        return refuse(Sdk::UnknownAddress,
                      QStringLiteral("account %1 not found: unknown address").arg(address));
    Account& account = accountIt->second;
    // The first passing transaction records the key; later transactions must use the same one.
    if (!account.publicKey.isEmpty() && account.publicKey != publicKey)
        return refuse(Sdk::InvalidPubKey,
                      QStringLiteral("pubKey does not match signer address %1: invalid pubkey").arg(address));
    // The sequence must equal the stored one exactly; a replayed transaction fails here.
    if (signer.sequence() != account.sequence)
        return refuse(
            Sdk::WrongSequence,
            QStringLiteral("account sequence mismatch, expected %1, got %2: incorrect account sequence")
                .arg(account.sequence)
                .arg(signer.sequence()));
    // The signed bytes are rebuilt from the body and auth bytes exactly as received, plus the
    // chain id and account number. A wrong chain id or account number changes the digest and fails
    // the check below.
    cosmos::tx::v1beta1::SignDoc doc;
    doc.set_body_bytes(raw.body_bytes());
    doc.set_auth_info_bytes(raw.auth_info_bytes());
    doc.set_chain_id(m_options.chainId.toStdString());
    doc.set_account_number(account.number);
    std::string signBytes;
    doc.SerializeToString(&signBytes);
    const QByteArray digest = Hashes::sha256(QByteArray(signBytes.data(), qsizetype(signBytes.size())));
    const QByteArray signature(raw.signatures(0).data(), qsizetype(raw.signatures(0).size()));
    // A signature must be exactly 64 bytes before it is verified against the SHA-256 digest.
    if (signature.size() != 64 || !Secp256k1::verifyDigest(publicKey, digest, signature))
        return refuse(Sdk::Unauthorized,
                      QStringLiteral("signature verification failed; please verify account number (%1) "
                                     "and chain-id (%2): unauthorized")
                          .arg(account.number)
                          .arg(m_options.chainId));
    // Every fee coin is checked before anything is deducted, so a shortfall in one denomination
    // leaves all balances untouched.
    for (const auto& [denom, amount] : feeCoins) {
        const auto b = account.balances.find(denom);
        const std::uint64_t have = b == account.balances.end() ? 0 : b->second;
        if (have < amount)
            return refuse(Sdk::InsufficientFunds,
                          QStringLiteral("spendable balance %1 is smaller than %2: insufficient funds")
                              .arg(coinText(have, denom), coinText(amount, denom)));
    }

    // The fee is taken and the sequence advances whatever the messages do.
    for (const auto& [denom, amount] : feeCoins)
        account.balances[denom] -= amount;
    // Advances even if a message fails later, so the same signed bytes cannot be accepted again.
    account.sequence += 1;
    account.publicKey = publicKey;
    // Each transaction that passes the ante checks gets its own height.
    m_height += 1;

    // Execute every message on a copy; the copy replaces the state only when all succeed.
    auto failExec = [&out](int index, const QString& reason) {
        // A message failure leaves anteFailed false: broadcast persists the fee and sequence
        // change, while the copied values are dropped.
        out.code = WasmExecuteFailed;
        out.codespace = QStringLiteral("wasm");
        out.log =
            QStringLiteral("failed to execute message; message index: %1: %2: execute wasm contract failed")
                .arg(index)
                .arg(reason);
        return out;
    };
    // E.g. a 500-byte transaction with one 120-byte message uses 40000 + 5000 + 20000 + 3600 =
    // 68600. The sum is compared with gasWanted only after every message has run.
    std::int64_t gasUsed = 40000 + std::int64_t(txBytes.size()) * 10;
    // Later messages see earlier writes through this copy, and it replaces m_vrekValues only at
    // the end.
    auto values = m_vrekValues;
    for (int i = 0; i < int(messages.size()); ++i) {
        const auto& m = messages[std::size_t(i)];
        gasUsed += 20000 + std::int64_t(m.msg().size()) * 30;
        // Only the data contract accepts executions; sending one to the registry contract fails as
        // "no such contract".
        if (QString::fromStdString(m.contract()) != m_options.vrekDataContract)
            return failExec(
                i,
                QStringLiteral("no such contract: %1").arg(QString::fromStdString(m.contract()).left(128)));
        if (m.funds_size() > 0)
            return failExec(i, QStringLiteral("Generic error: this contract accepts no funds"));
        QJsonParseError parseError;
        const QJsonDocument msg =
            QJsonDocument::fromJson(QByteArray(m.msg().data(), qsizetype(m.msg().size())), &parseError);
        // Text that is not JSON yields a null document, which isObject rejects, so it reports the
        // same error as a message with more than one key.
        const auto variant = msg.isObject() ? variantOf(msg.object()) : std::nullopt;
        if (!variant)
            return failExec(i,
                            QStringLiteral("Error parsing into type vrek::ExecuteMsg: expected one variant"));
        const QJsonObject& args = variant->second;
        const auto node = nodeFromJson(args.value(QLatin1String("node")));
        if (!node)
            return failExec(i,
                            QStringLiteral("Error parsing into type vrek::ExecuteMsg: invalid field `node`"));
        // Ownership comes from the names registered through registerName or loaded from the file;
        // the signer must be the node's owner.
        const auto owner = m_nodeOwners.find(*node);
        if (owner == m_nodeOwners.end())
            return failExec(i, QStringLiteral("Generic error: node not found"));
        if (owner->second != address)
            return failExec(i, QStringLiteral("Unauthorized"));
        // Each entry must be a [key, text] pair with a non-empty key; a later pair for the same
        // key overwrites an earlier one.
        if (variant->first == QLatin1String("set_text_datas")) {
            const QJsonValue pairs = args.value(QLatin1String("values"));
            if (!pairs.isArray() || !hasOnlyKeys(args, {"node", "values"}))
                return failExec(
                    i, QStringLiteral("Error parsing into type vrek::ExecuteMsg: invalid field `values`"));
            for (const QJsonValue& p : pairs.toArray()) {
                const QJsonArray kv = p.toArray();
                if (kv.size() != 2 || !kv.at(0).isString() || !kv.at(1).isString() ||
                    kv.at(0).toString().isEmpty())
                    return failExec(i, QStringLiteral("Error parsing into type vrek::ExecuteMsg: "
                                                      "a value is not a [key, text] pair"));
                values[*node][kv.at(0).toString()] = kv.at(1).toString();
            }
        } else if (variant->first == QLatin1String("delete_text_datas")) {
            const QJsonValue keys = args.value(QLatin1String("keys"));
            if (!keys.isArray() || !hasOnlyKeys(args, {"node", "keys"}))
                return failExec(
                    i, QStringLiteral("Error parsing into type vrek::ExecuteMsg: invalid field `keys`"));
            for (const QJsonValue& k : keys.toArray()) {
                if (!k.isString())
                    return failExec(
                        i, QStringLiteral("Error parsing into type vrek::ExecuteMsg: a key is not a text"));
                // Looked up per key; a node without values is skipped rather than created.
                auto nodeValues = values.find(*node);
                if (nodeValues != values.end())
                    nodeValues->second.erase(k.toString());
            }
        } else {
            return failExec(i,
                            QStringLiteral("Error parsing into type vrek::ExecuteMsg: unknown variant `%1`, "
                                           "expected one of `set_text_datas`, `delete_text_datas`")
                                .arg(variant->first.left(64)));
        }
    }
    out.gasUsed = gasUsed;
    // Out of gas keeps the fee and sequence changes but drops every value written.
    if (gasUsed > out.gasWanted) {
        out.code = Sdk::OutOfGas;
        out.codespace = QStringLiteral("sdk");
        out.log =
            QStringLiteral("out of gas in location: wasm contract; gasWanted: %1, gasUsed: %2: out of gas")
                .arg(out.gasWanted)
                .arg(gasUsed);
        return out;
    }
    // Reached only when every message succeeded and the gas was enough.
    m_vrekValues = std::move(values);
    out.log = QStringLiteral("[]");
    return out;
}

// Accepts modes 1 to 3, with 1 treated as block; any other mode yields no response.
std::optional<cosmos::base::abci::v1beta1::TxResponse> ChainLedger::broadcast(const std::string& txBytes,
                                                                              int mode) {
    if (mode < 1 || mode > 3)
        return std::nullopt;
    // One lock covers check and persist, so each transaction is checked, applied and saved without
    // another call in between.
    std::lock_guard lock(m_mutex);
    const Outcome outcome = check(txBytes);
    // Persists whenever the ante checks passed, since the fee and sequence changed even if
    // execution failed.
    if (!outcome.anteFailed)
        persistLocked();
    cosmos::base::abci::v1beta1::TxResponse response;
    // The transaction hash is the uppercase hex SHA-256 of the bytes as received.
    const QByteArray hash =
        Hashes::sha256(QByteArray(txBytes.data(), qsizetype(txBytes.size()))).toHex().toUpper();
    response.set_txhash(bytesOf(hash));
    const bool block = mode == 1;
    // Sync and async answer the node's check: a transaction that passed it is accepted (code 0)
    // even when its execution fails later; block answers the execution's result.
    if (outcome.anteFailed || block) {
        response.set_code(outcome.code);
        response.set_codespace(outcome.codespace.toStdString());
        response.set_raw_log(outcome.log.toStdString());
    } else {
        response.set_raw_log("[]");
    }
    // Height and gas are reported only in block mode for a transaction past the ante checks,
    // including one whose messages failed; the height is the newly advanced one.
    if (block && !outcome.anteFailed) {
        response.set_height(m_height);
        response.set_gas_wanted(outcome.gasWanted);
        response.set_gas_used(outcome.gasUsed);
    }
    return response;
}
