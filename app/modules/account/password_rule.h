#pragma once

#include <QString>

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

} // namespace PasswordRule

// The restore text's validation, first failure wins; "" when the text is a valid mnemonic. The four
// texts are shown as they stand in every language.
namespace RestoreText {
QString validate(const QString& text);
} // namespace RestoreText
