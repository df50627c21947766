// FootageView: a footage item's own source in the viewer, with its trim bar. Marks a range of the footage and adds
// it to the active composition; frames are decoded one at a time off the GUI thread.
#pragma once

#include "model/id.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QImage;
class QLabel;
class QToolButton;
template <typename T> class QFutureWatcher;

namespace qv::render {
class FootageProvider;
}

namespace qv::services {
class Session;
}

namespace qv::ui {

class ImageView;
class TrimBar;

class FootageView : public QWidget
{
    Q_OBJECT

public:
    explicit FootageView(QWidget* parent = nullptr);
    // Waits for a running decode.
    ~FootageView() override;

    void setContext(services::Session* session, std::function<void(const QString&)> showMessage);
    // A footage item, or nothing for 0 or any other kind of item.
    void showFootage(model::Id itemId);
    // Forgets every remembered range, then shows nothing.
    void clearFootage();
    // Decodes the picture at the trim bar's time, or queues one decode behind the running one.
    void requestFrame();
    // The trim bar's range of the footage as a new top layer of the active composition at its current time; the
    // layer's id, or 0.
    model::Id addToComposition();

    model::Id footageItemId() const { return m_itemId; }
    ImageView* imageView() const { return m_view; }
    TrimBar* trimBar() const { return m_trimBar; }
    bool isDecoding() const { return m_decoding; }
    bool isPending() const { return m_pending; }

    // Where decodes go: the session's footage provider unless replaced. Called on the GUI thread; the provider it
    // answers is used from a worker and must outlive this view.
    std::function<render::FootageProvider*()> footageProvider;

private:
    void decodeFinished();
    void updateInfo();
    void rememberRange(double in, double out);

    services::Session* m_session = nullptr;
    std::function<void(const QString&)> m_showMessage;
    model::Id m_itemId = 0;
    ImageView* m_view = nullptr;
    TrimBar* m_trimBar = nullptr;
    QToolButton* m_addButton = nullptr;
    QLabel* m_infoLabel = nullptr;
    QHash<model::Id, std::pair<double, double>> m_ranges;
    std::unique_ptr<QFutureWatcher<QImage>> m_watcher;
    bool m_decoding = false;
    // The item the running decode is of; its picture is shown only while that item still is.
    model::Id m_decodingItem = 0;
    bool m_pending = false;
    QSize m_pictureSize;
};

} // namespace qv::ui
