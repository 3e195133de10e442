/*
 * Records only the first result and emits `done` once for it.
 */
#include "app/modules/page_session.h"

void PageSession::finish(const std::optional<QString>& result) {
    if (m_done)
        return;
    m_done = true;
    m_result = result;
    emit done();
}
