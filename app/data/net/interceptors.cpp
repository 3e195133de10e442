/*
 * Supplies the standard hooks of the HTTP client: stamping the engine auth key and the language on
 * requests, a method, address and status log that stays silent until switched on, and a cause text
 * for errors. Their settings live in process-wide statics (the language provider, the log flag and
 * the log sink), so changing one affects every client and every interceptor instance at once.
 */
#include "app/data/net/interceptors.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A function-local static, so the provider exists on first use whatever the order of static
// initialisation; it stays empty until setLanguageProvider installs one.
std::function<QString()>& languageProvider() {
    static std::function<QString()> provider;
    return provider;
}

// The stored choice is a JSON text; a missing or empty setting, text that does not parse, or an
// object without a non-empty languageCode all fall back to en_US.
QString storedLanguageCode() {
    const auto text = Platform::preferences().getString(StorageKeys::language);
    if (text && !text->isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        const QString code = doc.object().value(QLatin1String("languageCode")).toString();
        if (!code.isEmpty())
            return code;
    }
    return QStringLiteral("en_US");
}

bool g_logEnabled = false;
std::function<void(const QString&)>& logSink() {
    static std::function<void(const QString&)> sink;
    return sink;
}

void logLine(const QString& line) {
    if (!g_logEnabled)
        return;
    // Without an installed sink the line goes to the debug output instead.
    if (logSink())
        logSink()(line);
    else
        qDebug().noquote() << line;
}

// Address without user info or query: a query may carry values that do not belong in a log.
QString logUrl(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

} // namespace

bool RequestInterceptor::isLocalEngine(const QUrl& url) {
    const int port = StorageUtils::getLocalHttpPort();
    return port > 0 && url.scheme() == QLatin1String("http") && url.host() == QLatin1String("localhost") &&
           url.port() == port;
}

void RequestInterceptor::onRequest(HttpRequest& request) {
    // An Authorization the caller already set to a non-empty value is left as it is; an absent or
    // empty one is set to the key in place.
    if (isLocalEngine(request.url) && request.header("Authorization").isEmpty())
        request.setHeader("Authorization", StorageUtils::getUUID().toUtf8());
    request.setHeader("Language", languageCode().toUtf8());
}

void RequestInterceptor::setLanguageProvider(std::function<QString()> provider) {
    languageProvider() = std::move(provider);
}

QString RequestInterceptor::languageCode() {
    // Canonicalised after either source, so a provider answering iw_IL still yields he_IL.
    const QString code = languageProvider() ? languageProvider()() : storedLanguageCode();
    return canonicalLanguageCode(code);
}

QString RequestInterceptor::canonicalLanguageCode(const QString& code) {
    // Deprecated ISO 639 language subtags and their replacements.
    static const QHash<QString, QString> replaced = {
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
        {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
        {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"},
        {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"},
        {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
        {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
        {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
        {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
        {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
        {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
        {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
        {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
        {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
    };
    // Only the language subtag is replaced; a country part ("iw_IL") is kept.
    qsizetype cut = code.indexOf(QLatin1Char('_'));
    if (cut < 0)
        cut = code.indexOf(QLatin1Char('-'));
    const QString language = cut < 0 ? code : code.left(cut);
    const auto it = replaced.constFind(language);
    if (it == replaced.constEnd())
        return code;
    // Worked example: iw_IL gives cut 2, language iw, replacement he, answer he_IL; iw-IL is split
    // at the hyphen and gives he-IL; a bare in gives id; en_US is not in the table and comes back
    // as given.
    return cut < 0 ? *it : *it + code.mid(cut);
}

// The log is off unless switched on: its lines are not even built then.
void HttpLogInterceptor::onRequest(HttpRequest& request) {
    // Returns before the line is built, so a disabled log costs no string work.
    if (!g_logEnabled)
        return;
    logLine(QStringLiteral("--> %1 %2").arg(QString::fromLatin1(request.method), logUrl(request.url)));
}

void HttpLogInterceptor::onResponse(const HttpRequest& request, HttpResponse& response) {
    if (!g_logEnabled)
        return;
    logLine(QStringLiteral("<-- %1 %2 %3")
                .arg(response.status)
                .arg(QString::fromLatin1(request.method), logUrl(request.url)));
}

void HttpLogInterceptor::onError(const HttpRequest& request, HttpError& error) {
    if (!g_logEnabled)
        return;
    logLine(QStringLiteral("<-- error %1 %2: %3")
                .arg(QString::fromLatin1(request.method), logUrl(request.url), error.message()));
}

void HttpLogInterceptor::setEnabled(bool on) {
    g_logEnabled = on;
}
bool HttpLogInterceptor::enabled() {
    return g_logEnabled;
}
void HttpLogInterceptor::setSink(std::function<void(const QString&)> sink) {
    logSink() = std::move(sink);
}

// Runs as a hook in the error chain; a cause already set, by the transport or by an earlier hook,
// is kept unchanged.
void ErrorInterceptor::onError(const HttpRequest& request, HttpError& error) {
    if (!error.inner().isEmpty())
        return;
    const QUrl url = request.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The cause reads HttpError(<kind name>) at <method> <stripped address>: <screen message>, for
    // example with kind name bad status and method GET.
    error.setInner(QStringLiteral("HttpError(%1) at %2 %3: %4")
                       .arg(QLatin1String(HttpError::kindName(error.kind())),
                            QString::fromLatin1(request.method), url.toString(), error.message()));
}
