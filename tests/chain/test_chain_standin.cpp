// The chain stand-in's checks: REST queries good and bad, and broadcast transactions with every
// refusal a node gives (nothing changes on a refusal), owners, sequences, modes and persistence.
#include "chain_fixture.h"
#include "task_wait.h"
#include "test_env.h"

#include "app/core/cosmos/tx_broadcaster.h"
#include "app/core/keys/bech32.h"
#include "app/core/keys/hashes.h"

#include "cosmos/base/abci/v1beta1/abci.pb.h"
#include "cosmos/tx/v1beta1/tx.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

namespace {

// Result of one REST call: the HTTP status, and the body if it parses as a JSON object. The status
// is 0 when no HTTP answer came back, and json is empty when the body is not a JSON object.
struct Reply {
    int status = 0;
    QJsonObject json;
};

// Blocks the caller until the reply finishes by running a local event loop. The path is appended
// as given, so callers pass it already encoded, and any escaping in it reaches the server
// unchanged.
Reply request(quint16 port, const QByteArray& method, const QByteArray& path) {
    QNetworkAccessManager nam;
    QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(path)));
    // A custom request allows any verb, including POST and DELETE with no body, which the 405 and
    // 404 rows need.
    QNetworkReply* reply = nam.sendCustomRequest(r, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
              QJsonDocument::fromJson(reply->readAll()).object()};
    // out already holds copies of the status and body, so the reply can be released.
    reply->deleteLater();
    return out;
}

// The path a client builds: the base64 of the query percent-encoded as one segment.
QByteArray smartPath(const QString& contract, const QByteArray& query) {
    // For the query {} the base64 is e30=, which becomes e30%3D here. Encoding '+', '/' and '='
    // keeps the whole query inside one path segment.
    return "/cosmwasm/wasm/v1/contract/" + contract.toLatin1() + "/smart/" +
           query.toBase64().toPercentEncoding();
}

// Computes the node hash directly from the name, so tests can check what registerName returns
// against it.
QString nodeOf(const QString& name) {
    return ChainLedger::nodeHashOf(name);
}

// Turns hex text into the JSON byte array the contracts take; for example "00ff" becomes
// "[0,255]". The cast to unsigned char keeps bytes 0x80 and above from printing as negative
// numbers.
QByteArray nodeJson(const QString& nodeHex) {
    QStringList bytes;
    for (char b : QByteArray::fromHex(nodeHex.toLatin1()))
        bytes << QString::number(int(static_cast<unsigned char>(b)));
    return "[" + bytes.join(QLatin1Char(',')).toLatin1() + "]";
}

// A "set_text_datas" of one pair under `node` by account 0.
ChainFixture::TxParts setValueTx(ChainLedger& ledger, const QString& node, std::uint64_t sequence,
                                 const QString& key, const QString& value) {
    ChainFixture::TxParts p;
    p.contract = ledger.vrekDataContract();
    // Building the pair through QJsonDocument escapes the key and value. For key userkey and value
    // 02ab it gives [["userkey","02ab"]].
    const QByteArray pair = QJsonDocument(QJsonArray{QJsonArray{key, value}}).toJson(QJsonDocument::Compact);
    // The node goes in as a byte array; the "datas, node as hex text" query row shows that hex
    // text is refused in that place.
    p.msg = "{\"set_text_datas\":{\"node\":" + nodeJson(node) + ",\"values\":" + pair + "}}";
    // The caller supplies the sequence; chain id, account number, fee and sender stay as TxParts
    // sets them.
    p.sequence = sequence;
    return p;
}

} // namespace

// QTest runs the private slots in the order they are declared, and all of them share f. Ledger
// state therefore carries from one test to the next: persistence reads the value that grpcService
// writes, and setDeleteAndReplay expects the owner's sequence still to be 0.
class TestChainStandin : public QObject {
    Q_OBJECT

    ChainFixture f;
    // owner is credited first in initTestCase, so it gets account number 0.
    WalletPtr owner = ChainFixture::wallet(0);
    // other is credited second, so it gets account number 1.
    WalletPtr other = ChainFixture::wallet(1);
    // This wallet is never credited, so the ledger never learns it; the "account unknown" and
    // "unknown account" rows depend on that.
    WalletPtr unfunded = ChainFixture::wallet(2);
    // Set in initTestCase to the node of "vrekdata" followed by the owner's address.
    QString node;

