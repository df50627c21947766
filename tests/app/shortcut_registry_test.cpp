// The shortcut registry: first registration wins, one key sequence per command window-wide, and the stored overrides
// across a restart.
#include "app/shortcut_registry.h"

#include "support/temp_environment.h"

#include <QAction>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace shortcut_registry_test {

using qv::ui::ShortcutRegistry;

using Keys = QList<QKeySequence>;

QKeySequence keys(const char* text)
{
    return QKeySequence::fromString(QLatin1String(text), QKeySequence::PortableText);
}

// The group as stored: key to value.
QMap<QString, QString> storedShortcuts()
{
    QSettings store;
    store.beginGroup(QStringLiteral("shortcuts"));
    QMap<QString, QString> values;
    for (const QString& key : store.childKeys())
        values.insert(key, store.value(key).toString());
    return values;
}

void storeShortcuts(const QMap<QString, QString>& values)
{
    QSettings store;
    store.beginGroup(QStringLiteral("shortcuts"));
    store.remove(QString());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.setValue(it.key(), it.value());
}

class ShortcutRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        start();
    }

    // A fresh start: new actions with their built-in defaults, registered in menu order.
    void start()
    {
        owner = std::make_unique<QObject>();
        registry = new ShortcutRegistry(owner.get());
        save = command("app.save", {keys("Ctrl+S"), keys("F12")});
        quit = command("app.quit", {keys("Ctrl+Q")});
        undo = command("app.undo", {keys("Ctrl+Z")});
        render = command("panels.render", {});
    }

    QAction* command(const char* id, const Keys& defaults)
    {
        auto* action = new QAction(QString::fromLatin1(id), owner.get());
        action->setObjectName(QLatin1String(id));
        action->setShortcuts(defaults);
        registry->registerAction(action, QStringLiteral("fy_ui"), QStringLiteral("File > ") + action->text());
        return action;
    }

    qv::test::InProcessEnvironment environment;
    std::unique_ptr<QObject> owner;
    ShortcutRegistry* registry = nullptr;
    QAction* save = nullptr;
    QAction* quit = nullptr;
    QAction* undo = nullptr;
    QAction* render = nullptr;
};

