/*
 * Splits a path template into a folder field and a TokenEdit for the file name, and joins them
 * back in pathTemplate. Each edit of either field reruns updatePreview, which shows the joined
 * template through the optional resolver, or unchanged without one. The conflict combo's index is
 * passed through as the policy number, so its entry order defines the numbers.
 */
#include "ui/panels/output_to_dialog.h"

#include "services/output_paths.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/token_edit.h"
#include "ui/panels/dialog_buttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

OutputToDialog::OutputToDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("outputToDialog"));
    setWindowTitle(tr("Output To"));
    setMinimumWidth(520);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addLayout(form);

    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("otFolder"));
    m_browse = new QPushButton(tr("Browse…"), this);
    m_browse->setObjectName(QStringLiteral("otBrowse"));
    m_browse->setAutoDefault(false);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);
    form->addRow(tr("Folder:"), folderRow);

    m_name = new TokenEdit(this);
    m_name->setObjectName(QStringLiteral("otName"));
    QList<TokenEdit::Token> tokens;
    // Only tokens wrapped in braces become TokenEdit tokens, with the braces stripped: "{name}"
    // becomes "name"; the description fills both text fields.
    for (const auto& [token, description] : services::fileNameTokens()) {
        // The frame-number pattern is no {key} token; the hint below the form speaks of it.
        if (!token.startsWith(QLatin1Char('{')) || !token.endsWith(QLatin1Char('}')))
            continue;
        tokens.append({token.mid(1, token.size() - 2), description, description});
    }
    m_name->setTokens(tokens);
    m_name->setExampleVisible(false);
    form->addRow(tr("File name:"), m_name);

    m_conflict = new QComboBox(this);
    m_conflict->setObjectName(QStringLiteral("otConflict"));
    // Entry order is the policy number used by setConflict and conflict.
    m_conflict->addItems({tr("Add a number (name_1, name_2 …)"), tr("Overwrite"), tr("Skip the item")});
    form->addRow(tr("If the file exists:"), m_conflict);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("otPreview"));
    m_preview->setWordWrap(true);
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Result:"), m_preview);

    auto* hint = new QLabel(
        tr("Image sequences number their files where the name has [#####]; the extension follows the output module."),
        this);
    hint->setWordWrap(true);
    // Disabling only greys the hint; it takes no input anyway.
    hint->setEnabled(false);
    layout->addWidget(hint);
    layout->addWidget(makeDialogButtons(this));

    connect(m_browse, &QPushButton::clicked, this, &OutputToDialog::browse);
    connect(m_folder, &QLineEdit::textChanged, this, &OutputToDialog::updatePreview);
    connect(m_name, &TokenEdit::templateChanged, this, &OutputToDialog::updatePreview);
}

OutputToDialog::~OutputToDialog() = default;

void OutputToDialog::setDefaultFolder(const QString& folder)
{
    m_defaultFolder = folder;
    m_folder->setPlaceholderText(folder.isEmpty() ? QString()
                                                  : tr("Default: %1").arg(QDir::toNativeSeparators(folder)));
}

void OutputToDialog::setPathTemplate(const QString& path)
{
    // Example: "C:\out\{name}.mp4" becomes "C:/out/{name}.mp4", the last slash is at 6, the folder
    // is "C:/out" and the name "{name}.mp4"; without a slash the whole text is the name and the
    // folder is empty.
    const QString normal = QDir::fromNativeSeparators(path);
    const qsizetype slash = normal.lastIndexOf(QLatin1Char('/'));
    // A name right under the root keeps "/" as its folder, else OK would make the path relative.
    const QString folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : normal.left(slash);
    // The folder goes in first: its textChanged must not preview a name that is about to change.
    m_folder->setText(QDir::toNativeSeparators(folder));
    m_name->setTemplateText(slash < 0 ? normal : normal.mid(slash + 1));
    // textChanged does not fire when the folder text is unchanged, so the preview is refreshed
    // here in any case.
    updatePreview();
}

QString OutputToDialog::pathTemplate() const
{
    // A name of only spaces counts as blank.
    const QString name = m_name->templateText().trimmed();
    if (name.isEmpty())
        return {};
    const QString folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    // Without a folder the bare name is returned, a path relative to wherever it is resolved.
    if (folder.isEmpty())
        return name;
    // A folder already ending in "/", such as the root, is not given a second one: "/" and "a.mp4"
    // give "/a.mp4".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

void OutputToDialog::setConflict(int policy)
{
    m_conflict->setCurrentIndex(policy);
}

int OutputToDialog::conflict() const
{
    return m_conflict->currentIndex();
}

void OutputToDialog::setPreviewResolver(PreviewResolver resolver)
{
    m_resolver = std::move(resolver);
    // The result line is recomputed with the new resolver at once.
    updatePreview();
}

void OutputToDialog::updatePreview()
{
    const QString path = pathTemplate();
    if (path.isEmpty()) {
        m_preview->setText(tr("(no output file)"));
        return;
    }
    m_preview->setText(QDir::toNativeSeparators(m_resolver ? m_resolver(path) : path));
}

void OutputToDialog::browse()
{
    const QString typed = m_folder->text();
    // An empty field starts the folder picker at the default folder; an empty answer leaves the
    // field as it was.
    const QString folder = askFolder(this, tr("Output Folder"), typed.isEmpty() ? m_defaultFolder : typed);
    if (!folder.isEmpty())
        m_folder->setText(QDir::toNativeSeparators(folder));
}

} // namespace qv::ui
