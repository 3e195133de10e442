/*
 * Loads the selected account's mnemonic once the screen is ready and keeps its words behind
 * `m_shown`. `onInit` takes the password from the route's arguments, `onReady` starts `loadKey`,
 * and `show` and `hide` flip the flag, announcing both the flag and the words.
 */
#include "app/modules/backup/backup_controller.h"

#include "app/core/accounts/accounts_store.h"
#include "app/modules/account/account_road.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

void BackupController::onInit() {
    m_password = Navigator::instance().arguments().value(QStringLiteral("password")).toString();
}

void BackupController::onReady() {
    Screens::start(loadKey());
}

QStringList BackupController::words() const {
    return m_shown ? mnemonicWords(m_mnemonic) : QStringList();
}

int BackupController::wordCount() const {
    return int(mnemonicWords(m_mnemonic).size());
}

QCoro::Task<void> BackupController::loadKey() {
    // `self` is checked after the await because the screen may be gone by the time the lookup
    // ends. A failed lookup returns without any signal.
    QPointer<BackupController> self(this);
    AccountsStore* accounts = AccountsStore::shared();
    if (!accounts)
        co_return;
    const AccountRecord account = accounts->selectedAccount();
    const QString password = m_password;
    const auto read =
        co_await accounts->gateway().readCredentials(account.chainId, account.accountId, password);
    if (!self || !read.ok())
        co_return;
    m_mnemonic = read.value().mnemonic;
    emit mnemonicChanged();
    // If the user revealed the words before the lookup finished, the view must hear that the list
    // went from empty to filled.
    if (m_shown)
        emit wordsChanged();
}

void BackupController::show() {
    if (m_shown)
        return;
    m_shown = true;
    emit shownChanged();
    emit wordsChanged();
}

void BackupController::hide() {
    if (!m_shown)
        return;
    m_shown = false;
    emit shownChanged();
    emit wordsChanged();
}

void BackupController::copyMnemonic() {
    if (!m_shown)
        return;
    // The clipboard is set only while shown and only when one exists, but the toast appears either
    // way.
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(m_mnemonic);
    Screens::toastKey(QStringLiteral("login_copied"));
}
