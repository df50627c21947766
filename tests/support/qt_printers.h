#pragma once

// GoogleTest printers for the Qt values that tests compare, so failures show text, not bytes.
#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QPointF& value, std::ostream* os)
{
    *os << '(' << value.x() << ", " << value.y() << ')';
}

inline void PrintTo(const QColor& value, std::ostream* os)
{
    *os << value.name(QColor::HexArgb).toStdString();
}
