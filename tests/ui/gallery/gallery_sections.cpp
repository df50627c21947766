/*
 * Builds the sections sheet: a tag edit, a row of switch buttons, a token edit with a file name
 * template, and a fixed-height panel column holding three sections. The sections differ in their
 * header controls. One shows switch and reset, one shows both and is switched off, and one is
 * collapsed and never asks for either. Each section's content is a form of labels holding a
 * placeholder value.
 */
#include "gallery/gallery_pages.h"

#include "ui/kit/panel_column.h"
#include "ui/kit/panel_section.h"
#include "ui/kit/switch_button.h"
#include "ui/kit/tag_edit.h"
#include "ui/kit/token_edit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

using namespace qv::ui;

QWidget* sectionContent(const QStringList& rows)
{
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    // The left margin of 24, against 8 on the right, indents every row of the content.
    form->setContentsMargins(24, 4, 8, 6);
    form->setVerticalSpacing(2);
    for (const QString& row : rows) {
        auto* value = new QLabel(QStringLiteral("0.0"));
        form->addRow(row, value);
    }
    return content;
}

QWidget* switches()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const struct
    {
        bool on;
        bool enabled;
    } states[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& state : states) {
        auto* button = new SwitchButton;
        button->setChecked(state.on);
        button->setEnabled(state.enabled);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

PanelColumn* sections()
{
    auto* column = new PanelColumn;
    auto* blur = new PanelSection(QStringLiteral("Gaussian Blur"));
    blur->setSwitchVisible(true);
    blur->setResetVisible(true);
    blur->setContent(sectionContent({QStringLiteral("Blurriness"), QStringLiteral("Repeat Edge Pixels")}));
    column->addSection(blur);
    auto* levels = new PanelSection(QStringLiteral("Levels (switched off)"));
    levels->setSwitchVisible(true);
    levels->setResetVisible(true);
    levels->setSectionEnabled(false);
    levels->setContent(sectionContent({QStringLiteral("Input Black")}));
    column->addSection(levels);
    auto* glow = new PanelSection(QStringLiteral("Glow"));
    glow->setContent(sectionContent({QStringLiteral("Radius")}));
    // Collapsed after its content is set; Glow never calls setSwitchVisible or setResetVisible,
    // unlike the two sections above.
    glow->setCollapsed(true);
    column->addSection(glow);
    column->setFixedHeight(150);
    return column;
}

} // namespace

QWidget* sectionsPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* tags = new TagEdit;
    tags->setTags({QStringLiteral("night"), QStringLiteral("exterior"), QStringLiteral("hero shot"),
                   QStringLiteral("<b>as typed")});
    column->addWidget(tags);
    column->addWidget(switches());

    auto* tokens = new TokenEdit;
    tokens->setTokens({{QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("shot")},
                       {QStringLiteral("frame"), QStringLiteral("Frame"), QStringLiteral("0001")}});
    // The template refers to tokens by their first field, name and frame, so both tokens appear in
    // it.
    tokens->setTemplate(QStringLiteral("{name}_{frame}.png"));
    column->addWidget(tokens);
    column->addWidget(sections());
    column->addStretch(1);
    return page;
}

} // namespace qv::test::gallery
