/*
 * Builds the endpoint settings in three layers: the built-in defaults, then an INI file's
 * [endpoints] group, then environment variables. One table drives this by pairing each file key
 * and variable with a member pointer. current() loads the result lazily into one process-wide
 * optional, which setCurrent replaces.
 */
#include "app/base/config/endpoints.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <iterator>
#include <optional>

namespace {
// A new endpoint needs a row here as well as its member, because load() and settings() see only
// the members this table names.
const Endpoints::Setting kSettings[] = {
    {"chain_lcd_url", "PLOVERA_CHAIN_LCD_URL", &Endpoints::chainLcdUrl},
    {"chain_lcd_port", "PLOVERA_CHAIN_LCD_PORT", &Endpoints::chainLcdPort},
    {"chain_grpc_url", "PLOVERA_CHAIN_GRPC_URL", &Endpoints::chainGrpcUrl},
    {"chain_grpc_port", "PLOVERA_CHAIN_GRPC_PORT", &Endpoints::chainGrpcPort},
    {"center_url", "PLOVERA_CENTER_URL", &Endpoints::centerUrl},
    {"indexer_url", "PLOVERA_INDEXER_URL", &Endpoints::indexerUrl},
    {"faucet_url", "PLOVERA_FAUCET_URL", &Endpoints::faucetUrl},
    {"faucet_token", "PLOVERA_FAUCET_TOKEN", &Endpoints::faucetToken},
    {"qiv_registry_contract", "PLOVERA_QIV_REGISTRY_CONTRACT", &Endpoints::qivRegistryContract},
    {"vrek_data_contract", "PLOVERA_VREK_DATA_CONTRACT", &Endpoints::vrekDataContract},
    {"relay_url", "PLOVERA_WC_RELAY_URL", &Endpoints::relayUrl},
    {"wc_project_id", "PLOVERA_WC_PROJECT_ID", &Endpoints::walletConnectProjectId},
    {"docs_url", "PLOVERA_DOCS_URL", &Endpoints::docsUrl},
    {"console_url", "PLOVERA_CONSOLE_URL", &Endpoints::consoleUrl},
    {"doh_url", "PLOVERA_DOH_RESOLVER", &Endpoints::dohUrl},
    {"reachability_hosts", "PLOVERA_REACHABILITY_HOSTS", &Endpoints::reachabilityHosts},
};

std::optional<Endpoints>& override() {
    static std::optional<Endpoints> value;
    return value;
}
} // namespace

const Endpoints::Setting* Endpoints::settings(int* count) {
    *count = int(std::size(kSettings));
    return kSettings;
}

Endpoints Endpoints::load(const QString& filePath, const QProcessEnvironment& env) {
    Endpoints e;
    // An empty path, or one that is not a regular file, leaves every default untouched.
    if (!filePath.isEmpty() && QFileInfo(filePath).isFile()) {
        QSettings file(filePath, QSettings::IniFormat);
        file.beginGroup(QStringLiteral("endpoints"));
        for (const auto& s : kSettings) {
            // A key absent from the file gives an invalid QVariant, so the member keeps its
            // default. A key that is present but empty sets the member to empty text.
            const QVariant v = file.value(QLatin1String(s.fileKey));
            // An unquoted list in the file ("a, b") reads as a string list.
            if (v.typeId() == QMetaType::QStringList)
                e.*s.field = v.toStringList().join(QStringLiteral(", ")).trimmed();
            else if (v.isValid())
                e.*s.field = v.toString().trimmed();
        }
    }
    for (const auto& s : kSettings) {
        const QString name = QLatin1String(s.envVar);
        // This tests contains() rather than emptiness, so a variable set to an empty value clears
        // the setting, even over the file's value.
        if (env.contains(name))
            e.*s.field = env.value(name).trimmed();
    }
    return e;
}

QString Endpoints::defaultFilePath(const QProcessEnvironment& env) {
    // A PLOVERA_CONFIG that is set but empty counts as unset.
    const QString named = env.value(QStringLiteral("PLOVERA_CONFIG"));
    if (!named.isEmpty())
        return named;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("plovera.ini"));
}

const Endpoints& Endpoints::current() {
    auto& o = override();
    // When setCurrent runs before the first current(), the file and the environment are never
    // read.
    if (!o) {
        const auto env = QProcessEnvironment::systemEnvironment();
        o = load(defaultFilePath(env), env);
    }
    return *o;
}

void Endpoints::setCurrent(const Endpoints& endpoints) {
    override() = endpoints;
}
