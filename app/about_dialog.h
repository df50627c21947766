// AboutDialog: name, version and description of the program, links to the licence files installed beside it, the
// FFmpeg notice and the credits.
#pragma once

#include <QDialog>

class QString;

namespace qv::ui {

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // The links label's rich text for the licence files present in that folder; empty when there are none.
    static QString licenseLinks(const QString& folder);
};

} // namespace qv::ui
