// OutputToDialog: where a render-queue item writes: a folder, a file-name template with tokens, and what happens when
// the file exists. The result line shows the file the template comes to; the dialog itself resolves nothing.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

class TokenEdit;

class OutputToDialog : public QDialog
{
    Q_OBJECT

public:
    using PreviewResolver = std::function<QString(const QString& pathTemplate)>;

    explicit OutputToDialog(QWidget* parent = nullptr);
    ~OutputToDialog() override;

    // Shown as the folder field's placeholder and where Browse starts while the field is empty.
    void setDefaultFolder(const QString& folder);
    QString defaultFolder() const { return m_defaultFolder; }
    // Folder up to the last "/", file-name template after it.
    void setPathTemplate(const QString& path);
    // "/" separators; empty for a blank file name, whatever the folder.
    QString pathTemplate() const;
    // A services::ConflictPolicy.
    void setConflict(int policy);
    int conflict() const;
    // May be empty: the result line then shows the template itself.
    void setPreviewResolver(PreviewResolver resolver);
    void updatePreview();

private:
    void browse();

    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    TokenEdit* m_name = nullptr;
    QComboBox* m_conflict = nullptr;
    QLabel* m_preview = nullptr;
    QString m_defaultFolder;
    PreviewResolver m_resolver;
};

} // namespace qv::ui
