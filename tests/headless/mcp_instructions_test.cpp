/*
 * Checks the instruction text the headless server hands out against the code it describes. That
 * text joins the base instructions, the tool argument guide and the JSON vocabulary. The helpers
 * read the text by its layout: a title follows an empty line, a guide entry opens with "tool
 * {keys}", and its notes are the following lines indented by two spaces. The tests compare those
 * entries with the tool catalogue, the required arguments and buildAcceptedKeys. They also run
 * every "Example" line through the tool it shows and check, by sampling the resulting keyframes,
 * that each ease word in an example changes the motion.
 */
#include "headless/mcp_instructions.h"
#include "headless/time_values.h"
#include "headless/tool_catalogue.h"
#include "headless/tool_messages.h"
#include "model/file/json_reading.h"
#include "model/file/property_json.h"
#include "model/layer.h"
#include "support/headless_session.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv::headless;

namespace {

// One tool of the guide: the line "tool {keys}: notes" and the indented lines below it.
struct GuideEntry
{
    // The tool name from the entry line.
    QString tool;
    // The keys exactly as written between the braces, with any "?" still attached.
    QStringList keys;
    // The entry line followed by its indented lines, joined with newlines.
    QString text;
};

// The lines that follow an empty line: the section titles.
QStringList titlesOf(const QString& text)
{
    // The loop starts at 1, so the first line of a text is never a title; a title is a non-empty
    // line right after an empty one.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList titles;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i - 1).isEmpty() && !lines.at(i).isEmpty())
            titles.append(lines.at(i));
    }
    return titles;
}

// Section title -> the tools of the entries under it, in written order.
QList<std::pair<QString, QList<GuideEntry>>> guideSections()
{
    // Captures the tool name and the text inside the first braces of an entry line.
    static const QRegularExpression entryLine(QStringLiteral("^([a-z_]+) \\{([^}]*)\\}"));
    QList<std::pair<QString, QList<GuideEntry>>> sections;
    const QStringList lines = toolArgumentGuide().split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // Titles are tested before entries, so a title line is never read as an entry.
        if (i > 0 && lines.at(i - 1).isEmpty() && !line.isEmpty()) {
            sections.append({line, {}});
            continue;
        }
        const QRegularExpressionMatch match = entryLine.match(line);
        if (!match.hasMatch())
            continue;
        // Keys are split on ", " and empty parts are dropped, so "{}" gives no keys.
        GuideEntry entry{match.captured(1), match.captured(2).split(QStringLiteral(", "), Qt::SkipEmptyParts), line};
        // The indented lines are consumed by advancing i, so they are not looked at again as
        // titles or entries.
        while (i + 1 < lines.size() && lines.at(i + 1).startsWith(QLatin1String("  ")))
            entry.text += QLatin1Char('\n') + lines.at(++i);
        // Entries before any title go into a section with an empty title, which the expected list
        // in the section test leaves no room for.
        if (sections.isEmpty())
            sections.append({QString(), {}});
        sections.last().second.append(entry);
    }
    return sections;
}

// All entries of the guide, section by section in written order.
QList<GuideEntry> guideEntries()
{
    QList<GuideEntry> entries;
    for (const auto& section : guideSections())
        entries += section.second;
    return entries;
}

// The keys written inside "label {…}" or "label [{…}]": the first word of each item at the top level of the braces.
QStringList bracedKeys(const QString& text, const QString& label)
{
    // The "label {" form is tried before "label [{". The scan starts just after the first brace
    // that follows the label. It tracks nesting so that commas inside inner braces do not split
    // items, and it stops at the closing brace at depth 0. For "x {a, b {c, d}, e?}" the items are
    // "a", " b {c, d}" and " e?", giving keys a, b and e.
    qsizetype at = text.indexOf(label + QStringLiteral(" {"));
    if (at < 0)
        at = text.indexOf(label + QStringLiteral(" [{"));
    if (at < 0)
        return {};
    at = text.indexOf(QLatin1Char('{'), at) + 1;
    QStringList items{QString()};
    for (int depth = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('}') && depth == 0)
            break;
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0)
            items.append(QString());
        else
            items.last() += c;
    }
    // The word pattern stops at any other character, so a trailing "?" is not part of the key. An
    // item with no leading word gives an empty key.
    static const QRegularExpression firstWord(QStringLiteral("^\\s*([A-Za-z_]+)"));
    QStringList keys;
    for (const QString& item : std::as_const(items))
        keys.append(firstWord.match(item).captured(1));
    return keys;
}

