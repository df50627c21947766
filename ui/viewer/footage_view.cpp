#include "ui/viewer/footage_view.h"

namespace qv::ui {

FootageView::FootageView(QWidget* parent) : QWidget(parent) {}

FootageView::~FootageView() = default;

void FootageView::setContext(services::Session* session, std::function<void(const QString&)> showMessage)
{
    m_session = session;
    m_showMessage = std::move(showMessage);
}

void FootageView::showFootage(model::Id itemId)
{
    m_itemId = itemId;
}

void FootageView::clearFootage()
{
    m_itemId = 0;
}

} // namespace qv::ui
