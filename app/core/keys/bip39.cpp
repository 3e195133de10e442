/*
 * Turns entropy into BIP-39 word lists, checks a word list against its checksum, and stretches
 * words into a seed. The word list is read from the program's resources on the first call into
 * `words()`, which both `fromEntropy` and `check` go through, so a missing or damaged list shows
 * up as KeyError at that first call. `generate` draws entropy and hands it to `fromEntropy`, and
 * `validate` wraps `check` with the texts of `checkMessage`. `seed` does not check the words
 * itself.
 */
#include "bip39.h"

#include "hashes.h"
#include "key_error.h"

#include <QFile>
#include <QHash>

namespace Bip39 {

namespace {

// The raw file is kept beside the parsed list so that `wordListFile` can return the bytes exactly
// as shipped. `index` maps each word to its position, 0 to 2047.
struct Words {
    QByteArray file;
    QStringList list;
    QHash<QString, int> index;
};

const Words& words() {
    // The function-local static is built once. If the lambda throws, the static stays
    // uninitialised and the next call tries again.
    static const Words w = [] {
        Words out;
        QFile f(QStringLiteral(":/plovera/bip39/english.txt"));
        if (!f.open(QIODevice::ReadOnly))
            throw KeyError("the mnemonic word list is missing");
        out.file = f.readAll();
        const QList<QByteArray> lines = out.file.split('\n');
        for (const QByteArray& line : lines) {
            // Trimming drops a trailing carriage return, and blank lines are skipped, so the
            // file's line endings cannot shift the indices.
            const QString word = QString::fromUtf8(line).trimmed();
            if (word.isEmpty())
                continue;
            out.index.insert(word, int(out.list.size()));
            out.list.append(word);
        }
        if (out.list.size() != 2048)
            throw KeyError("the mnemonic word list is damaged");
        return out;
    }();
    return w;
}

// Each 3 words carry 32 bits of entropy plus 1 checksum bit, hence 12 to 24 words in steps of 3.
bool validCount(qsizetype n) {
    return n >= 12 && n <= 24 && n % 3 == 0;
}

} // namespace

const QStringList& wordList() {
    return words().list;
}

QByteArray wordListFile() {
    return words().file;
}

QStringList fromEntropy(const SecureBytes& entropy) {
    const std::size_t n = entropy.size();
    if (n < 16 || n > 32 || n % 4 != 0)
        throw KeyError("entropy must be 16 to 32 bytes in steps of 4");
    const QByteArray hash = Hashes::sha256(entropy.data(), n);
    // Example: 32 bytes give 256 + 8 = 264 bits, which is 24 words of 11 bits; 16 bytes give 128 +
    // 4 = 132 bits, which is 12 words.
    const int totalBits = int(n) * 8 + int(n) / 4;
    auto bit = [&](int i) -> int {
        const int byte = i / 8;
        // Bits past the entropy are read from the hash. There are at most 8 checksum bits, so only
        // hash[0] is ever reached.
        const unsigned char b =
            byte < int(n) ? entropy.data()[byte] : static_cast<unsigned char>(hash[byte - int(n)]);
        return (b >> (7 - i % 8)) & 1;
    };
    QStringList out;
    const QStringList& list = wordList();
    for (int w = 0; w < totalBits / 11; ++w) {
        int idx = 0;
        for (int i = 0; i < 11; ++i)
            idx = (idx << 1) | bit(w * 11 + i);
        out.append(list.at(idx));
    }
    return out;
}

QStringList generate(int wordCount) {
    if (!validCount(wordCount))
        throw KeyError("a mnemonic has 12, 15, 18, 21 or 24 words");
    // Example: 24 words need 24 * 4 / 3 = 32 bytes of entropy; 12 words need 16.
    const SecureBytes entropy = Hashes::secureRandomBytes(wordCount * 4 / 3);
    return fromEntropy(entropy);
}

Check check(const QStringList& list) {
    if (!validCount(list.size()))
        return Check::WrongWordCount;
    const auto& index = words().index;
    const int totalBits = int(list.size()) * 11;
    // Example: 24 words give 264 bits, 8 checksum bits and 32 entropy bytes; 12 words give 132
    // bits, 4 checksum bits and 16 entropy bytes.
    const int checksumBits = totalBits / 33;
    const int entropyBytes = (totalBits - checksumBits) / 8;
    // The extra byte leaves room for checksum bits that spill into a partial byte: 132 bits need
    // 17 bytes.
    SecureBytes bits(std::size_t(totalBits / 8 + 1));
    int pos = 0;
    for (const QString& word : list) {
        auto it = index.constFind(word);
        if (it == index.constEnd())
            return Check::UnknownWord;
        // Each word's 11-bit index is written most significant bit first, so the words pack back
        // to back across byte boundaries.
        for (int i = 10; i >= 0; --i, ++pos)
            if ((*it >> i) & 1)
                bits.data()[pos / 8] |= static_cast<unsigned char>(0x80 >> (pos % 8));
    }
    const QByteArray hash = Hashes::sha256(bits.data(), std::size_t(entropyBytes));
    // Only the top checksumBits bits are compared, both of the hash's first byte and of the byte
    // right after the entropy. For 12 words that is the top 4 bits of each.
    const unsigned char expected = static_cast<unsigned char>(hash[0]) >> (8 - checksumBits);
    const unsigned char actual = bits.data()[entropyBytes] >> (8 - checksumBits);
    return expected == actual ? Check::Valid : Check::BadChecksum;
}

QStringList splitWords(const QString& mnemonic) {
    // An empty word then fails `check` as UnknownWord, unless the word count already fails as
    // WrongWordCount.
    return mnemonic.split(QLatin1Char(' '));
}

QString checkMessage(Check result) {
    switch (result) {
    case Check::Valid:
        return QString();
    case Check::WrongWordCount:
        return QStringLiteral("invalid mnemonic: wrong number of words");
    case Check::UnknownWord:
        return QStringLiteral("invalid mnemonic: unknown word");
    case Check::BadChecksum:
        return QStringLiteral("invalid mnemonic: bad checksum");
    }
    // Reached only for a value outside the enum's four cases.
    return QStringLiteral("invalid mnemonic");
}

void validate(const QStringList& list) {
    const Check result = check(list);
    if (result != Check::Valid)
        throw KeyError(checkMessage(result));
}

SecureBytes seed(const QStringList& list, const QString& passphrase) {
    QString sentence = list.join(QLatin1Char(' ')).normalized(QString::NormalizationForm_KD);
    QByteArray password = sentence.toUtf8();
    const QByteArray salt =
        QByteArray("mnemonic") + passphrase.normalized(QString::NormalizationForm_KD).toUtf8();
    SecureBytes out = Hashes::pbkdf2Sha512(password, salt, 2048, 64);
    // The joined text and its UTF-8 copy are overwritten once PBKDF2 has consumed them.
    wipeBytes(password);
    wipeText(sentence);
    return out;
}

} // namespace Bip39