// Strips every "?" so marked keys compare with the catalogue's plain argument names.
QStringList withoutMarks(QStringList keys)
{
    for (QString& key : keys)
        key.remove(QLatin1Char('?'));
    return keys;
}

// Every "Example <kind>: <json>" line of the instructions.
QList<std::pair<QString, QString>> examples()
{
    // Every line starting with "Example" must fit the pattern, and any that does not is reported
    // as a failure. The kind is the lowercase word before the colon.
    static const QRegularExpression exampleLine(QStringLiteral("^Example ([a-z]+): (.*)$"));
    QList<std::pair<QString, QString>> found;
    for (const QString& line : serverInstructions().split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("Example")))
            continue;
        const QRegularExpressionMatch match = exampleLine.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        if (match.hasMatch())
            found.append({match.captured(1), match.captured(2)});
    }
    return found;
}

QJsonObject parsedExample(const QString& text)
{
    // A parse error and a non-object are reported as failures. An empty object is still returned,
    // so the caller continues.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << text.toStdString();
    EXPECT_TRUE(document.isObject()) << text.toStdString();
    return document.object();
}

// Every keyframe list inside an example: lists under "keyframes", and the lists of a "keyframes" object keyed by path.
void collectExampleKeyLists(const QJsonValue& value, const QString& under, QList<QJsonArray>* lists)
{
    if (value.isArray()) {
        if (under == QLatin1String("keyframes"))
            lists->append(value.toArray());
        for (const QJsonValue& element : value.toArray())
            collectExampleKeyLists(element, QString(), lists);
        return;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (under == QLatin1String("keyframes") && it.value().isArray())
            lists->append(it.value().toArray());
        else
            collectExampleKeyLists(it.value(), it.key(), lists);
    }
}

// The list read into a one-dimensional property (a vector key keeps its first number), sampled across its keys.
QList<double> sampledExampleKeys(QJsonArray keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QJsonObject key = keys.at(i).toObject();
        const QJsonValue v = key.value(QLatin1String("v"));
        key.insert(QStringLiteral("v"), v.isArray() ? v.toArray().at(0) : v);
        keys.replace(i, key);
    }
    QJsonValue resolved(keys);
    EXPECT_TRUE(resolveSpecTimes(resolved, qv::model::FrameRate{30, 1}, false));
    qv::model::Layer layer = qv::test::makeTestLayer(qv::model::LayerTypeNull, 1);
    qv::model::Property property = *layer.property(QStringLiteral("transform.rotation"));
    QList<QString> messages;
    qv::model::Reporter reporter;
    reporter.messages = &messages;
    reporter.strictness = qv::model::Strictness::Strict;
    EXPECT_TRUE(qv::model::keyframesFromJson(resolved.toArray(), &property, &reporter, QStringLiteral("keys")))
        << messages.join(QLatin1Char('\n')).toStdString();
    QList<double> samples;
    if (property.keyframes.isEmpty())
        return samples;
    const double first = property.keyframes.first().t;
    const double last = property.keyframes.last().t;
    for (int i = 0; i <= 64; ++i)
        samples.append(property.valueAtTime(first + (last - first) * i / 64.0).toDouble());
    return samples;
}

} // namespace

