#pragma once

#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// "/backup": the selected account's mnemonic, read with the password handed over as the route's
// argument, hidden under a veil until the local password is confirmed again. Until then nothing of
// the words leaves this controller: the view only learns how many there are.
class BackupController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(QStringList words READ words NOTIFY wordsChanged)
    Q_PROPERTY(int wordCount READ wordCount NOTIFY mnemonicChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    using ScreenController::ScreenController;
    void onInit() override;
    void onReady() override;

    QString mnemonic() const { return m_mnemonic; }
    // The words while shown; none while hidden.
    QStringList words() const;
    int wordCount() const;
    bool shown() const { return m_shown; }

    // Looks the credentials up; a failed lookup leaves the mnemonic "" and says nothing.
    QCoro::Task<void> loadKey();
    // The confirmation sheet's action after a correct password.
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    // Copies the words while they are shown.
    Q_INVOKABLE void copyMnemonic();

Q_SIGNALS:
    void mnemonicChanged();
    void wordsChanged();
    void shownChanged();

private:
    QString m_password;
    QString m_mnemonic;
    bool m_shown = false;
};
