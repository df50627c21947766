// The widget gallery's pages: each shows one family of the kit's widgets under the applied theme.
#pragma once

#include <QRect>
#include <QStringList>

class QWidget;

namespace qv::test::gallery {

// Every role of the theme as a swatch with its name.
QWidget* rolesPage();
// Every themed icon at 16 pixels with its name, in the text colour.
QWidget* iconsPage();
// Qt's own widgets under the application style sheet, enabled and disabled.
QWidget* widgetsPage();
// Hot text, scrub values, timecode, vector, point and angle fields.
QWidget* valueFieldsPage();
// Toasts, segmented control, search field, elided label, task progress, label menu and keyframe glyphs.
QWidget* feedbackPage();
// Tag edit, flow layout, switch button, panel column and sections, token edit.
QWidget* sectionsPage();

// The second sheet.
// Colour picker, colour buttons and swatches.
QWidget* colorsPage();
// Slider rows and the colour wheel.
QWidget* slidersWheelPage();
// The image view on a generated picture, with an overlay.
QWidget* imagesPage();
// Histogram and tone curve of a generated picture.
QWidget* curvesPage();

// The third sheet: the whole timeline widget on the timeline sample project, graph editor off above and on below,
// each at timelineShotRect(0 or 1) of the window.
QWidget* timelinePage();
QRect timelineShotRect(int index);

// The fifth sheet: the project panel and two viewers on the timeline sample project.
QWidget* viewerPage();

// The fourth sheet.
// The timeline outline on the timeline sample project, wide with every pane and narrow with some hidden.
QWidget* outlinePage();

// The sixth sheet: effect controls panels on layers of the timeline sample project.
QWidget* effectControlsPage();

// The seventh sheet: render queue panels on the timeline sample project, one with an item in every state and a
// narrower one in the middle of a run.
QWidget* renderQueuePage();

// The eighth sheet: effects panels as first filled and searched, beside effect controls and an effect's menu.
QWidget* effectsPage();
// The ninth sheet: the output module, output-to, render settings and save frame dialogs drawn in place.
QWidget* renderDialogsPage();
// The eleventh sheet: the character and paragraph panels, once on two selected text layers and once on the text
// defaults.
QWidget* textPanelsPage();
// The tenth sheet: preview panels on the timeline sample project, with an active composition and without one.
QWidget* previewPage();

// The icon names the gallery shows, in sheet order.
QStringList iconNames();

// The twelfth sheet: tools bars in three states above a viewer panel's View, Layer and Composition menus.
QWidget* toolsPanelPage();

// The fourteenth sheet: the keyboard shortcut editor as opened and after a refused assignment, filtered.
QWidget* shortcutEditorPage();

// The seventeenth sheet: the Preferences window on four of its pages.
QWidget* preferencesPage();

// The fifteenth sheet: the recovery, import report, about, project settings and import dialogs drawn in place.
QWidget* appDialogsPage();

} // namespace qv::test::gallery
