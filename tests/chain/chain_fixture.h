/*
 * Sets up a local chain for tests and builds signed contract-execution transactions against it.
 * Call start before ledger, since ledger dereferences the chain that start creates. Restart
 * destroys the running chain and builds a new one over the same data folder.
 */
#pragma once

#include "app/base/constant/default_fee.h"
#include "app/core/cosmos/tx_encoding.h"
#include "app/core/keys/wallet.h"
#include "chain_standin.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A chain stand-in on free loopback ports with a temporary data folder, and the wallets the chain
// tests sign with.
struct ChainFixture {
    QTemporaryDir dir;
    std::unique_ptr<ChainStandin> chain;

    // i must be 0, 1 or 2, the rows of the word table; each row is split on single spaces into
    // twelve words.
    static WalletPtr wallet(int i) {
        static const char* const words[] = {
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
            "legal winner thank year wave sausage worth useful legal winner thank yellow",
            "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
        };
        return std::make_shared<const Wallet>(
            Wallet::fromWords(QString::fromLatin1(words[i]).split(QLatin1Char(' '))));
    }

    bool start(QString* error) {
        ChainStandinOptions o;
        o.dataDir = dir.path();
        o.restPort = 0;
        o.grpcPort = 0;
        chain = std::make_unique<ChainStandin>(o);
        return chain->start(error);
    }
    bool restart(QString* error) {
        // The old chain is destroyed before the new one is built, so the two never run at once.
        chain.reset();
        return start(error);
    }
    ChainLedger& ledger() { return chain->ledger(); }

    // A signed MsgExecuteContract with every part given (tests change one part at a time).
    struct TxParts {
        QByteArray msg;
        QString contract;
        std::uint64_t sequence = 0;
        std::uint64_t accountNumber = 0;
        QString chainId = QStringLiteral("plovera-local-1");
        Fee fee = defaultFee();
        QString sender; // "" = the wallet's address
    };
    static Cosmos::SignedTx sign(const Wallet& w, const TxParts& p) {
        // Body and auth info are encoded separately, then signed together with the chain id and
        // account number, so changing any TxParts field changes the signed bytes.
        const QByteArray body =
            Cosmos::encodeExecuteContractBody(p.sender.isEmpty() ? w.address() : p.sender, p.contract, p.msg);
        const QByteArray auth = Cosmos::encodeAuthInfo(w.publicKey(), p.sequence, p.fee);
        return Cosmos::signDirect(body, auth, p.chainId, p.accountNumber, w);
    }
};
