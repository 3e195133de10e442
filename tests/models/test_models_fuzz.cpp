// Feeds the record readers mutated and random JSON: every input must either read or fail with a
// ModelError, and whatever reads must write and read back to the same record.
#include "korvex/models/base_reponse.h"
#include "korvex/models/derp.h"
#include "korvex/models/json_reader.h"
#include "korvex/models/team_info.h"
#include "korvex/models/user_signed.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

// Reads `o` with every reader; each either succeeds (and round-trips) or throws ModelError.
template <typename T> void tryRecord(const QJsonObject& o, int& accepted) {
    // A ModelError thrown by the first read or by either re-read ends this attempt quietly. Any
    // other exception escapes and fails the test.
    try {
        // accepted counts the readers that took the object, which readText's callers use to tell
        // whether any reader at all accepted an input.
        const T t = T::fromJson(o);
        ++accepted;
        // Each accepted record is checked twice with operator==. One check goes through its JSON
        // object, and the other through its text parsed back with parseJsonObject.
        if (!(T::fromJson(t.toJson()) == t) || !(T::fromJson(parseJsonObject(t.toJsonText())) == t))
            QTest::qFail("record did not survive its own writer", __FILE__, __LINE__);
    } catch (const ModelError&) {
    }
}

// Returns how many of the eleven readers accepted `o`: the ten record types plus
// BaseReponse<TeamDevice>.
int readAll(const QJsonObject& o) {
    int accepted = 0;
    tryRecord<TeamDevice>(o, accepted);
    tryRecord<TeamService>(o, accepted);
    tryRecord<ServiceDevice>(o, accepted);
    tryRecord<TeamAcl>(o, accepted);
    tryRecord<TeamInfo>(o, accepted);
    tryRecord<Derp>(o, accepted);
    tryRecord<RegionsData>(o, accepted);
    tryRecord<Region>(o, accepted);
    tryRecord<Node>(o, accepted);
    tryRecord<UserSigned>(o, accepted);
    // The response wrapper is only read and written to text, not compared, so here success alone
    // is counted.
    try {
        BaseReponse<TeamDevice>::fromJson(o).toJsonText();
        ++accepted;
    } catch (const ModelError&) {
    }
    return accepted;
}

// Text that parseJsonObject rejects with a ModelError counts as read by no reader (0).
int readText(const QByteArray& text) {
    try {
        return readAll(parseJsonObject(text));
    } catch (const ModelError&) {
        return 0;
    }
}

// Nine equally likely cases drawn from 0..8. Besides scalars it can return an array (7) or an
// object (default), so a mutation can also change a value's structure.
QJsonValue randomScalar(QRandomGenerator& rng) {
    switch (rng.bounded(9)) {
    case 0:
        return QJsonValue(QJsonValue::Null);
    case 1:
        return rng.bounded(2) == 1;
    case 2:
        // The full 64-bit draw is cast to qint64, so negative and very large integers both occur.
        return static_cast<qint64>(rng.generate64());
    case 3:
        // Doubles up to 1e300 probe magnitudes far outside any integer field.
        return rng.generateDouble() * 1e300;
    case 4:
        return 0.5;
    case 5:
        return QString();
    case 6:
        return QString::fromUtf8("\xe4\xb8\xad\x01\"\\");
    case 7:
        return QJsonArray{1, "x"};
    default:
        return QJsonObject{{"k", 1}};
    }
}

// Changes one value somewhere in the tree: a new type, a removed key, or an added key.
QJsonValue mutate(const QJsonValue& v, QRandomGenerator& rng, int depth = 0) {
    // An empty object, or one time in six, gets a key "0", "1" or "2" inserted, which overwrites
    // that key if it is already present.
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        if (o.isEmpty() || rng.bounded(6) == 0) {
            o.insert(QString::number(rng.bounded(3)), randomScalar(rng));
            return o;
        }
        const QStringList keys = o.keys();
        const QString key = keys.at(rng.bounded(static_cast<int>(keys.size())));
        // Of four draws, one removes the key, one gives it a fresh scalar, and two mutate its
        // value recursively.
        switch (rng.bounded(4)) {
        case 0:
            o.remove(key);
            break;
        case 1:
            o.insert(key, randomScalar(rng));
            break;
        default:
            o.insert(key, mutate(o.value(key), rng, depth + 1));
        }
        return o;
    }
    // An empty array, or one time in five, grows by a scalar. Otherwise one element is replaced:
    // one time in three by a fresh scalar, else by a recursive mutation.
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        if (a.isEmpty() || rng.bounded(5) == 0) {
            a.append(randomScalar(rng));
            return a;
        }
        const int i = rng.bounded(static_cast<int>(a.size()));
        a.replace(i, rng.bounded(3) == 0 ? randomScalar(rng) : mutate(a.at(i), rng, depth + 1));
        return a;
    }
    // Scalars are never edited in place; they are replaced outright.
    return randomScalar(rng);
}

} // namespace

