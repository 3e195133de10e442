#pragma once

#include "secure_bytes.h"

#include <QString>
#include <QStringList>

// BIP-39 mnemonics with the English word list shipped in the program's resources.
namespace Bip39 {

enum class Check { Valid, WrongWordCount, UnknownWord, BadChecksum };

// The 2048 English words in their order.
const QStringList& wordList();
// The word list file as shipped (for integrity checks).
QByteArray wordListFile();

// A new mnemonic from the secure random source: 12, 15, 18, 21 or 24 words.
QStringList generate(int wordCount);
QStringList fromEntropy(const SecureBytes& entropy);

// Checks the words (already split) against the list and the checksum.
Check check(const QStringList& words);
// Splits a mnemonic text at single spaces, as typed: doubled or outer spaces give empty words.
QStringList splitWords(const QString& mnemonic);
// Throws KeyError with a text naming the fault (never a word of the mnemonic).
void validate(const QStringList& words);
QString checkMessage(Check result);

// The 64-byte seed: PBKDF2-HMAC-SHA512 of the NFKD mnemonic, salt "mnemonic" + NFKD passphrase,
// 2048 rounds. The words are joined by single spaces.
SecureBytes seed(const QStringList& words, const QString& passphrase = QString());

} // namespace Bip39
