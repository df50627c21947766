// PreferencesDialog: the Preferences window, a list of pages beside the page's controls. It edits a copy of the
// window's preferences and hands the edited record back through applied(); it touches no settings and no service.
#pragma once

#include "app/preferences.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace qv::ui {

class ColorButton;

class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PreferencesDialog(const Preferences& preferences, QWidget* parent = nullptr);

    // The defaults, then every field the controls show.
    Preferences preferences() const;
    void setPreferences(const Preferences& preferences);
    // An id that names no page changes nothing.
    void selectPage(const QString& id);
    void updateCacheLabel();

    // The installed memory the cache slider is sized by; 0 when unknown.
    // The pages' ids in the list's order, and a page's translated title (the id itself when unknown).
    static QStringList pageIds();
    static QString pageTitle(const QString& id);

    static qint64 installedMemory();
    // Tests stand a figure in for the installed memory, 0 for unknown; a negative figure gives the real one back.
    static void setInstalledMemoryForTesting(qint64 bytes);

signals:
    // Apply or OK was pressed; the receiver reads preferences() while the dialog still exists.
    void applied();

private:
    QWidget* addPage(const QString& id);
    QFormLayout* addForm(QWidget* page, bool growFields);
    void buildGeneralPage();
    void buildPreviewsPage();
    void buildDisplayPage();
    void buildImportPage();
    void buildOutputPage();
    void buildGridsPage();
    void buildAutosavePage();
    void buildPerformancePage();
    void buildAudioPage();
    void buildScriptingPage();
    void buildUpdatesPage();
    void resetLabels();
    void chooseOutputFolder();

    qint64 m_memory = 0;
    int m_cacheSteps = 0;
    QListWidget* m_pageList = nullptr;
    QStackedWidget* m_stack = nullptr;
    QStringList m_pageIds;

    QComboBox* m_theme = nullptr;
    QComboBox* m_showTimecode = nullptr;
    QSpinBox* m_undoLevels = nullptr;
    QSlider* m_cacheSlider = nullptr;
    QLabel* m_cacheLabel = nullptr;
    QComboBox* m_adaptiveResolution = nullptr;
    QSpinBox* m_motionPathKeys = nullptr;
    QCheckBox* m_thumbnails = nullptr;
    QTableWidget* m_labels = nullptr;
    QList<ColorButton*> m_labelColors;
    QDoubleSpinBox* m_stillDuration = nullptr;
    QDoubleSpinBox* m_sequenceFps = nullptr;
    QLineEdit* m_outputFolder = nullptr;
    QComboBox* m_outputTemplate = nullptr;
    // Items the lists were built with; a stored value none of them carries is added behind them.
    int m_builtTemplates = 0;
    ColorButton* m_gridColor = nullptr;
    QSpinBox* m_gridSpacing = nullptr;
    QSpinBox* m_gridSubdivisions = nullptr;
    ColorButton* m_guideColor = nullptr;
    QSpinBox* m_actionSafe = nullptr;
    QSpinBox* m_titleSafe = nullptr;
    QCheckBox* m_autosaveEnabled = nullptr;
    QSpinBox* m_autosaveMinutes = nullptr;
    QSpinBox* m_autosaveCopies = nullptr;
    QSpinBox* m_renderThreads = nullptr;
    QComboBox* m_audioDevice = nullptr;
    int m_builtDevices = 0;
    QSpinBox* m_expressionBudget = nullptr;
    QCheckBox* m_autoCheckUpdates = nullptr;
    QComboBox* m_updateChannel = nullptr;
};

} // namespace qv::ui
