/*
 * A process-wide sidebar state: the selected tab, a fixed three-tab table whose pages are filled
 * in by setTabPage, the wallet address, and an open hook. The static setters write into the single
 * instance. When the frame opens, frameOpened resets the selection to tab 0 and then runs the
 * hook.
 */
#include "app/ui/desktop_tab_controller.h"

DesktopTabController& DesktopTabController::instance() {
    static DesktopTabController* c = new DesktopTabController(); // lives for the whole process
    return *c;
}

void DesktopTabController::selectIndex(int index) {
    // No signal when the index is unchanged; the value is not range-checked.
    if (index == m_index)
        return;
    m_index = index;
    emit selectedIndexChanged();
}

QVariantList DesktopTabController::tabs() const {
    static const char* labels[3] = {"home", "home_service", "home_set"};
    static const char* icons[3] = {"assets/images/icon_pc_home.png", "assets/images/icon_pc_service.png",
                                   "assets/images/icon_pc_settings.png"};
    QVariantList out;
    // Always three tabs; a tab's page is an empty URL until setTabPage fills it.
    for (int i = 0; i < 3; ++i)
        out << QVariantMap{{"labelKey", QString::fromLatin1(labels[i])},
                           {"icon", QString::fromLatin1(icons[i])},
                           {"page", m_pages[i]}};
    return out;
}

void DesktopTabController::setTabPage(int index, const QUrl& page) {
    // Indexes outside 0 to 2 are ignored without a signal.
    if (index < 0 || index > 2)
        return;
    instance().m_pages[index] = page;
    emit instance().tabsChanged();
}

void DesktopTabController::setWalletAddress(const QString& address) {
    if (address == m_address)
        return;
    m_address = address;
    emit walletAddressChanged();
}

void DesktopTabController::setOpenHook(std::function<void()> hook) {
    instance().m_openHook = std::move(hook);
}

void DesktopTabController::frameOpened() {
    // Reset first, so the hook always runs with tab 0 selected.
    selectIndex(0);
    if (!m_openHook) {
        // The tabs' controllers come from this hook: without it every tab stays empty.
        qWarning("DesktopTabPage: the frame opened without its controllers' hook");
        return;
    }
    m_openHook();
}
