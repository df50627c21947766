/*
 * Checks how Session::open reports a project file that is not a whole project: empty or blank
 * files, files cut off partway through the text, and text the JSON parser rejects for other
 * reasons. The fixture writes a real project through a Session to get genuine bytes, and the tests
 * then cut those bytes at chosen points. The expected message is built from the path in native
 * separators and a reason. That reason is either fixed wording, the size of the cut bytes, or the
 * parser's own error string. The last test adds a sentence pointing at the Auto-Save folder once a
 * copy named after this project is there.
 */
#include "services/session.h"

#include "support/session_fixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>

using qv::services::OpResult;
using qv::services::Session;

namespace {

class DamagedProjectFiles : public qv::test::SessionFixture
{
protected:
    // The bytes of a saved project with one composition, as a program writing it would have left them.
    QByteArray savedProjectBytes()
    {
        // Writes one edited project through a real Session, so the cases cut genuine output. If
        // the file can't be read back, this returns empty bytes, which the first test's size check
        // would catch.
        Session writer;
        edit(writer);
        const QString file = path(QStringLiteral("whole/Whole.qvfray"));
        EXPECT_TRUE(writer.saveAs(file).ok());
        QFile saved(file);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    }

    // Builds the expected open message: the path in native separators and the reason in
    // parentheses. When an auto-save sentence is expected, the caller appends it.
    static QString damagedOpenMessage(const QString& file, const QString& reason)
    {
        return QStringLiteral("%1 is not a Frayline project (%2).").arg(QDir::toNativeSeparators(file), reason);
    }

    static QString damagedOpenParserText(const QByteArray& bytes)
    {
        // Runs the same Qt parser over the bytes, so the expected text is whatever QJsonDocument
        // reports rather than wording fixed in the test.
        QJsonParseError error;
        QJsonDocument::fromJson(bytes, &error);
        return error.errorString();
    }
};

} // namespace

TEST_F(DamagedProjectFiles, EmptyAndCutOffFilesAreCalledDamagedWithTheByteWhereTheyEnd)
{
    const QByteArray whole = savedProjectBytes();
    // Guards that the writer produced a real project, so each cut below falls inside its text.
    ASSERT_GT(whole.size(), 200);
    const qsizetype lastBrace = whole.lastIndexOf('}');
    const struct
    {
        const char* label;
        QByteArray bytes;
        const char* reason; // empty: cut off at the file's size
    } cases[] = {
        {"empty", QByteArray(), "the file is empty"},
        {"only blanks", QByteArray(" \n\t\n"), "the file is empty"},
        {"first byte", whole.left(1), ""},
        {"inside a key", whole.left(whole.indexOf('"') + 3), ""},
        {"after a colon", whole.left(whole.indexOf(':') + 1), ""},
        {"in the middle", whole.left(whole.size() / 2), ""},
        {"before the last brace", whole.left(lastBrace), ""},
        {"inside a number", QByteArray("{\"format\": \"qvfray\", \"version\": 1"), ""},
        {"inside a literal", QByteArray("{\"format\": \"qvfray\", \"flag\": tr"), ""},
        {"inside an escape", QByteArray("{\"format\": \"qv\\"), ""},
    };
    Session session;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = path(QStringLiteral("cut/Shot.qvfray"));
        // One path and one session serve every case. Each case overwrites the file, and a failed
        // open must leave the session with no file path, which is checked below.
        ASSERT_TRUE(writeFile(file, c.bytes));
        // Blank-only files count as empty. Every other case expects the cut position to equal the
        // bytes' size; for example, whole.left(1) must give "cut off at byte 1".
        const QString reason =
            *c.reason ? QString::fromLatin1(c.reason)
                      : QStringLiteral("the file is damaged: it is cut off at byte %1").arg(c.bytes.size());
        const OpResult result = session.open(file);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.message, damagedOpenMessage(file, reason));
        EXPECT_TRUE(session.filePath().isEmpty());
    }
}

TEST_F(DamagedProjectFiles, FaultsOfTheTextItselfKeepTheParsersWords)
{
    // Whole texts with a fault before their end: a missing colon, a trailing comma, a bad literal,
    // or extra text after the object. None is a truncation, so the parser's own message is
    // expected unchanged.
    const QByteArray notCut[] = {
        "hello",
        "{ not json",
        "{\"format\": x}",
        "{\"format\": \"qvfray\",}",
        "{\"format\" \"qvfray\"}",
        "{\"format\": \"qvfray\"} trailing",
        "{\"a\": [1 2]}",
        "{\"a\": truth}",
    };
    Session session;
    for (const QByteArray& bytes : notCut) {
        SCOPED_TRACE(bytes.toStdString());
        const QString file = path(QStringLiteral("faulty/Shot.qvfray"));
        ASSERT_TRUE(writeFile(file, bytes));
        // Auto-save copies beside it change nothing: the file was written whole, just not as a project.
        ASSERT_TRUE(writeFile(path(QStringLiteral("faulty/Auto-Save/Shot auto-save 1.qvfray")), "{}"));
        EXPECT_EQ(session.open(file).message, damagedOpenMessage(file, damagedOpenParserText(bytes)));
    }
}

TEST_F(DamagedProjectFiles, AutoSaveCopiesOfADamagedFileAreNamedWithTheirFolder)
{
    const QByteArray whole = savedProjectBytes();
    const QString file = path(QStringLiteral("work/Shot.qvfray"));
    const QString copies = QDir(QFileInfo(file).absolutePath()).filePath(QStringLiteral("Auto-Save"));
    const QString sentence =
        QStringLiteral(" Auto-save copies of it are kept in %1.").arg(QDir::toNativeSeparators(copies));
    // The file is written as whole.left(40) below, so the cut-off reason names byte 40.
    const QString cutReason = QStringLiteral("the file is damaged: it is cut off at byte 40");
    Session session;

    // Copies of another project in the same folder are not this one's.
    ASSERT_TRUE(writeFile(QDir(copies).filePath(QStringLiteral("Other auto-save 1.qvfray")), whole));
    // A copy belonging only to another project adds no sentence.
    ASSERT_TRUE(writeFile(file, whole.left(40)));
    EXPECT_EQ(session.open(file).message, damagedOpenMessage(file, cutReason));

    // Once a copy named after Shot exists, the sentence is appended both for a cut file and, after
    // the next write, for an empty one.
    ASSERT_TRUE(writeFile(QDir(copies).filePath(QStringLiteral("Shot auto-save 3.qvfray")), whole));
    EXPECT_EQ(session.open(file).message, damagedOpenMessage(file, cutReason) + sentence);
    ASSERT_TRUE(writeFile(file, QByteArray()));
    EXPECT_EQ(session.open(file).message, damagedOpenMessage(file, QStringLiteral("the file is empty")) + sentence);

    // The copy itself opens: that is where the work is.
    EXPECT_TRUE(session.open(QDir(copies).filePath(QStringLiteral("Shot auto-save 3.qvfray"))).ok());
}
