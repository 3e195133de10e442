#pragma once

#include <QProcessEnvironment>
#include <QString>

// The maker's address and text the home's drawer shows: the feedback e-mail address and the owner
// notice. Defaults, then the [home] group of the client's settings file, then the environment
// (PLOVERA_FEEDBACK_EMAIL, PLOVERA_OWNER_NOTICE). The FAQ page lies on the documentation site; the
// management console's address is the endpoints' `consoleUrl`.
struct HomeLinks {
    QString feedbackEmail = QStringLiteral("support@plovera.app");
    QString ownerNotice = QStringLiteral("© 2026 Plovera. All rights reserved.");

    static HomeLinks load(const QString& filePath, const QProcessEnvironment& env);
    static const HomeLinks& current();
    static void setCurrent(const HomeLinks& links);
    // The documentation site's FAQ page.
    static QString faqUrl();
};
