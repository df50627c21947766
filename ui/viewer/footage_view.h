// FootageView: a footage item's own source in the viewer, with its trim bar.
#pragma once

#include "model/id.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace qv::services {
class Session;
}

namespace qv::ui {

class FootageView : public QWidget
{
    Q_OBJECT

public:
    explicit FootageView(QWidget* parent = nullptr);
    ~FootageView() override;

    void setContext(services::Session* session, std::function<void(const QString&)> showMessage);
    void showFootage(model::Id itemId);
    void clearFootage();
    model::Id footageItemId() const { return m_itemId; }

private:
    services::Session* m_session = nullptr;
    std::function<void(const QString&)> m_showMessage;
    model::Id m_itemId = 0;
};

} // namespace qv::ui
