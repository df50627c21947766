// ParagraphPanel: shows and edits the paragraph style (alignment, indents, spacing) of the targeted layers or of
// the text defaults. A paragraph style belongs to the whole document, so a character selection edits its layer.
#pragma once

#include "ui/panels/text_panel_base.h"

#include <QList>
#include <QString>

namespace qv::ui {

class SegmentedControl;

class ParagraphPanel : public TextPanelBase
{
    Q_OBJECT

public:
    explicit ParagraphPanel(QObject* parent = nullptr);
    ~ParagraphPanel() override;

    void updateControls() override;

private:
    MixedScrubValue* numberField(const QString& name, const QString& label, double model::ParagraphStyle::*member);
    void writeAlignment(int align);


    QWidget* m_content = nullptr;
    SegmentedControl* m_align = nullptr;
    SegmentedControl* m_justify = nullptr;
    QList<NumberBinding<model::ParagraphStyle>> m_numbers;
};

} // namespace qv::ui