// Each text may contain only newlines and printable ASCII. Its length must lie strictly between
// 80% and 125% of its nominal size: for the base text of 2100, between 1680 and 2625. Base and
// guide end with "\n\n" and the vocabulary with one "\n", so the joined text has exactly one empty
// line between parts.
TEST(McpInstructions, AreAsciiOfTheirSizesAndJoinedWithOneEmptyLineBetween)
{
    const struct
    {
        const char* name;
        QString text;
        qsizetype size;
        const char* ending;
    } texts[] = {
        {"base", baseInstructions(), 2100, "\n\n"},
        {"guide", toolArgumentGuide(), 6500, "\n\n"},
        {"vocabulary", jsonVocabulary(), 8800, "\n"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        for (const QChar c : t.text)
            ASSERT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() < 0x7f)) << int(c.unicode());
        EXPECT_GT(t.text.size(), t.size * 4 / 5);
        EXPECT_LT(t.text.size(), t.size * 5 / 4);
        EXPECT_TRUE(t.text.endsWith(QLatin1String(t.ending)));
        // One empty line between the parts and none at their start: no part opens or ends with a second one.
        EXPECT_FALSE(t.text.startsWith(QLatin1Char('\n')));
        EXPECT_FALSE(t.text.endsWith(QLatin1String(t.ending) + QLatin1Char('\n')));
    }
    // The server's text is exactly the three parts joined in this order.
    EXPECT_EQ(serverInstructions(), baseInstructions() + toolArgumentGuide() + jsonVocabulary());
}

TEST(McpInstructions, BaseHasItsFirstLineAndSevenPoints)
{
    // The base text ending in "\n\n" splits into ten lines: the opening line, seven bullets, and
    // two empty strings at indices 8 and 9.
    const QStringList lines = baseInstructions().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.at(0), QStringLiteral("This server drives one Frayline project without its window."));
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(lines.at(i).startsWith(QLatin1String("- "))) << i;
    EXPECT_EQ(lines.at(2), QStringLiteral("- Compositions and layers are named by id or by name. Times are seconds, a "
                                          "timecode \"0:00:01:15\" or {\"frame\": n}. Positions are pixels from the "
                                          "top-left corner of the composition; a layer with a parent takes its "
                                          "position in the parent's own pixels (see parent in LAYER SPEC)."));
    EXPECT_EQ(lines.at(4), QStringLiteral("- Effects: list_effects gives match names and parameters; add_effects / "
                                          "modify_effects apply and change them. Masks: add_masks."));
    // Index 6 holds the sixth bullet, because bullets start at index 1.
    const QString sixth = lines.at(6);
    // A call that changes nothing makes no step, so the instructions say how its answer tells it.
    EXPECT_TRUE(sixth.startsWith(QStringLiteral(
        "- Every editing call that changes something is one undo step (undo / redo); a call that changes nothing "
        "makes no step and answers \"changed\": false with the note \"Nothing changed, so no undo step was made.\", "
        "so the next undo takes back the edit before it. A call that fails changes nothing. batch runs several "
        "editing calls as one step. The JSON is validated key by key: an unknown key is an error that lists the "
        "accepted keys.")));
    // A batch whose render fails after its commit answers with an error, yet its edits are in place.
    EXPECT_TRUE(sixth.contains(QLatin1String("the edits stay (one undo step)")));
    EXPECT_TRUE(sixth.contains(QLatin1String("do not repeat them")));
}

TEST(McpInstructions, GuideHasItsTitlesAndEachToolInItsSection)
{
    const QStringList lines = toolArgumentGuide().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.at(0), QStringLiteral("FRAYLINE TOOL ARGUMENTS"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Every key is validated: an unknown key is an error that lists the accepted "
                                          "keys, and then nothing is changed."));

    // The sections in written order, with their tools in written order; REFERENCES holds no
    // entries.
    const QList<std::pair<QString, QStringList>> expected = {
        {"REFERENCES", {}},
        {"PROJECT", {"open_project", "save_project", "new_project", "project_info", "import_footage", "list_items"}},
        {"COMPOSITIONS",
         {"create_composition", "get_composition", "modify_composition", "set_work_area", "add_markers"}},
        {"LAYERS",
         {"add_layers", "modify_layers", "delete_layers", "duplicate_layers", "arrange_layers", "precompose"}},
        {"PROPERTIES", {"get_properties", "set_properties"}},
        {"EFFECTS AND MASKS", {"list_effects", "add_effects", "modify_effects", "add_masks"}},
        {"LOOKING AND RENDERING", {"render_frame", "render_contact_sheet", "render_video"}},
        {"HISTORY", {"undo", "redo", "batch"}},
    };
    QList<std::pair<QString, QStringList>> written;
    for (const auto& [title, entries] : guideSections()) {
        QStringList tools;
        for (const GuideEntry& entry : entries)
            tools.append(entry.tool);
        written.append({title, tools});
    }
    EXPECT_EQ(written, expected);
}