    // Reads the owner's current sequence, so the result is the owner's next acceptable
    // transaction. Tests that sign with another wallet override the sequence and account number
    // themselves.
    ChainFixture::TxParts setTx(const QString& key, const QString& value) {
        return setValueTx(f.ledger(), node, f.ledger().sequenceOf(owner->address()), key, value);
    }

    // Mode 1 returns the block answer with the execution result, and mode 2 the sync answer with
    // height 0. An empty result means the mode itself was refused, which would make the whole run
    // meaningless, so it aborts instead of failing one row.
    cosmos::base::abci::v1beta1::TxResponse send(const QByteArray& txBytes, int mode = 1) {
        auto r = f.ledger().broadcast(txBytes.toStdString(), mode);
        if (!r)
            qFatal("unexpected mode refusal");
        return *r;
    }

private slots:
    void initTestCase() {
        QString error;
        // Every later slot uses this fixture, so a failed start stops the case here.
        QVERIFY2(f.start(&error), qPrintable(error));
        f.ledger().credit(owner->address(), QStringLiteral("umrv"), 1000000); // account number 0
        f.ledger().credit(other->address(), QStringLiteral("umrv"), 20000);   // account number 1
        // registerName returns the node hash, and it has to agree with the hash computed from the
        // same name.
        node = f.ledger().registerName(QStringLiteral("vrekdata") + owner->address(), owner->address());
        QCOMPARE(node, nodeOf(QStringLiteral("vrekdata") + owner->address()));
    }

