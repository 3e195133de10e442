/*
 * Builds the guide's three pages and steps through them. The constructor translates the titles and
 * tips once, and the pager reports each page change through updatePageIndex. Both done on the last
 * page and skip end the guide: they mark it as seen and then replace every page with onboarding.
 */
#include "app/modules/guide/guide_controller.h"

#include "app/base/stores/storage_utils.h"
#include "app/core/languages/translations.h"
#include "app/modules/screen_support.h"

GuideController::GuideController(QObject* parent)
    : ScreenController(parent), m_images{QStringLiteral("assets/images/icon_guide_first.png"),
                                         QStringLiteral("assets/images/icon_guide_second.png"),
                                         QStringLiteral("assets/images/icon_guide_third.png")} {
    // The keys run from "guide_title1" to "guide_title3" and "guide_tip1" to "guide_tip3", so
    // three entries match the three images.
    for (int i = 1; i <= 3; ++i) {
        m_titles << Translations::text(QStringLiteral("guide_title%1").arg(i));
        m_tips << Translations::text(QStringLiteral("guide_tip%1").arg(i));
    }
}

void GuideController::updatePageIndex(int index) {
    // With 3 pages, index 3, index -1 and the current index all return early, so pageIndexChanged
    // fires only on a real move.
    if (index < 0 || index >= pageCount() || index == m_pageIndex)
        return;
    m_pageIndex = index;
    emit pageIndexChanged();
}

void GuideController::done() {
    if (isLastPage()) {
        toOnboarding();
        return;
    }
    // The index is left alone here; the animated pager reports its new page back through
    // updatePageIndex.
    emit moveToPage(m_pageIndex + 1);
}

void GuideController::skip() {
    toOnboarding();
}

void GuideController::setFirstGuide() {
    StorageUtils::setFirstGuide();
}

void GuideController::toOnboarding() {
    // The guide is marked first, because the route change below removes this controller.
    setFirstGuide();
    // Replacing every page removes this controller with its route.
    Screens::offAll(QStringLiteral("account/OnboardingPage"));
}