TEST(McpInstructions, GuideEntriesNameEveryCatalogueToolOnceWithExactlyItsArguments)
{
    QStringList seen;
    // Each entry must name a catalogue tool, appear only once, and list the argument names in
    // catalogue order, since QStringList equality is ordered.
    for (const GuideEntry& entry : guideEntries()) {
        SCOPED_TRACE(entry.text.toStdString());
        const ToolSpec* tool = findTool(entry.tool);
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(seen.contains(entry.tool));
        seen.append(entry.tool);
        EXPECT_EQ(withoutMarks(entry.keys), tool->argumentNames());
        // "?" marks exactly the keys the catalogue does not require.
        for (const QString& key : entry.keys) {
            const QString name = withoutMarks({key}).first();
            // The key with its "?" removed, used to look it up among the required names.
            EXPECT_EQ(key.endsWith(QLatin1Char('?')), !tool->requiredNames().contains(name)) << key.toStdString();
        }
    }
    // The guide groups the tools by section, so only the set is compared.
    QStringList catalogue;
    for (const ToolSpec& tool : toolCatalogue())
        catalogue.append(tool.name);
    // Both lists are sorted so that any missing or extra tool shows as a difference.
    seen.sort();
    catalogue.sort();
    EXPECT_EQ(seen, catalogue);
}

// Each row gives a tool, the label whose braces are read in its guide notes, and the
// buildAcceptedKeys context those keys must equal, in order.
TEST(McpInstructions, NestedKeyListsAreTheAcceptedKeys)
{
    const struct
    {
        const char* tool;
        const char* label;
        const char* context;
    } lists[] = {
        {"modify_composition", "motionBlur", "motionBlur"},
        {"add_markers", "markers", "marker"},
        {"modify_layers", "layers", "modify_layers.layer"},
        {"modify_layers", "switches", "switches"},
        {"set_properties", "properties", "set_properties.property"},
        {"modify_effects", "effects", "modify_effects.effect"},
        {"render_video", "output", "render_video.output"},
        {"render_video", "gif", "render_video.output.gif"},
        {"render_video", "settings", "render_video.settings"},
        {"batch", "operations", "batch.operation"},
    };
    // The accepted-key map is built once and shared by all rows.
    const QMap<QString, QStringList> accepted = buildAcceptedKeys();
    const QList<GuideEntry> entries = guideEntries();
    for (const auto& list : lists) {
        SCOPED_TRACE(std::string(list.tool) + " " + list.label);
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                        [&](const GuideEntry& e) { return e.tool == QLatin1String(list.tool); });
        ASSERT_NE(entry, entries.cend());
        const QString label = QString::fromLatin1(list.label);
        // The tool's own braces come first, so the label is looked up behind them.
        const QString notes = entry->text.mid(entry->text.indexOf(QLatin1Char('}')) + 1);
        EXPECT_EQ(bracedKeys(notes, label), accepted.value(QString::fromLatin1(list.context)));
    }
    // The layer spec lists the same switches as modify_layers.
    EXPECT_EQ(bracedKeys(jsonVocabulary(), QStringLiteral("switches")), accepted.value(QStringLiteral("switches")));
}

