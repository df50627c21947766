// TokenObject: draws a token of the token edit's document as a rounded pill.
#pragma once

#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

namespace qv::ui {

inline constexpr int kTokenObjectType = QTextFormat::UserObject + 1;
inline constexpr int kTokenKeyProperty = QTextFormat::UserProperty + 1;
inline constexpr int kTokenTextProperty = QTextFormat::UserProperty + 2;

class TokenObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
                    const QTextFormat& format) override;
};

} // namespace qv::ui