    // Each row gives a verb, a path, the expected HTTP status, and either a gRPC-style error code
    // or -1 for success.
    void restQueries_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("grpcCode");     // -1: a success body
        QTest::addColumn<QString>("contains"); // in the message or the compact body
        // Literal contract addresses the smart-query rows are sent to; vrek is also used as a
        // contract-length address in the balances row.
        const QString reg = QStringLiteral("tev1ww8gh6wgh0cjnpddldnmufqmwdw5eqtmt9rckt9ehf72upxj6yps7tsrte");
        const QString vrek = QStringLiteral("tev14uduh4d7u4t6w0kqhrlmqa8ezpxuqcsx3h2rzatz8zsqvtd9qurser2u4w");
        const QString a0 = ChainFixture::wallet(0)->address();
        // The owner's node as a JSON byte array, for the data-contract queries.
        const QByteArray n = nodeJson(nodeOf(QStringLiteral("vrekdata") + a0));
        QTest::newRow("node info") << QByteArray("GET")
                                   << QByteArray("/cosmos/base/tendermint/v1beta1/node_info") << 200 << -1
                                   << QStringLiteral("plovera-local-1");
        // Account number 0, because the owner was credited first.
        QTest::newRow("account") << QByteArray("GET") << "/cosmos/auth/v1beta1/accounts/" + a0.toLatin1()
                                 << 200 << -1 << QStringLiteral("\"account_number\":\"0\"");
        // Wallet 2 was never credited: 404 with code 5.
        QTest::newRow("account unknown")
            << QByteArray("GET")
            << "/cosmos/auth/v1beta1/accounts/" + ChainFixture::wallet(2)->address().toLatin1() << 404 << 5
            << QStringLiteral("not found");
        // A truncated address fails bech32 decoding before any lookup: 400 with code 3.
        QTest::newRow("account bad address")
            << QByteArray("GET") << QByteArray("/cosmos/auth/v1beta1/accounts/tev1abc") << 400 << 3
            << QStringLiteral("bech32");
        QTest::newRow("balances") << QByteArray("GET") << "/cosmos/bank/v1beta1/balances/" + a0.toLatin1()
                                  << 200 << -1 << QStringLiteral("\"denom\":\"umrv\"");
        // Balances of an address the ledger has never seen answer 200 with an empty list, while
        // the account query for the same address answers 404.
        QTest::newRow("balances of a new address are empty")
            << QByteArray("GET")
            << "/cosmos/bank/v1beta1/balances/" + ChainFixture::wallet(2)->address().toLatin1() << 200 << -1
            << QStringLiteral("\"balances\":[]");
        // The bank route refuses a contract-length address as a bech32 error, even though it is a
        // readable address.
        QTest::newRow("balances, contract-length address")
            << QByteArray("GET") << "/cosmos/bank/v1beta1/balances/" + vrek.toLatin1() << 400 << 3
            << QStringLiteral("bech32");
        QTest::newRow("nodehash") << QByteArray("GET")
                                  << smartPath(reg, R"({"get_nodehash":{"name":"vrekdata)" + a0.toLatin1() +
                                                        R"("}})")
                                  << 200 << -1 << QStringLiteral("{\"data\":{\"node\":[");
        // Percent-encodes the whole smart path again, leaving only slashes, so each escape arrives
        // doubled; for example %3D is sent as %253D. The row expects the node to be found anyway.
        QTest::newRow("nodehash, percent-encoded base64")
            << QByteArray("GET")
            << QUrl::toPercentEncoding(
                   QString::fromLatin1(
                       smartPath(reg, R"({"get_nodehash":{"name":"vrekdata)" + a0.toLatin1() + R"("}})")),
                   "/")
            << 200 << -1 << QStringLiteral("\"node\"");
        // Errors that come from the contract query answer 500 with code 2, and the contract's
        // message appears in the body.
        QTest::newRow("nodehash unknown name")
            << QByteArray("GET") << smartPath(reg, R"({"get_nodehash":{"name":"nobody"}})") << 500 << 2
            << QStringLiteral("name not found");
        QTest::newRow("registry unknown query")
            << QByteArray("GET") << smartPath(reg, R"({"owner_of":{"name":"x"}})") << 500 << 2
            << QStringLiteral("query wasm contract failed");
        QTest::newRow("registry name not a text")
            << QByteArray("GET") << smartPath(reg, R"({"get_nodehash":{"name":1}})") << 500 << 2
            << QStringLiteral("`name`");
        QTest::newRow("keys") << QByteArray("GET")
                              << smartPath(vrek, R"({"get_keys":{"node":)" + n + R"(,"page":0,"limit":100}})")
                              << 200 << -1 << QStringLiteral("\"total\":");
        // page and limit must both be unsigned 32-bit numbers: a negative number and a text number
        // are both refused.
        QTest::newRow("keys, negative page")
            << QByteArray("GET")
            << smartPath(vrek, R"({"get_keys":{"node":)" + n + R"(,"page":-1,"limit":10}})") << 500 << 2
            << QStringLiteral("u32");
        QTest::newRow("keys, text limit")
            << QByteArray("GET")
            << smartPath(vrek, R"({"get_keys":{"node":)" + n + R"(,"page":0,"limit":"10"}})") << 500 << 2
            << QStringLiteral("u32");
        // A node must be a JSON array of numbers from 0 to 255; hex text, and 256, are refused.
        QTest::newRow("datas, node as hex text")
            << QByteArray("GET") << smartPath(vrek, R"({"get_text_datas":{"node":"00ff","keys":[]}})") << 500
            << 2 << QStringLiteral("`node`");
        QTest::newRow("datas, byte out of range")
            << QByteArray("GET") << smartPath(vrek, R"({"get_text_datas":{"node":[256],"keys":[]}})") << 500
            << 2 << QStringLiteral("`node`");
        QTest::newRow("datas, key not a text")
            << QByteArray("GET") << smartPath(vrek, R"({"get_text_datas":{"node":)" + n + R"(,"keys":[1]}})")
            << 500 << 2 << QStringLiteral("string");
        QTest::newRow("vrek unknown variant")
            << QByteArray("GET") << smartPath(vrek, R"({"drop":{"node":[1]}})") << 500 << 2
            << QStringLiteral("unknown variant");
        // Queries that are not JSON, or are JSON but not an object, are refused as bad requests
        // (400 with code 3) before any contract is consulted.
        QTest::newRow("query not JSON")
            << QByteArray("GET") << smartPath(vrek, "{not json") << 400 << 3 << QStringLiteral("json");
        QTest::newRow("query a JSON array")
            << QByteArray("GET") << smartPath(vrek, "[1]") << 400 << 3 << QStringLiteral("json");
        // Base64 is decoded strictly: missing padding and characters outside the alphabet are both
        // refused.
        QTest::newRow("base64 without padding")
            << QByteArray("GET") << "/cosmwasm/wasm/v1/contract/" + vrek.toLatin1() + "/smart/eyJhIjoxfQ"
            << 400 << 3 << QStringLiteral("base64");
        QTest::newRow("base64 with a bad character")
            << QByteArray("GET")
            << "/cosmwasm/wasm/v1/contract/" + vrek.toLatin1() + "/smart/eyJh*joxfQ==" << 400 << 3
            << QStringLiteral("base64");
        // An empty query segment is reported as a base64 error rather than as a path no route
        // matches.
        QTest::newRow("empty query") << QByteArray("GET")
                                     << "/cosmwasm/wasm/v1/contract/" + vrek.toLatin1() + "/smart/" << 400
                                     << 3 << QStringLiteral("base64");
        // A gateway routes by path segments: a raw "/" of the base64 makes a path no route matches.
        QTest::newRow("raw slash in the query")
            << QByteArray("GET")
            << "/cosmwasm/wasm/v1/contract/" + vrek.toLatin1() + "/smart/eyJrIjoi+/8ifQ==" << 404 << 5
            << QStringLiteral("Not Found");
        // Thirty-two 'x' bytes make a valid bech32 address that no contract holds, so the answer
        // is 404 rather than 400.
        QTest::newRow("unknown contract")
            << QByteArray("GET")
            << smartPath(Bech32::encodeAddress(QStringLiteral("tev"), QByteArray(32, 'x')), "{}") << 404 << 5
            << QStringLiteral("no such contract");
        QTest::newRow("contract not an address")
            << QByteArray("GET") << smartPath(QStringLiteral("xyz"), "{}") << 400 << 3
            << QStringLiteral("bech32");
        // Unknown routes answer 404 with code 5.
        QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/cosmos/staking/v1beta1/validators")
                                      << 404 << 5 << QStringLiteral("Not Found");
        // A known path with the wrong verb answers 405 with code 12.
        QTest::newRow("POST on a query path")
            << QByteArray("POST") << "/cosmos/bank/v1beta1/balances/" + a0.toLatin1() << 405 << 12
            << QStringLiteral("Method Not Allowed");
        // An unknown path answers 404 with any verb, so the path is matched before the method.
        QTest::newRow("DELETE on an unknown path")
            << QByteArray("DELETE") << QByteArray("/x") << 404 << 5 << QStringLiteral("Not Found");
    }
    void restQueries() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(int, grpcCode);
        QFETCH(QString, contains);
        // No query may create a block, whatever its outcome.
        const std::int64_t heightBefore = f.ledger().height();
        const Reply r = request(f.chain->restPort(), method, path);
        QCOMPARE(r.status, status);
        // The body is re-serialised in compact form, so contains strings must have no spaces, such
        // as "\"balances\":[]".
        const QString body = QString::fromUtf8(QJsonDocument(r.json).toJson(QJsonDocument::Compact));
        QVERIFY2(body.contains(contains), qPrintable(body));
        if (grpcCode >= 0) {
            QCOMPARE(r.json.value(QLatin1String("code")).toInt(), grpcCode);
            QVERIFY(r.json.value(QLatin1String("details")).isArray());
        }
        // The height is unchanged on success and on error alike.
        QCOMPARE(f.ledger().height(), heightBefore);
    }

    // Every refusal before execution leaves sequence, balance, values and height as they were.
    void refusedTransactions_data() {
        // The row index selects a case in the switch below.
        QTest::addColumn<int>("row");
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("log");
        const QStringList rows = {
            "garbage bytes",         "wrong chain id",      "wrong account number",
            "skipped sequence",      "tampered body",       "signature of zeros",
            "no signature",          "two signatures",      "gas 0",
            "fee below minimum",     "fee above balance",   "unknown account",
            "sender not signer",     "not a contract call", "fee amount not integer",
            "unknown field",         "unknown raw field",   "unknown auth field",
            "unknown message field",
        };
        // Indexed in step with rows, so adding a refusal means adding a name, an expected pair and
        // a switch case. Row 1's log states the account number and chain id the node expected.
        const QList<std::pair<quint32, QString>> expected = {
            {2, "tx parse error"},
            {4, "signature verification failed; please verify account number (0) and chain-id "
                "(plovera-local-1)"},
            {4, "signature verification failed"},
            {32, "account sequence mismatch, expected"},
            {4, "signature verification failed"},
            {4, "signature verification failed"},
            {15, "no signatures supplied"},
            {4, "wrong number of signers"},
            {11, "out of gas"},
            {13, "insufficient fees; got: 1umrv required: 2000umrv"},
            {5, "insufficient funds"},
            {9, "not found: unknown address"},
            {8, "pubKey does not match signer address"},
            {2, "unable to resolve type URL /cosmos.bank.v1beta1.MsgSend"},
            {10, "invalid coins"},
            {2, "tx parse error"},
            {2, "tx parse error"},
            {2, "tx parse error"},
            {2, "tx parse error"},
        };
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(qPrintable(rows[i])) << i << expected[i].first << expected[i].second;
    }
    void refusedTransactions() {
        QFETCH(int, row);
        QFETCH(quint32, code);
        QFETCH(QString, log);
        // Only row 11 signs with the uncredited wallet.
        const Wallet& w = row == 11 ? *unfunded : *owner;
        ChainFixture::TxParts p = setTx(QStringLiteral("userkey"), QStringLiteral("refused"));
        QByteArray bytes;
        // Captures p by reference, so any edit made to p before the call is signed.
        auto signedBytes = [&] { return ChainFixture::sign(w, p).txRawBytes(); };
        // Signs changed parts again, so only the change itself is wrong.
        auto resigned = [&](Cosmos::SignedTx tx) {
            // The signature covers the body, the auth info, the chain id and the account number.
            tx.signature =
                w.sign(Cosmos::encodeSignDoc(tx.bodyBytes, tx.authInfoBytes, p.chainId, p.accountNumber));
            return tx.txRawBytes();
        };
        switch (row) {
        case 0:
            bytes = "\x0a\xff\xff\x01";
            break;
        case 1:
            // The chain id is only signed, not carried in the transaction, so a wrong id shows up
            // as a signature failure.
            p.chainId = QStringLiteral("another-chain");
            bytes = signedBytes();
            break;
        case 2:
            // Account number 1 belongs to other, so the owner's signature does not match.
            p.accountNumber = 1;
            bytes = signedBytes();
            break;
        case 3:
            // One sequence ahead is answered with code 32 rather than a signature failure.
            p.sequence += 1;
            bytes = signedBytes();
            break;
        case 4: {
            Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            // The signature still covers the original body, so the swapped body fails
            // verification.
            tx.bodyBytes = Cosmos::encodeExecuteContractBody(w.address(), p.contract,
                                                             p.msg.replace("refused", "changed"));
            bytes = tx.txRawBytes();
            break;
        }
        case 5: {
            Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            // A signature of the right length but the wrong value.
            tx.signature = QByteArray(64, '\0');
            bytes = tx.txRawBytes();
            break;
        }
        case 6:
        case 7: {
            // Rebuilds the raw transaction by hand: row 6 has no signature, row 7 has the same
            // signature twice.
            const Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            cosmos::tx::v1beta1::TxRaw raw;
            raw.set_body_bytes(tx.bodyBytes.toStdString());
            raw.set_auth_info_bytes(tx.authInfoBytes.toStdString());
            if (row == 7) {
                raw.add_signatures(tx.signature.toStdString());
                raw.add_signatures(tx.signature.toStdString());
            }
            bytes = QByteArray::fromStdString(raw.SerializeAsString());
            break;
        }
        case 8: {
            // An encoder that refuses gas 0 cannot build it: write the fee's gas as 0 by hand.
            Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            cosmos::tx::v1beta1::AuthInfo auth;
            auth.ParseFromString(tx.authInfoBytes.toStdString());
            // After the gas limit is set to 0, the auth info is re-signed so that only the gas is
            // wrong.
            auth.mutable_fee()->set_gas_limit(0);
            tx.authInfoBytes = QByteArray::fromStdString(auth.SerializeAsString());
            bytes = resigned(tx);
            break;
        }
        case 9:
            // A fee of 1umrv falls below the node's minimum of 2000umrv for this transaction.
            p.fee.amount = {{QStringLiteral("umrv"), QStringLiteral("1")}};
            bytes = signedBytes();
            break;
        case 10:
            // This fee is above the million credited to the owner.
            p.fee.amount = {{QStringLiteral("umrv"), QStringLiteral("99999999")}};
            bytes = signedBytes();
            break;
        case 11:
            // A correct signature from an address the ledger does not know.
            bytes = signedBytes();
            break;
        case 12:
            // The owner signs a message whose sender is other.
            p.sender = other->address();
            bytes = signedBytes();
            break;
        case 13: {
            Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            cosmos::tx::v1beta1::TxBody body;
            body.ParseFromString(tx.bodyBytes.toStdString());
            body.mutable_messages(0)->set_type_url("/cosmos.bank.v1beta1.MsgSend");
            tx.bodyBytes = QByteArray::fromStdString(body.SerializeAsString());
            bytes = resigned(tx);
            break;
        }
        case 14: {
            Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            cosmos::tx::v1beta1::AuthInfo auth;
            auth.ParseFromString(tx.authInfoBytes.toStdString());
            // A fraction in the fee amount is refused as invalid coins.
            auth.mutable_fee()->mutable_amount(0)->set_amount("10000.5");
            tx.authInfoBytes = QByteArray::fromStdString(auth.SerializeAsString());
            bytes = resigned(tx);
            break;
        }
        case 15: {
            // Field 9 is not part of a TxBody.
            Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            tx.bodyBytes.append("\x48\x01", 2);
            // Re-signing ensures the refusal comes from the unknown field, not from the signature.
            bytes = resigned(tx);
            break;
        }
        case 16:
            // Field 9 is not part of a TxRaw either; the signature stays valid.
            bytes = signedBytes();
            bytes.append("\x48\x01", 2);
            break;
        case 17: {
            // Nor of an AuthInfo (whose field 3, the tip, is known).
            Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            tx.authInfoBytes.append("\x48\x01", 2);
            // Re-signed in the same way as row 15, so only the unknown auth field is wrong.
            bytes = resigned(tx);
            break;
        }
        case 18: {
            // Nor of the contract call inside the body's message.
            Cosmos::SignedTx tx = ChainFixture::sign(w, p);
            cosmos::tx::v1beta1::TxBody body;
            body.ParseFromString(tx.bodyBytes.toStdString());
            // Appends the unknown field to the message's value, then re-encodes and re-signs the
            // body.
            body.mutable_messages(0)->mutable_value()->append("\x48\x01", 2);
            tx.bodyBytes = QByteArray::fromStdString(body.SerializeAsString());
            bytes = resigned(tx);
            break;
        }
        }
        // Snapshot of the state before sending, to compare against after both modes.
        const std::uint64_t sequence = f.ledger().sequenceOf(w.address());
        const std::uint64_t balance = f.ledger().balanceOf(w.address(), QStringLiteral("umrv"));
        const std::int64_t height = f.ledger().height();
        const auto before = f.ledger().valueOf(node, QStringLiteral("userkey"));
        // Refusals before execution must look the same in block and sync mode. Each answer still
        // carries a 64-character hash, the hex length of SHA-256.
        for (int mode : {1, 2}) {
            const auto r = send(bytes, mode);
            QCOMPARE(r.code(), code);
            QCOMPARE(r.codespace(), std::string("sdk"));
            QVERIFY2(QString::fromStdString(r.raw_log()).contains(log), r.raw_log().c_str());
            QCOMPARE(r.txhash().size(), std::size_t(64));
        }
        // The signer's state is unchanged even after the same bytes were sent twice.
        QCOMPARE(f.ledger().sequenceOf(w.address()), sequence);
        QCOMPARE(f.ledger().balanceOf(w.address(), QStringLiteral("umrv")), balance);
        QCOMPARE(f.ledger().height(), height);
        QCOMPARE(f.ledger().valueOf(node, QStringLiteral("userkey")), before);
    }

    // Accepted transactions: the block answer has the result; a replay is refused; the fee is taken.
    void setDeleteAndReplay() {
        // Relies on no earlier test having charged the owner, since every refusal above left the
        // balance as it was.
        const std::uint64_t balance = f.ledger().balanceOf(owner->address(), QStringLiteral("umrv"));
        const QByteArray tx =
            ChainFixture::sign(*owner, setTx(QStringLiteral("userkey"), QStringLiteral("02ab"))).txRawBytes();
        // The block answer has a height and gas used within gas wanted.
        const auto r = send(tx);
        QCOMPARE(r.code(), 0u);
        QVERIFY(r.height() > 0);
        QVERIFY(r.gas_used() > 0 && r.gas_used() <= r.gas_wanted());
        QCOMPARE(f.ledger().valueOf(node, QStringLiteral("userkey")),
                 std::optional<QString>(QStringLiteral("02ab")));
        // Taking the default fee lowers the balance by 10000.
        QCOMPARE(f.ledger().balanceOf(owner->address(), QStringLiteral("umrv")), balance - 10000);
        // The same bytes again: the owner's sequence is now 1, so the replay is refused with
        // "expected 1, got 0".
        const auto replay = send(tx);
        QCOMPARE(replay.code(), 32u);
        QVERIFY(QString::fromStdString(replay.raw_log()).contains(QStringLiteral("expected 1, got 0")));

        // setTx is used here only for the sequence and defaults; the message is replaced below.
        ChainFixture::TxParts del = setTx(QString(), QString());
        // Deleting a key that was never set does not refuse the transaction.
        del.msg =
            R"({"delete_text_datas":{"node":)" + nodeJson(node) + R"(,"keys":["userkey","never-set"]}})";
        // A sync answer has height 0, yet the value is already gone when it returns.
        const auto d = send(ChainFixture::sign(*owner, del).txRawBytes(), 2);
        QCOMPARE(d.code(), 0u);
        QCOMPARE(d.height(), 0);
        QCOMPARE(f.ledger().valueOf(node, QStringLiteral("userkey")), std::nullopt);
    }

    // Refused by the contract: the fee is taken and the sequence advances, values stay; the block
    // answer carries the wasm error, the sync answer only the node's acceptance.
    void contractRefusals_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("log");
        QTest::newRow("not the node's owner") << 0 << QStringLiteral("Unauthorized");
        QTest::newRow("unknown node") << 1 << QStringLiteral("node not found");
        QTest::newRow("message not JSON") << 2 << QStringLiteral("expected one variant");
        QTest::newRow("registry contract") << 3 << QStringLiteral("no such contract");
        QTest::newRow("value not a text") << 4 << QStringLiteral("[key, text] pair");
        QTest::newRow("unknown variant") << 5 << QStringLiteral("unknown variant `set_owner`");
        QTest::newRow("out of gas") << 6 << QStringLiteral("out of gas");
    }
    void contractRefusals() {
        QFETCH(int, row);
        QFETCH(QString, log);
        // Only row 0 signs as other, who does not own the node.
        const Wallet& w = row == 0 ? *other : *owner;
        ChainFixture::TxParts p = setTx(QStringLiteral("userkey"), QStringLiteral("x"));
        // Uses the signer's own sequence instead of the owner's that setTx put in.
        p.sequence = f.ledger().sequenceOf(w.address());
        // Account numbers follow the crediting order in initTestCase.
        p.accountNumber = row == 0 ? 1 : 0;
        const QByteArray n = nodeJson(node);
        switch (row) {
        case 1:
            // [1,2,3] is not a registered node.
            p.msg = R"({"set_text_datas":{"node":[1,2,3],"values":[["k","v"]]}})";
            break;
        case 2:
            p.msg = "not json";
            break;
        case 3:
            // Sends the set message to the registry contract instead of the data contract.
            p.contract = f.ledger().registryContract();
            break;
        case 4:
            p.msg = R"({"set_text_datas":{"node":)" + n + R"(,"values":[["k",1]]}})";
            break;
        case 5:
            p.msg = R"({"set_owner":{"node":)" + n + R"(}})";
            break;
        case 6:
            // This gas limit and fee pass the node's checks but run out during execution, so code
            // 11 comes back from sdk rather than wasm.
            p.fee.gasLimit = 50000;
            p.fee.amount = {{QStringLiteral("umrv"), QStringLiteral("100")}};
            break;
        default:
            break;
        }
        const std::uint64_t balance = f.ledger().balanceOf(w.address(), QStringLiteral("umrv"));
        const std::uint64_t sequence = p.sequence;
        const auto r = send(ChainFixture::sign(w, p).txRawBytes(), 1);
        QVERIFY2(QString::fromStdString(r.raw_log()).contains(log), r.raw_log().c_str());
        // Contract errors come back as code 5 from wasm; running out of gas comes back as code 11
        // from sdk.
        QCOMPARE(r.code(), row == 6 ? 11u : 5u);
        QCOMPARE(r.codespace(), std::string(row == 6 ? "sdk" : "wasm"));
        // Even though the contract refused, the sequence has advanced and the fee has been taken.
        QCOMPARE(f.ledger().sequenceOf(w.address()), sequence + 1);
        QVERIFY(f.ledger().balanceOf(w.address(), QStringLiteral("umrv")) < balance);
        // Nothing is stored under either key.
        QCOMPARE(f.ledger().valueOf(node, QStringLiteral("k")), std::nullopt);
        QCOMPARE(f.ledger().valueOf(node, QStringLiteral("userkey")), std::nullopt);

        // The same parts at the next sequence, sent in sync mode: the answer only says the node
        // accepted the transaction, and the value still stays unset.
        p.sequence += 1;
        const auto s = send(ChainFixture::sign(w, p).txRawBytes(), 2);
        QCOMPARE(s.code(), 0u);
        QCOMPARE(f.ledger().valueOf(node, QStringLiteral("userkey")), std::nullopt);
    }

    // Over gRPC: the client broadcaster reaches the service; bad modes and empty transactions are
    // refused as a node refuses them.
    void grpcService() {
        // Connects to the fixture's gRPC port on the loopback address.
        Cosmos::GrpcTxBroadcaster broadcaster(
            {QStringLiteral("http://127.0.0.1"), f.chain->grpcPort(), false});
        // The vrek_config_net value written here is the one persistence reads back later.
        const QByteArray tx =
            ChainFixture::sign(*owner, setTx(QStringLiteral("vrek_config_net"), QStringLiteral("enc")))
                .txRawBytes();
        // The blocking call runs on a worker: the caller's event loop keeps turning meanwhile.
        int ticks = 0;
        // A zero-interval timer counts turns of the event loop; ticks above 0 show the loop turned
        // while the broadcast was awaited.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(0);
        const Cosmos::TxResponse r = TestWait::run(broadcaster.broadcast(tx, Cosmos::BroadcastMode::block));
        ticker.stop();
        QVERIFY(ticks > 0);
        QCOMPARE(r.code, 0u);
        // The hash is the upper-case hex SHA-256 of the raw transaction bytes.
        QCOMPARE(r.txhash, QString::fromLatin1(Hashes::sha256(tx).toHex().toUpper()));
        // Mode 0 is refused by the service as an invalid broadcast mode, and errorOf returns that
        // error text.
        const auto mode = TestWait::errorOf(broadcaster.broadcast(tx, Cosmos::BroadcastMode(0)));
        QVERIFY(mode && mode->contains(QStringLiteral("invalid broadcast mode")));
        const auto empty =
            TestWait::errorOf(broadcaster.broadcast(QByteArray(), Cosmos::BroadcastMode::sync));
        QVERIFY(empty && empty->contains(QStringLiteral("invalid empty tx")));
        // A broadcaster for port 1, where the fixture listens to nothing; it must end in an error
        // rather than an answer.
        Cosmos::GrpcTxBroadcaster nobody({QStringLiteral("127.0.0.1"), 1, false}, 2000);
        QVERIFY(TestWait::errorOf(nobody.broadcast(tx, Cosmos::BroadcastMode::sync)).has_value());
    }

    // The registry and bank writes of the other stand-ins.
    void libraryWrites() {
        // A name already registered cannot be registered to another owner.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            f.ledger().registerName(QStringLiteral("vrekdata") + owner->address(), other->address()));
        // Registering the same name to the same owner again returns the same node.
        QCOMPARE(f.ledger().registerName(QStringLiteral("vrekdata") + owner->address(), owner->address()),
                 node);
        // An owner address that does not decode is refused.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 f.ledger().registerName(QStringLiteral("n"), QStringLiteral("tev1x")));
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            f.ledger().registerName(QStringLiteral("n"), owner->address(), QStringLiteral("00")));
        // credit refuses an address that does not decode, a denomination like "U MRV", and a zero
        // amount.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 f.ledger().credit(QStringLiteral("tev1x"), QStringLiteral("umrv"), 1));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 f.ledger().credit(owner->address(), QStringLiteral("U MRV"), 1));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 f.ledger().credit(owner->address(), QStringLiteral("umrv"), 0));
    }

    // A restart reads the data folder back: values, sequences, balances, names.
    void persistence() {
        // Relies on grpcService having stored vrek_config_net for the owner's node.
        const std::uint64_t sequence = f.ledger().sequenceOf(owner->address());
        const std::uint64_t balance = f.ledger().balanceOf(owner->address(), QStringLiteral("umrv"));
        const auto value = f.ledger().valueOf(node, QStringLiteral("vrek_config_net"));
        QVERIFY(value.has_value());
        QString error;
        // The restart reads the state back from the data folder.
        QVERIFY2(f.restart(&error), qPrintable(error));
        QCOMPARE(f.ledger().sequenceOf(owner->address()), sequence);
        QCOMPARE(f.ledger().balanceOf(owner->address(), QStringLiteral("umrv")), balance);
        QCOMPARE(f.ledger().valueOf(node, QStringLiteral("vrek_config_net")), value);
        // The registered name still resolves over REST after the restart.
        const Reply r =
            request(f.chain->restPort(), "GET",
                    smartPath(f.ledger().registryContract(), R"({"get_nodehash":{"name":"vrekdata)" +
                                                                 owner->address().toLatin1() + R"("}})"));
        QCOMPARE(r.status, 200);
    }

    void unreadableStateFile() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("chain.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{broken");
        file.close();
        ChainStandinOptions o;
        o.dataDir = dir.path();
        o.restPort = 0;
        o.grpcPort = 0;
        ChainStandin chain(o);
        QString error;
        QVERIFY(!chain.start(&error));
        // The error message names the state file.
        QVERIFY(error.contains(QStringLiteral("chain.json")));
    }
};

PLOVERA_TEST_MAIN(TestChainStandin)
#include "test_chain_standin.moc"