TEST(McpInstructions, VocabularyHasItsTitlesInOrder)
{
    // The first three vocabulary lines are fixed.
    const QStringList lines = jsonVocabulary().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.at(0), QStringLiteral("FRAYLINE JSON VOCABULARY (format \"qvfray\", version 1)"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Every key is validated: an unknown key is an error that lists the accepted "
                                          "keys."));
    EXPECT_EQ(lines.at(2), QStringLiteral("Times are seconds of composition time. Positions are pixels, origin "
                                          "top-left. Layer index 0 = top."));

    // Ten titles are expected. The third carries more text after "PROPERTY PATHS", so it is cut to
    // that prefix before the comparison.
    QStringList titles = titlesOf(jsonVocabulary());
    ASSERT_EQ(titles.size(), 10);
    EXPECT_TRUE(titles.at(2).startsWith(QLatin1String("PROPERTY PATHS")));
    titles[2] = QStringLiteral("PROPERTY PATHS");
    const QStringList expected = {"LAYER SPEC (add_layers)",
                                  "PROPERTY VALUE (set_properties: {\"<property path>\": value-or-object})",
                                  "PROPERTY PATHS",
                                  "MASK (add_masks)",
                                  "EFFECT (add_effects)",
                                  "SHAPE (contents)",
                                  "TEXT ANIMATOR (text.animators)",
                                  "MARKER",
                                  "PROJECT FILE",
                                  "CLIPBOARD FRAGMENT"};
    EXPECT_EQ(titles, expected);

    // The keyframe stands inside the property-value section.
    const QString text = jsonVocabulary();
    // indexOf gives -1 for a missing "KEYFRAME" header, which fails the first comparison, so the
    // header must exist and sit between the two titles.
    const qsizetype keyframe = text.indexOf(QLatin1String("\nKEYFRAME: "));
    EXPECT_GT(keyframe, text.indexOf(QLatin1String("\nPROPERTY VALUE ")));
    EXPECT_LT(keyframe, text.indexOf(QLatin1String("\nPROPERTY PATHS")));
}

// Creates "Main" and a solid called "Target" through the tools, then records the composition id
// and the new layer's id from the add_layers answer. The examples address the layer either by
// these ids or by the name "Target".
class McpInstructionExamples : public qv::test::HeadlessSessionTest
{
protected:
    void SetUp() override
    {
        const auto created = call("create_composition", R"({"name": "Main"})");
        ASSERT_TRUE(created.ok()) << created.error.toStdString();
        const auto target = call("add_layers", R"({"layers": {"type": "solid", "name": "Target"}})");
        ASSERT_TRUE(target.ok()) << target.error.toStdString();
        comp = target.value.value(QLatin1String("comp")).toInteger();
        layer = target.value.value(QLatin1String("layers"))
                    .toArray()
                    .at(0)
                    .toObject()
                    .value(QLatin1String("id"))
                    .toInteger();
    }

    // Passes a built QJsonObject to the session, so an example can be embedded without turning it
    // back into text.
    Session::Result callWith(const char* tool, QJsonObject arguments)
    {
        return session.call(QString::fromLatin1(tool), arguments);
    }

    qint64 comp = 0;
    qint64 layer = 0;
};

