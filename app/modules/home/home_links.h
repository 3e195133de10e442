#pragma once

#include <QProcessEnvironment>
#include <QString>

// The maker's addresses and texts the home's drawer and service sheets show: the feedback
// e-mail address, the management console's web address and the owner notice. Defaults, then the
// [home] group of the client's settings file, then the environment (PLOVERA_FEEDBACK_EMAIL,
// PLOVERA_CONSOLE_URL, PLOVERA_OWNER_NOTICE). The FAQ page lies on the documentation site.
struct HomeLinks {
    QString feedbackEmail = QStringLiteral("support@plovera.app");
    QString consoleUrl = QStringLiteral("http://127.0.0.1:8086/console");
    QString ownerNotice = QStringLiteral("© 2026 Plovera. All rights reserved.");

    static HomeLinks load(const QString& filePath, const QProcessEnvironment& env);
    static const HomeLinks& current();
    static void setCurrent(const HomeLinks& links);
    // The documentation site's FAQ page.
    static QString faqUrl();
};