// Corpus texts seed two random mutators, plus fixed hostile inputs; the readers must survive all
// of them as tryRecord requires.
class TestModelsFuzz : public QObject {
    Q_OBJECT
    QList<QByteArray> m_corpus;
    // One seed drives both random tests, so the logged value replays them together.
    quint32 m_seed = 0;

private slots:
    // Loads every *.json file in the test data's corpus directory with surrounding whitespace
    // trimmed, and requires at least five of them.
    void initTestCase() {
        const QDir dir(QFINDTESTDATA("corpus"));
        for (const QString& name : dir.entryList({"*.json"}, QDir::Files)) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            m_corpus.append(f.readAll().trimmed());
        }
        QVERIFY(m_corpus.size() >= 5);
        m_seed = qEnvironmentVariableIsSet("PLOVERA_FUZZ_SEED")
                     ? qEnvironmentVariable("PLOVERA_FUZZ_SEED").toUInt()
                     : QRandomGenerator::global()->generate();
        qInfo("fuzz seed %u (set PLOVERA_FUZZ_SEED to repeat)", m_seed);
    }

    // Each unmutated corpus text must be accepted by at least one reader; the text itself is the
    // failure message.
    void corpusReads() {
        for (const QByteArray& text : m_corpus)
            QVERIFY2(readText(text) > 0, text.constData());
    }

    // 3000 rounds cycle through the corpus, each applying 1 to 4 structural mutations. Mutating an
    // object always yields an object, so toObject keeps the mutated tree.
    void structuralMutations() {
        QRandomGenerator rng(m_seed);
        for (int round = 0; round < 3000; ++round) {
            QJsonValue v = parseJsonObject(m_corpus.at(round % m_corpus.size()));
            const int steps = 1 + rng.bounded(4);
            for (int s = 0; s < steps; ++s)
                v = mutate(v, rng);
            readAll(v.toObject());
            // A failed round-trip is recorded by qFail without throwing, so the loop stops itself
            // rather than flood the log.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void byteMutations() {
        // The seed is XORed so byte mutations draw a different stream from the structural ones
        // under the same seed.
        QRandomGenerator rng(m_seed ^ 0x5a5a5a5au);
        static const char alphabet[] = "{}[]\":,0123456789.eE-+\\u nultrfas\x01\xff";
        for (int round = 0; round < 5000; ++round) {
            QByteArray text = m_corpus.at(round % m_corpus.size());
            const int steps = 1 + rng.bounded(6);
            // 5000 rounds of 1 to 6 byte edits; editing stops early once the text is empty,
            // because bounded(0) has no valid index.
            for (int s = 0; s < steps && !text.isEmpty(); ++s) {
                const int at = rng.bounded(static_cast<int>(text.size()));
                switch (rng.bounded(4)) {
                case 0:
                    // sizeof alphabet - 1 leaves out the array's terminating NUL.
                    text[at] = alphabet[rng.bounded(static_cast<int>(sizeof alphabet - 1))];
                    break;
                case 1:
                    // Deletes 1 to 8 bytes; a count past the end just removes up to the end.
                    text.remove(at, 1 + rng.bounded(8));
                    break;
                case 2:
                    text.insert(at, alphabet[rng.bounded(static_cast<int>(sizeof alphabet - 1))]);
                    break;
                default:
                    text.truncate(at);
                }
            }
            readText(text);
        }
    }

    // Inputs at size and nesting extremes: 100000 nested arrays, 50000 nested objects, a
    // 5000-digit number, an exponent beyond double range, a 1 MiB string, 20000 devices, an
    // embedded NUL and a lone surrogate escape.
    void hostileTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("deep arrays") << "{\"hosts\":" + QByteArray(100000, '[') + QByteArray(100000, ']') +
                                            "}";
        // The filled array has length 0, so the row's text is exactly what the lambda builds.
        QTest::newRow("deep objects") << QByteArray().fill('x', 0) + [] {
            QByteArray t;
            for (int i = 0; i < 50000; ++i)
                t += "{\"a\":";
            t += "1";
            t += QByteArray(50000, '}');
            return t;
        }();
        QTest::newRow("huge integer")
            << QByteArray("{\"userkey\":\"u\",\"derp\":[{\"id\":") + QByteArray(5000, '9') + "}]}";
        QTest::newRow("huge exponent") << QByteArray(R"({"code":1e999999999})");
        QTest::newRow("long string") << "{\"userkey\":\"" + QByteArray(1 << 20, 'a') + "\"}";
        QTest::newRow("many devices") << [] {
            QByteArray t = R"({"userkey":"u","devices":[)";
            for (int i = 0; i < 20000; ++i)
                t += R"({"name":"n","ipaddress":"i","platform":"p","pubkey":"k","lifetime":1},)";
            // Drops the comma left after the last device.
            t.chop(1);
            return t + "]}";
        }();
        // The explicit length of 16 keeps the NUL byte and the byte after it, where the const
        // char* constructor would stop at the NUL.
        QTest::newRow("nul bytes") << QByteArray("{\"userkey\":\"a\0b\"}", 16);
        QTest::newRow("lone surrogate") << QByteArray(R"({"userkey":"\ud800"})");
    }
    // The count is ignored; the row passes as long as reading neither crashes nor throws anything
    // but ModelError.
    void hostileTexts() {
        QFETCH(QByteArray, text);
        readText(text);
    }
};

PLOVERA_TEST_MAIN(TestModelsFuzz)
#include "test_models_fuzz.moc"
