// TextPanelBase: the common base of the character and paragraph panels. It decides which text they show and edit
// (the text tool's layer and characters, else the selected text layers, else the text defaults) and applies one edit
// to every target as one undo step. MixedScrubValue: their number field, which can show that the targets disagree.
#pragma once

#include "model/id.h"
#include "model/text_document.h"
#include "ui/kit/panel_base.h"
#include "ui/kit/scrub_value.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QGridLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qv::model {
class Project;
}

namespace qv::ui {

struct TextTarget
{
    qint64 layerId = 0;
    int start = 0;
    // -1: the whole text.
    int length = -1;
};

// Built on demand from the current snapshot, at the composition's current time.
struct TextTargetDocument
{
    qint64 layerId = 0;
    int start = 0;
    int length = 0;
    model::TextDocument document;
};

using CharacterEdit = std::function<void(model::CharacterStyle&)>;
using ParagraphEdit = std::function<void(model::ParagraphStyle&)>;

// True when every item gives the first one's value; a list of one always agrees, and a NaN never does.
template <typename T, typename Get>
bool allAgree(const QList<T>& items, Get get)
{
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (!(get(items[i]) == get(items.first())))
            return false;
    }
    return true;
}

// Applies the edit run by run, so fields that differ between runs keep their differences; the document style too
// when the range covers the whole text.
void applyStyleToRange(model::TextDocument& document, int start, int length, const CharacterEdit& edit);

class MixedScrubValue : public ScrubValue
{
    Q_OBJECT

public:
    explicit MixedScrubValue(QWidget* parent = nullptr);

    bool isMixed() const { return m_mixed; }
    void setMixed(bool mixed);
    // The value shown as a word (leading 0 as "Auto").
    void setSpecialValueText(double value, const QString& text);

    QString displayText() const override;

private:
    bool m_mixed = false;
    bool m_hasSpecialValue = false;
    double m_specialValue = 0;
    QString m_specialText;
};

class TextPanelBase : public PanelBase
{
    Q_OBJECT

public:
    enum TargetMode : int {
        NoTarget = 0,
        // The text tool edits a layer with only a caret.
        EditingCaret = 1,
        EditingRange = 2,
        SelectedLayers = 3,
    };

    TextPanelBase(const QString& id, const QString& title, QObject* parent = nullptr);
    ~TextPanelBase() override;

    int targetMode() const { return m_mode; }
    model::Id targetComposition() const { return m_compId; }
    const QList<TextTarget>& targets() const { return m_targets; }

    void collectTargets();
    QList<TextTargetDocument> targetDocuments() const;

    // Opens a batch labelled with the control's undo label when there is a target and a project.
    void beginEdit(const QString& label);
    void applyCharacterEdit(const CharacterEdit& edit);
    void applyParagraphEdit(const ParagraphEdit& edit);
    // Ends the batch beginEdit opened (another owner's batch stays open), then refills the controls.
    void finishEdit();

    virtual void updateControls() = 0;

protected:
    void connectSession() override;

    // A dimmed caption for the panel's grids.
    QLabel* captionLabel(const QString& text, QWidget* parent);
    // The panel's content widget, set as its widget, with the column both panels stack their rows in.
    QVBoxLayout* makeContent();
    // The caption and field grid: columns 1 and 3 stretch, the rows are at least 24 pixels high.
    static QGridLayout* makeGrid(int rows);

    // A number field and the style member it shows.
    template <typename Style>
    struct NumberBinding
    {
        MixedScrubValue* field = nullptr;
        double Style::*member = nullptr;
    };
    // Each field shows the first style's value, mixed when another style differs.
    template <typename Style>
    static void showNumbers(const QList<NumberBinding<Style>>& numbers, const QList<Style>& styles)
    {
        for (const NumberBinding<Style>& number : numbers) {
            const auto member = number.member;
            number.field->setValue(styles.first().*member);
            number.field->setMixed(!allAgree(styles, [member](const Style& s) { return s.*member; }));
        }
    }
    bool isUpdating() const { return m_updating; }
    // Raised for the whole of updateControls; control handlers ignore what setting a control emits meanwhile.
    bool m_updating = false;

    // Connects a number field following the continuous pattern: editingStarted opens the edit, every change
    // applies, editingFinished ends it.
    void connectContinuous(MixedScrubValue* field, const QString& label, const std::function<void(double)>& apply);

private:
    model::Project* project() const;
    double currentTime(model::Id compId) const;
    void refresh();
    void endOwnBatch();
    // Hands every target document, with the project, the target composition and its current time, to `write`.
    // Every write emits `changed`, which recollects the targets: the loop keeps its own copies.
    void writeTargets(const std::function<void(model::Project&, model::Id comp, double time,
                                               const TextTargetDocument& entry)>& write);

    int m_mode = NoTarget;
    model::Id m_compId = 0;
    QList<TextTarget> m_targets;
    QPointer<model::Project> m_batchProject;
};

} // namespace qv::ui
