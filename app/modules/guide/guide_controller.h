#pragma once

#include "app/routes/screen_controller.h"

#include <QString>
#include <QStringList>

// "/guide": the three introduction pages of a phone's first start. The titles and tips are
// translated once, when the controller is made.
class GuideController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageIndexChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(bool lastPage READ isLastPage NOTIFY pageIndexChanged)
    Q_PROPERTY(QStringList images READ images CONSTANT)
    Q_PROPERTY(QStringList titles READ titles CONSTANT)
    Q_PROPERTY(QStringList tips READ tips CONSTANT)
public:
    explicit GuideController(QObject* parent = nullptr);

    int pageIndex() const { return m_pageIndex; }
    int pageCount() const { return int(m_images.size()); }
    bool isLastPage() const { return m_pageIndex + 1 == pageCount(); }
    QStringList images() const { return m_images; }
    QStringList titles() const { return m_titles; }
    QStringList tips() const { return m_tips; }

    // The pager's page-changed handler.
    Q_INVOKABLE void updatePageIndex(int index);
    // The bottom button: on the last page the guide is done and onboarding replaces every page;
    // on the others the pager moves to the next page.
    Q_INVOKABLE void done();
    // The skip link: the guide is done and onboarding replaces every page.
    Q_INVOKABLE void skip();
    // The guide is not shown again (until logout clears the preferences).
    void setFirstGuide();

Q_SIGNALS:
    void pageIndexChanged();
    // The view animates its pager to `index` (300 ms, eased).
    void moveToPage(int index);

private:
    void toOnboarding();

    int m_pageIndex = 0;
    QStringList m_images;
    QStringList m_titles;
    QStringList m_tips;
};
