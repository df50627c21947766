// ImportDialog: the non-native file dialog of File > Import, with an options row for importing numbered stills as
// one sequence and for importing in name order. It remembers its folder and check boxes; it imports nothing.
#pragma once

#include <QFileDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;

namespace qv::services {
struct ImportOptions;
}

namespace qv::ui {

// A still-image file name whose base name ends in a digit ("shot_0001.png", "frame7.TIF"); the name alone decides.
bool isNumberedStill(const QString& path);
// File names only, ignoring case.
bool fileNameLess(const QString& a, const QString& b);

class ImportDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit ImportDialog(QWidget* parent = nullptr);

    // Absolute; in name order when "Force alphabetical order" is checked.
    QStringList pickedFiles() const;
    // The sequence flag is set only while "Image sequence" is enabled and checked.
    services::ImportOptions options() const;
    // Writes the folder and both check boxes; called on acceptance only.
    void rememberSettings() const;
    void updateSequenceHint();

private:
    QComboBox* m_importAs = nullptr;
    QCheckBox* m_sequence = nullptr;
    QCheckBox* m_alphabetical = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace qv::ui
