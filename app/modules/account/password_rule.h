#pragma once

#include <QString>
#include <QStringView>

// The local password rule. Each check answers the translation key of the first rule that fails,
// or "" when the entries pass. The password is judged trimmed of white space at both ends (6 to 16
// characters) but stored as typed; there is no test of character kinds.
namespace PasswordRule {

// Setting a password: both fields filled ("login_security_hint"), the trimmed password's length
// ("login_pwd_length_tip"), both entries equal as typed ("login_pwd_inconsistent").
QString check(const QString& password, const QString& confirmation);

// Changing it: every field filled, the old entry equal to the stored password exactly
// ("login_password_error"), then the rules of `check` for the new password.
QString checkChange(const QString& oldEntry, const QString& stored, const QString& newPassword,
                    const QString& confirmation);

// Whether an entry equals the stored password exactly, in a time that depends on the entry's
// length only: every code unit of the entry is compared with the stored text's unit at the same
// place (the stored text taken round again when it is shorter), and nothing stops at the first
// difference. `Text` offers `size()` and `operator[]` answering a UTF-16 code unit.
template <class Text> bool sameText(const Text& entry, const Text& stored) {
    const qsizetype n = entry.size();
    const qsizetype m = stored.size();
    unsigned difference = n == m ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned other = m > 0 ? unsigned(stored[i % m]) : 0u;
        difference |= unsigned(entry[i]) ^ other;
    }
    return difference == 0;
}

// `sameText` over the UTF-16 code units of two texts: the unlock pages' comparison.
bool matches(const QString& entry, const QString& stored);

} // namespace PasswordRule

// The restore text's validation, first failure wins; "" when the text is a valid mnemonic. The four
// texts are shown as they stand in every language.
namespace RestoreText {
QString validate(const QString& text);
} // namespace RestoreText