// Examples run one after another on the same project, so each sees the edits of the ones before
// it. Layer examples become add_layers specs, and effect and mask examples go onto "Target" by
// name. A marker example is sent as a one-item list with no "comp", so it relies on the project
// holding one composition. Property examples go straight to setPropertiesFromSpec on the recorded
// layer, and an unknown kind fails.
TEST_F(McpInstructionExamples, EveryExampleIsAcceptedByTheToolItShowsInput)
{
    const QJsonValue target(QStringLiteral("Target"));
    QStringList kinds;
    for (const auto& [kind, text] : examples()) {
        SCOPED_TRACE((kind + QStringLiteral(": ") + text).toStdString());
        const QJsonObject example = parsedExample(text);
        kinds.append(kind);
        Session::Result result;
        if (kind == QLatin1String("layer")) {
            result = callWith("add_layers", {{QStringLiteral("layers"), example}});
        } else if (kind == QLatin1String("effect")) {
            result =
                callWith("add_effects", {{QStringLiteral("layers"), target}, {QStringLiteral("effects"), example}});
        } else if (kind == QLatin1String("mask")) {
            result = callWith("add_masks", {{QStringLiteral("layers"), target}, {QStringLiteral("masks"), example}});
        } else if (kind == QLatin1String("marker")) {
            result = callWith("add_markers", {{QStringLiteral("markers"), QJsonArray{example}}});
        } else if (kind == QLatin1String("properties")) {
            // The property-value form as the project reads it, keyed by path.
            QList<QString> messages;
            const bool set = project().setPropertiesFromSpec(comp, layer, example, &messages);
            EXPECT_TRUE(set) << messages.join(QLatin1Char('\n')).toStdString();
            continue;
        } else {
            ADD_FAILURE() << "no check for this kind of example";
            continue;
        }
        EXPECT_TRUE(result.ok()) << result.error.toStdString();
    }
    // Every section that promises an example has one.
    for (const char* kind : {"layer", "effect", "mask", "marker", "properties"})
        EXPECT_TRUE(kinds.contains(QLatin1String(kind))) << kind;
    // The layer section is expected to carry at least four examples.
    EXPECT_GE(kinds.count(QStringLiteral("layer")), 4);
}

// For each key that has an "ease", the key list is sampled with and without that ease, and the two
// curves must differ. At least three eased keys must be found across all examples.
TEST(McpInstructions, EveryEaseWordInTheExamplesChangesTheMotion)
{
    int eased = 0;
    for (const auto& [kind, text] : examples()) {
        QList<QJsonArray> lists;
        collectExampleKeyLists(parsedExample(text), QString(), &lists);
        for (const QJsonArray& keys : std::as_const(lists)) {
            const QList<double> asWritten = sampledExampleKeys(keys);
            for (qsizetype i = 0; i < keys.size(); ++i) {
                QJsonObject key = keys.at(i).toObject();
                if (!key.contains(QLatin1String("ease")))
                    continue;
                ++eased;
                SCOPED_TRACE((text + QStringLiteral(" key ") + QString::number(i)).toStdString());
                key.remove(QStringLiteral("ease"));
                // A copy in which only this key loses its ease, so the eases of the other keys
                // still apply.
                QJsonArray plain = keys;
                plain.replace(i, key);
                EXPECT_NE(sampledExampleKeys(plain), asWritten) << "the ease changes nothing";
            }
        }
    }
    EXPECT_GE(eased, 3);
}

TEST(McpInstructions, SayWhichSideOfAKeyEachEaseSetsAndWhosePixelsAParentedPositionIsIn)
{
    const QString vocabulary = jsonVocabulary();
    const qsizetype keyframe = vocabulary.indexOf(QLatin1String("\nKEYFRAME: "));
    // The KEYFRAME line alone, from its leading newline up to the next newline.
    const QString keyText = vocabulary.mid(keyframe, vocabulary.indexOf(QLatin1Char('\n'), keyframe + 1) - keyframe);
    for (const char* words : {"easeIn slows the change arriving at the key", "easeOut the change leaving it",
                              "easyEase both sides", "easeOut on a last key changes nothing"})
        EXPECT_TRUE(keyText.contains(QLatin1String(words))) << words;

    // The instructions and the tool's own description both say it.
    EXPECT_TRUE(vocabulary.contains(QLatin1String("With a parent, the layer's position")));
    EXPECT_TRUE(toolArgumentGuide().contains(
        QLatin1String("A spec with a parent gives its position in the parent's pixels, not the composition's.")));
    // The catalogue description of the "layers" argument of add_layers must carry the same note
    // about parented positions.
    const ToolSpec* tool = findTool(QStringLiteral("add_layers"));
    ASSERT_NE(tool, nullptr);
    QString layers;
    for (const ToolArgSpec& argument : tool->arguments) {
        if (argument.name == QLatin1String("layers"))
            layers = argument.description;
    }
    EXPECT_TRUE(layers.contains(QLatin1String("in a spec with a \"parent\": there they are the parent's own pixels")))
        << layers.toStdString();
}
