/*
 * Returns one application style sheet as a single raw string, covering tooltips, windows, menus,
 * bars, buttons, inputs, combo boxes, check and radio boxes, scroll bars, item views, tabs,
 * splitters, progress bars and labels. Every colour and image is written as an @name@ token, and
 * the text is returned with those tokens unexpanded, so it only becomes usable QSS once each token
 * has been replaced by a value. The same tokens recur across widget types, which keeps one palette
 * name meaning the same thing on every control.
 */
#include "ui/kit/theme_p.h"

namespace qv::ui::Theme {

// Image urls are quoted so a temporary folder with blanks in its path still works.
QString styleSheetTemplate()
{
    // Some rules rely on each other or on widget properties. The 13px radio indicator with a 7px
    // radius is drawn as a circle, and its checked state paints the accent inside a 3px border in
    // the input colour, which shows as a ring. Zero-sized add-line and sub-line hide the scroll
    // bar arrow buttons, and "image: none" hides the tool button menu arrow. Tabs always carry a
    // 2px bottom border, transparent until selected, so selecting a tab does not change its
    // height. QLabel rules keyed on the "dim" and "role" properties match only labels that have
    // those dynamic properties set when they are styled.
    return QStringLiteral(
        R"qss(QToolTip { color: @text@; background-color: @panelHeader@; border: 1px solid @borderLight@; padding: 3px 6px; }
QMainWindow, QDialog { background-color: @window@; }
QMainWindow::separator { background-color: @border@; width: 1px; height: 1px; }
QMenuBar { background-color: @panelHeader@; border-bottom: 1px solid @border@; }
QMenuBar::item { background: transparent; padding: 4px 8px; }
QMenuBar::item:selected, QMenuBar::item:pressed { background-color: @hover@; }
QMenu { background-color: @panel@; border: 1px solid @borderLight@; padding: 4px 0px; }
QMenu::item { padding: 4px 24px 4px 24px; }
QMenu::item:selected { background-color: @selection@; color: @selectionText@; }
QMenu::item:disabled { color: @textDisabled@; }
QMenu::separator { height: 1px; background-color: @borderLight@; margin: 4px 8px; }
QMenu::indicator { width: 16px; height: 16px; left: 4px; }
QMenu::indicator:checked { image: url("@img-check@"); }
QStatusBar { background-color: @panelHeader@; border-top: 1px solid @border@; }
QStatusBar::item { border: none; }
QToolBar { background-color: @panelHeader@; border: none; spacing: 4px; padding: 2px 4px; }
QToolBar::separator { background-color: @borderLight@; width: 1px; margin: 4px 4px; }
QPushButton { color: @text@; background-color: @panelHeader@; border: 1px solid @borderLight@; border-radius: 3px; padding: 3px 12px; min-height: 16px; }
QPushButton:hover { background-color: @hover@; color: @textBright@; }
QPushButton:pressed, QPushButton:checked { background-color: @pressed@; }
QPushButton:focus, QPushButton:default { border-color: @accent@; }
QPushButton:disabled { color: @textDisabled@; border-color: @border@; }
QToolButton { color: @text@; background: transparent; border: 1px solid transparent; border-radius: 3px; padding: 2px; }
QToolButton:hover { background-color: @hover@; }
QToolButton:pressed { background-color: @pressed@; }
QToolButton:checked { background-color: @pressed@; border-color: @borderLight@; }
QToolButton:focus { border-color: @accent@; }
QToolButton:disabled { color: @textDisabled@; }
QToolButton::menu-indicator { image: none; }
QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox { color: @text@; background-color: @input@; border: 1px solid @borderLight@; border-radius: 3px; padding: 2px 4px; selection-background-color: @selection@; selection-color: @selectionText@; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus { border-color: @accent@; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled { color: @textDisabled@; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { border: none; background: transparent; width: 14px; }
QAbstractSpinBox::up-arrow { image: url("@img-up@"); width: 10px; height: 10px; }
QAbstractSpinBox::down-arrow { image: url("@img-down@"); width: 10px; height: 10px; }
QComboBox { color: @text@; background-color: @panelHeader@; border: 1px solid @borderLight@; border-radius: 3px; padding: 2px 6px; min-height: 16px; }
QComboBox:hover { background-color: @hover@; }
QComboBox:focus { border-color: @accent@; }
QComboBox:disabled { color: @textDisabled@; }
QComboBox::drop-down { border: none; width: 18px; }
QComboBox::down-arrow { image: url("@img-down@"); width: 12px; height: 12px; }
QComboBox QAbstractItemView { background-color: @panel@; border: 1px solid @borderLight@; selection-background-color: @selection@; selection-color: @selectionText@; outline: none; }
QCheckBox, QRadioButton { color: @text@; spacing: 6px; }
QCheckBox:disabled, QRadioButton:disabled { color: @textDisabled@; }
QCheckBox::indicator, QRadioButton::indicator, QAbstractItemView::indicator { width: 13px; height: 13px; background-color: @input@; border: 1px solid @borderLight@; }
QCheckBox::indicator, QAbstractItemView::indicator { border-radius: 2px; }
QRadioButton::indicator { border-radius: 7px; }
QCheckBox::indicator:hover, QCheckBox::indicator:focus, QRadioButton::indicator:hover, QRadioButton::indicator:focus { border-color: @accent@; }
QCheckBox::indicator:checked, QAbstractItemView::indicator:checked { image: url("@img-check-accent@"); background-color: @accent@; border-color: @accent@; }
QRadioButton::indicator:checked { background-color: @accent@; border: 3px solid @input@; }
QGroupBox { border: 1px solid @borderLight@; border-radius: 3px; margin-top: 8px; padding-top: 8px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0px 4px; color: @textDim@; }
QScrollBar:vertical { background-color: @panel@; width: 10px; margin: 0px; }
QScrollBar:horizontal { background-color: @panel@; height: 10px; margin: 0px; }
QScrollBar::handle { background-color: @borderLight@; border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background-color: @textDim@; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QAbstractItemView { color: @text@; background-color: @input@; alternate-background-color: @panel@; border: 1px solid @border@; selection-background-color: @selection@; selection-color: @selectionText@; outline: none; }
QTreeView::item, QListView::item { padding: 2px 0px; }
QTreeView::item:hover, QListView::item:hover { background-color: @hover@; }
QTreeView::item:selected, QListView::item:selected { background-color: @selection@; color: @selectionText@; }
QHeaderView::section { color: @textDim@; background-color: @panelHeader@; border: none; border-right: 1px solid @border@; border-bottom: 1px solid @border@; padding: 3px 6px; }
QTabWidget::pane { border: 1px solid @border@; }
QTabBar::tab { color: @textDim@; background: transparent; padding: 4px 12px; border-bottom: 2px solid transparent; }
QTabBar::tab:hover { color: @textBright@; }
QTabBar::tab:selected { color: @text@; border-bottom-color: @accent@; }
QSplitter::handle { background-color: @border@; }
QSplitter::handle:horizontal { width: 1px; }
QSplitter::handle:vertical { height: 1px; }
QSplitter::handle:hover { background-color: @accent@; }
QProgressBar { background-color: @input@; border: 1px solid @border@; border-radius: 2px; text-align: center; color: @text@; max-height: 10px; }
QProgressBar::chunk { background-color: @accent@; border-radius: 1px; }
QLabel { color: @text@; background: transparent; }
QLabel:disabled { color: @textDisabled@; }
QLabel[dim="true"] { color: @textDim@; }
QLabel[role="warning"] { color: @warning@; }
QLabel[role="error"] { color: @error@; }
QScrollArea { border: none; background: transparent; }
)qss");
}

} // namespace qv::ui::Theme
