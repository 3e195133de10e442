/*
 * Resolves the drawer's feedback address and owner notice and keeps one process-wide copy. load
 * starts from the member defaults, overlays the settings file and then the environment. current
 * loads once on first use, and setCurrent replaces the copy outright.
 */
#include "app/modules/home/home_links.h"

#include "app/base/config/endpoints.h"

#include <QFileInfo>
#include <QSettings>

#include <optional>

namespace {
// One row per setting: its key in the file's [home] group, its environment variable and the member
// it fills through a pointer-to-member, so both passes below share one table.
struct Field {
    const char* fileKey;
    const char* envVar;
    QString HomeLinks::*field;
};
const Field fields[] = {{"feedback_email", "PLOVERA_FEEDBACK_EMAIL", &HomeLinks::feedbackEmail},
                        {"owner_notice", "PLOVERA_OWNER_NOTICE", &HomeLinks::ownerNotice}};

// The copy stays empty until current or setCurrent fills it.
std::optional<HomeLinks>& holder() {
    static std::optional<HomeLinks> links;
    return links;
}
} // namespace

HomeLinks HomeLinks::load(const QString& filePath, const QProcessEnvironment& env) {
    HomeLinks links;
    // An empty or missing path skips the file and keeps the defaults.
    if (!filePath.isEmpty() && QFileInfo::exists(filePath)) {
        QSettings file(filePath, QSettings::IniFormat);
        file.beginGroup(QStringLiteral("home"));
        for (const Field& f : fields) {
            const QString value = file.value(QString::fromLatin1(f.fileKey)).toString();
            // Empty values keep the earlier layer; for example, an empty owner_notice keeps the
            // default notice.
            if (!value.isEmpty())
                links.*f.field = value;
        }
    }
    // The environment runs after the file, so a set variable wins over the file's value.
    for (const Field& f : fields) {
        const QString value = env.value(QString::fromLatin1(f.envVar));
        if (!value.isEmpty())
            links.*f.field = value;
    }
    return links;
}

const HomeLinks& HomeLinks::current() {
    // Loads only on the first call; later environment changes are not seen unless setCurrent
    // replaces the copy.
    if (!holder()) {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        holder() = load(Endpoints::defaultFilePath(env), env);
    }
    return *holder();
}

void HomeLinks::setCurrent(const HomeLinks& links) {
    holder() = links;
}

// The endpoints' docsUrl with "/files/faq.html" appended.
QString HomeLinks::faqUrl() {
    return Endpoints::current().docsUrl + QStringLiteral("/files/faq.html");
}
