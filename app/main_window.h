// MainWindow: the application's one top-level window.
#pragma once

#include <QMainWindow>

namespace qv::ui {

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr) : QMainWindow(parent)
    {
        setObjectName(QStringLiteral("mainWindow"));
    }
};

} // namespace qv::ui
