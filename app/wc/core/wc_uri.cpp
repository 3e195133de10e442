/*
 * Parses and prints WalletConnect pairing URIs. parse checks the scheme, the version after "@",
 * the 64-hex topic and the query parameters it knows, and stops at the first problem by throwing
 * through bad. toString writes the fields back in a fixed order. bad cuts the text at "?" before
 * it goes into the error, so the symmetric key in the query never appears in a message.
 */
#include "app/wc/core/wc_uri.h"

#include "app/wc/core/wc_error.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Exactly 64 hex digits, in either case; callers lower-case what they keep.
bool isHex64(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return re.match(s).hasMatch();
}

[[noreturn]] void bad(const QString& text, const char* why) {
    // The URI carries the pairing's symmetric key: the error names the topic part only.
    QString shown = text;
    const int q = shown.indexOf(QLatin1Char('?'));
    if (q >= 0)
        shown = shown.left(q);
    // Capped at 200 characters, so an oversized topic part cannot flood the message.
    if (shown.size() > 200)
        shown = shown.left(200);
    throw WcError(QStringLiteral("bad uri: %1 (%2)").arg(shown, QString::fromLatin1(why)));
}

} // namespace

PairingUri PairingUri::parse(const QString& text) {
    if (text.isEmpty())
        bad(text, "empty");
    // Over-long input is rejected before any splitting is done.
    if (text.size() > 4096)
        bad(text, "too long");
    if (!text.startsWith(QLatin1String("wc:")))
        bad(text, "scheme is not wc");
    const QString rest = text.mid(3);
    const int q = rest.indexOf(QLatin1Char('?'));
    // Example: "wc:ab@2?symKey=k" gives path "ab@2" and query "symKey=k". With no "?", the query
    // is empty and the symKey check below fails.
    const QString path = q < 0 ? rest : rest.left(q);
    const QString query = q < 0 ? QString() : rest.mid(q + 1);
    const int at = path.indexOf(QLatin1Char('@'));
    if (at < 0)
        bad(text, "no version");
    PairingUri uri;
    // The topic is lower-cased before the hex check, so upper-case digits are accepted and stored
    // in lower case.
    uri.topic = path.left(at).toLower();
    bool ok = false;
    // toInt must consume the whole remainder: "2" passes, while "2x" and "" fail ok and "3" fails
    // the version test.
    uri.version = path.mid(at + 1).toInt(&ok);
    if (!ok || uri.version != 2)
        bad(text, "version is not 2");
    if (!isHex64(uri.topic))
        bad(text, "topic is not 32 bytes of hex");
    bool haveKey = false;
    bool haveProtocol = false;
    // Each pair is split at its first "=", so a value may itself contain "=". A name without "="
    // gets an empty value, and a repeated name keeps the last value.
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? pair : pair.left(eq);
        const QString rawValue = eq < 0 ? QString() : pair.mid(eq + 1);
        // Values are percent-decoded; methods alone keeps rawValue as written.
        const QString value = QUrl::fromPercentEncoding(rawValue.toUtf8());
        if (name == QLatin1String("symKey")) {
            if (!isHex64(value))
                bad(text, "symKey is not 32 bytes of hex");
            uri.symKey = value.toLower();
            haveKey = true;
        } else if (name == QLatin1String("relay-protocol")) {
            uri.relayProtocol = value;
            haveProtocol = true;
        } else if (name == QLatin1String("expiryTimestamp")) {
            // ok is reused here; the value must be a whole, non-negative number.
            const qint64 e = value.toLongLong(&ok);
            if (!ok || e < 0)
                bad(text, "expiryTimestamp is not a number");
            uri.expiryTimestamp = e;
        } else if (name == QLatin1String("methods")) {
            uri.methods = rawValue;
        } else if (name == QLatin1String("relay-url")) {
            uri.relayUrl = value;
        }
    }
    if (!haveKey)
        bad(text, "no symKey");
    if (!haveProtocol)
        bad(text, "no relay-protocol");
    // "relay-protocol=" with nothing after it counts as present, so emptiness is rejected
    // separately.
    if (uri.relayProtocol.isEmpty())
        bad(text, "empty relay-protocol");
    // The one relay protocol there is: a code for another one can never be answered here.
    if (uri.relayProtocol != QLatin1String("irn"))
        bad(text, "relay-protocol is not irn");
    return uri;
}

WcError PairingUri::expiredError() {
    return WcError(QStringLiteral(
        "the pairing code has expired: show a new code on the other device and scan it again"));
}

QString PairingUri::toString() const {
    // Example: topic t, version 2, and no expiry, methods or URL give
    // "wc:t@2?relay-protocol=irn&symKey=<key>". Only relay-url is percent-encoded, keeping ":" and
    // "/", while methods goes out raw, matching how parse stored it.
    QString out = QStringLiteral("wc:%1@%2?").arg(topic).arg(version);
    QStringList params;
    if (expiryTimestamp)
        params << QStringLiteral("expiryTimestamp=%1").arg(*expiryTimestamp);
    params << QStringLiteral("relay-protocol=") + relayProtocol;
    params << QStringLiteral("symKey=") + symKey;
    if (methods)
        params << QStringLiteral("methods=") + *methods;
    if (relayUrl)
        params << QStringLiteral("relay-url=") + QString::fromUtf8(QUrl::toPercentEncoding(*relayUrl, ":/"));
    return out + params.join(QLatin1Char('&'));
}