TEST_F(ShortcutRegistryTest, FirstRegistrationWinsAndDeadEntriesDropOut)
{
    auto* second = new QAction(owner.get());
    second->setObjectName(QStringLiteral("app.save"));
    second->setShortcut(keys("Ctrl+Alt+S"));
    registry->registerAction(second, QStringLiteral("fy_ui_panels"), QStringLiteral("Edit > Save"));
    auto* nameless = new QAction(owner.get());
    registry->registerAction(nameless, QStringLiteral("fy_ui"), QStringLiteral("File > Nameless"));
    registry->registerAction(nullptr, QStringLiteral("fy_ui"), QString());

    ASSERT_EQ(registry->entries().size(), 4);
    const qv::ui::ShortcutEntry* entry = registry->entry(QStringLiteral("app.save"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->action, save);
    EXPECT_EQ(entry->sourceTag, QStringLiteral("fy_ui"));
    EXPECT_EQ(entry->menuPath, QStringLiteral("File > app.save"));
    EXPECT_EQ(entry->defaults, (Keys{keys("Ctrl+S"), keys("F12")}));
    EXPECT_EQ(registry->defaultShortcut(QStringLiteral("app.save")), keys("Ctrl+S"));
    EXPECT_FALSE(registry->entry(QStringLiteral("App.save")));
    // The second action's key is no command's as far as the registry knows.
    EXPECT_EQ(registry->conflictFor(QStringLiteral("app.quit"), keys("Ctrl+Alt+S")), QString());

    // A destroyed action leaves a dead entry that holds no key and takes none.
    delete undo;
    ASSERT_TRUE(registry->entry(QStringLiteral("app.undo")));
    EXPECT_EQ(registry->currentShortcut(QStringLiteral("app.undo")), QKeySequence());
    EXPECT_EQ(registry->conflictFor(QStringLiteral("app.quit"), keys("Ctrl+Z")), QString());
    EXPECT_FALSE(registry->assign(QStringLiteral("app.undo"), keys("Ctrl+Y"), true));
    registry->saveOverrides();
    EXPECT_TRUE(storedShortcuts().isEmpty());
}

TEST_F(ShortcutRegistryTest, ConflictsAreWindowWide)
{
    render->setShortcut(keys("Ctrl+M"));
    struct Case
    {
        const char* id;
        QKeySequence sequence;
        const char* holder;
    } const cases[] = {
        {"app.quit", keys("Ctrl+S"), "app.save"},
        {"app.quit", keys("F12"), "app.save"},  // any of a command's shortcuts
        {"app.save", keys("Ctrl+M"), "panels.render"},  // a panel's command too
        {"app.save", keys("Ctrl+S"), ""},  // its own key is no conflict
        {"app.quit", QKeySequence(), ""},
        {"app.nothing", keys("Ctrl+S"), ""},
        {"app.quit", keys("Ctrl+K"), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry->conflictFor(QLatin1String(c.id), c.sequence), QLatin1String(c.holder))
            << c.id << " " << c.sequence.toString().toStdString();
    }
}

TEST_F(ShortcutRegistryTest, AssignRefusesAHeldKeyUnlessTakingItOver)
{
    QSignalSpy changed(registry, &ShortcutRegistry::changed);
    undo->setShortcuts({keys("Ctrl+Z"), keys("Alt+Backspace")});

    EXPECT_FALSE(registry->assign(QStringLiteral("app.undo"), keys("Ctrl+S"), false));
    EXPECT_EQ(save->shortcuts(), (Keys{keys("Ctrl+S"), keys("F12")}));
    EXPECT_EQ(undo->shortcuts(), (Keys{keys("Ctrl+Z"), keys("Alt+Backspace")}));
    EXPECT_FALSE(registry->assign(QStringLiteral("app.nothing"), keys("Ctrl+K"), true));
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(registry->assign(QStringLiteral("app.undo"), keys("Ctrl+S"), true));
    EXPECT_EQ(save->shortcuts(), (Keys{keys("F12")}));
    EXPECT_EQ(undo->shortcuts(), (Keys{keys("Ctrl+S")}));
    EXPECT_EQ(registry->currentShortcut(QStringLiteral("app.undo")), keys("Ctrl+S"));
    EXPECT_EQ(changed.count(), 1);

    // An empty sequence clears every shortcut, whatever takeOver says.
    EXPECT_TRUE(registry->assign(QStringLiteral("app.save"), QKeySequence(), false));
    EXPECT_TRUE(save->shortcuts().isEmpty());
    EXPECT_TRUE(registry->assign(QStringLiteral("app.quit"), QKeySequence(), true));
    EXPECT_TRUE(quit->shortcuts().isEmpty());
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ShortcutRegistryTest, OnlyChangedCommandsAreStoredAndComeBackAfterARestart)
{
    storeShortcuts({{"app.save", "Ctrl+Shift+S"}, {"app.gone", "Ctrl+G"}});
    registry->saveOverrides();
    EXPECT_TRUE(storedShortcuts().isEmpty()) << "defaults are not stored and earlier keys go";

    ASSERT_TRUE(registry->assign(QStringLiteral("app.quit"), QKeySequence(), false));
    ASSERT_TRUE(registry->assign(QStringLiteral("app.save"), keys("Ctrl+S"), false));
    ASSERT_TRUE(registry->assign(QStringLiteral("app.undo"), keys("Ctrl+Z"), false));
    registry->saveOverrides();
    // Losing a second default is a change too, and only the primary key is written; undo is back at its default.
    const QMap<QString, QString> expected{{"app.quit", ""}, {"app.save", "Ctrl+S"}};
    EXPECT_EQ(storedShortcuts(), expected);

    storeShortcuts({{"app.quit", ""}, {"app.save", "Ctrl+Shift+S"}, {"app.gone", "Ctrl+G"}, {"app.undo", "Nonsense+"}});
    start();
    QSignalSpy changed(registry, &ShortcutRegistry::changed);
    registry->loadOverrides();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(quit->shortcuts().isEmpty());
    EXPECT_EQ(save->shortcuts(), (Keys{keys("Ctrl+Shift+S")}));
    EXPECT_TRUE(undo->shortcuts().isEmpty()) << "text that names no key leaves no shortcut";
    EXPECT_EQ(registry->defaultShortcut(QStringLiteral("app.quit")), keys("Ctrl+Q"));

    // The unknown command's key goes with the next save.
    registry->saveOverrides();
    EXPECT_FALSE(storedShortcuts().contains(QStringLiteral("app.gone")));
    EXPECT_EQ(storedShortcuts().value(QStringLiteral("app.quit"), QStringLiteral("absent")), QString());
}

TEST_F(ShortcutRegistryTest, OverridesThatMeetAHeldKeyAtLoadAreLeftWithoutOne)
{
    // Overrides free each other's keys: quit takes undo's default while undo moves elsewhere.
    storeShortcuts({{"app.quit", "Ctrl+Z"}, {"app.undo", "Ctrl+U"}});
    registry->loadOverrides();
    EXPECT_EQ(quit->shortcuts(), (Keys{keys("Ctrl+Z")}));
    EXPECT_EQ(undo->shortcuts(), (Keys{keys("Ctrl+U")}));

    // Two overrides of one key: the first registered gets it. An override equal to a default that stays: none.
    storeShortcuts({{"app.undo", "Ctrl+K"}, {"panels.render", "Ctrl+K"}, {"app.quit", "F12"}});
    start();
    registry->loadOverrides();
    EXPECT_EQ(undo->shortcuts(), (Keys{keys("Ctrl+K")}));
    EXPECT_TRUE(render->shortcuts().isEmpty());
    EXPECT_TRUE(quit->shortcuts().isEmpty());
    EXPECT_EQ(save->shortcuts(), (Keys{keys("Ctrl+S"), keys("F12")}));

    // An unrelated save keeps the keys that could not be applied, rather than storing "no shortcut" for them.
    ASSERT_TRUE(registry->assign(QStringLiteral("app.save"), keys("Ctrl+Alt+S"), false));
    registry->saveOverrides();
    const QMap<QString, QString> kept{
        {"app.undo", "Ctrl+K"}, {"panels.render", "Ctrl+K"}, {"app.quit", "F12"}, {"app.save", "Ctrl+Alt+S"}};
    EXPECT_EQ(storedShortcuts(), kept);

    // Once the user assigns such a command, its new choice is what is stored.
    ASSERT_TRUE(registry->assign(QStringLiteral("panels.render"), keys("Ctrl+R"), false));
    ASSERT_TRUE(registry->assign(QStringLiteral("app.quit"), QKeySequence(), false));
    registry->saveOverrides();
    EXPECT_EQ(storedShortcuts().value(QStringLiteral("panels.render")), QStringLiteral("Ctrl+R"));
    EXPECT_EQ(storedShortcuts().value(QStringLiteral("app.quit"), QStringLiteral("absent")), QString());
}

} // namespace shortcut_registry_test

