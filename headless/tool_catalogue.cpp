/*
 * Holds the tool catalogue as a constant table of tools and their arguments, turns it once into
 * ToolSpec values, and answers lookups, JSON input schemas and argument checks from that one list.
 * buildCatalogue copies each row into QStrings and appends the names of the batchable tools to the
 * batch tool's description. toolCatalogue caches the result in a function-local static built on
 * first use, and findTool, batchStepTools, toolInputSchema and checkToolArguments all read that
 * cached list. Adding a tool or argument means adding a row to kTools; everything else follows
 * from it.
 */
#include "headless/tool_catalogue.h"

#include "headless/headless_text_p.h"
#include "headless/tool_messages.h"

#include <QJsonArray>
#include <QJsonObject>

#include <initializer_list>

namespace qv::headless {

namespace {

// One row of the table below; texts are ASCII.
struct Arg
{
    const char* name;
    // An empty type puts no "type" into the schema. Alternatives are joined with '|', e.g.
    // "string|integer".
    const char* type = "";
    bool required = false;
    const char* description = "";
    // Read only when the type includes "array"; it gives the type of the array's items.
    const char* itemType = "";
};

struct Tool
{
    const char* name;
    // Batchable tools are the steps the batch tool accepts, and they are named in its description.
    bool batchable;
    const char* description;
    // Points at the braced argument rows written inside the kTools initializer.
    std::initializer_list<Arg> arguments;
};

// Used where an argument takes several JSON shapes, such as times and frame rates, so the schema
// leaves its type open.
constexpr const char* kAny = "";

// Shared by every tool that takes a composition, so their descriptions stay identical.
const char* const kCompDescription =
    "The composition: its id or name. May be omitted while the project has exactly one composition.";
const char* const kLayersDescription = "The layers: an id or name, a list of them, or \"all\".";
// The forms parseTime accepts.
const char* const kTimeDescription = "A time: seconds, a timecode \"0:00:01:15\", or {\"frame\": n}.";

// Optional, since the description allows leaving it out when the project holds exactly one
// composition.
const Arg kComp{"comp", "string|integer", false, kCompDescription};
// Required and untyped, because it may be a string, a number, a list or "all".
const Arg kLayers{"layers", kAny, true, kLayersDescription};

// The catalogue as data: every list of tools, every schema and every argument check reads it.
const Tool kTools[] = {
    {"project_info",
     false,
     "The open project: its file, whether it has unsaved changes, its items, its compositions (size, frame rate, "
     "duration, layer count) and what undo / redo would do.",
     {}},
    {"new_project",
     false,
     "Replace the open project by a new, empty one (in memory; nothing is written). Unsaved changes are discarded.",
     {}},
    {"open_project",
     false,
     "Open a project file (.qvfray), replacing the open one. Missing footage is flagged, never an error.",
     {{"path", "string", true, "Full path of the .qvfray file."}}},
    {"save_project",
     false,
     "Save the project (atomically). With a path: Save As.",
     {{"path", "string", false,
       "Full path to save to (\".qvfray\" is added when missing). Omit to save to the project's file."}}},
    {"import_footage",
     true,
     "Import video, stills, image sequences and audio files (or whole folders) as project items. Returns each item "
     "with its probed metadata (size, frame rate, duration, audio). Footage is referenced, never copied or changed.",
     {{"paths", "array", true, "Files and folders to import.", "string"},
      {"sequence", "boolean", false, "Numbered stills (shot_0001.png ...) become ONE sequence item (default true)."},
      {"frameRate", kAny, false,
       "Frame rate of imported sequences: a number or [num, den] (default: the project's, 30)."}}},
    {"list_items",
     false,
     "The project's items: footage (with metadata and whether the file is missing), solids, compositions, folders, "
     "and how many layers use each.",
     {{"type", "string", false, "Only items of this type: footage, solid, composition or folder."}}},
    {"create_composition",
     true,
     "Create a composition from a preset and / or explicit settings, or one matching a footage item (from_item).",
     {{"name", "string", false, "The composition's name."},
      {"preset", "string", false,
       "hd1080p24, hd1080p25, hd1080p30, hd1080p60, hd720p30, uhd4k30, square1080 or vertical1080."},
      {"width", "integer", false, "Pixels (default 1920)."},
      {"height", "integer", false, "Pixels (default 1080)."},
      {"frameRate", kAny, false, "Frames per second: a number such as 30 or 29.97, or [num, den] (default 30)."},
      {"duration", kAny, false, "Length: seconds, a timecode or {\"frame\": n} (default 10 s)."},
      {"background", "string", false, "Background colour, e.g. \"#101820\" (default black)."},
      {"from_item", "string|integer", false,
       "A footage item (id or name): the composition takes its size, rate and duration and holds it as its only "
       "layer."}}},
    {"get_composition",
     false,
     "A composition's settings and its layers, top first: index, id, name, kind, in / out, parent, switches that "
     "differ from the defaults, blend mode, track matte, the paths of animated properties and of expressions, "
     "effects and masks.",
     {kComp}},
    {"modify_composition",
     true,
     "Change a composition's name, size, frame rate, duration, background, motion-blur settings or switches.",
     {kComp,
      {"name", "string", false, "New name."},
      {"width", "integer", false, "Pixels."},
      {"height", "integer", false, "Pixels."},
      {"frameRate", kAny, false, "A number or [num, den]."},
      {"duration", kAny, false, kTimeDescription},
      {"background", "string", false, "Background colour."},
      {"startTimecode", kAny, false, "Display offset of the timecode: a time."},
      {"motionBlur", "object", false,
       "{shutterAngle 0..720, shutterPhase -360..360, samplesPerFrame 2..64, adaptiveSampleLimit 2..256}."},
      {"hideShy", "boolean", false, "Hide shy layers in the timeline."},
      {"enableMotionBlur", "boolean", false, "Render motion blur for layers with the motionBlur switch."},
      {"draft", "boolean", false, "Draft mode."}}},
    {"add_layers",
     true,
     "Add layers to a composition from layer specs (footage / solid / text / shape / null / adjustment / precomp / "
     "audio, with transform, timing, keyframes, expressions, effects and masks inline - see LAYER SPEC in the server "
     "instructions), and / or import an SVG file as shape layers. Returns the new layers' ids and names. One undo "
     "step; any error adds nothing.",
     {kComp,
      {"layers", "object|array", false,
       "One layer spec or a list of them. Each is added on top of the stack (so the last listed ends up on top) "
       "unless its \"index\" says otherwise. Positions are composition pixels, except in a spec with a "
       "\"parent\": there they are the parent's own pixels.",
       "object"},
      {"svg_file", "string", false,
       "Path of an SVG file to import as shape layers (paths, fills, strokes, gradients, groups)."},
      {"svg_split", "boolean", false, "One layer per top-level element of the SVG (default: one layer)."},
      {"svg_position", "array", false, "[x, y]: where the SVG's top-left corner goes (default: the SVG is centred).",
       "number"}}},
    {"modify_layers",
     true,
     "Change layer attributes: name, in / out / startTime / stretch, parent, switches, blend mode, track matte, "
     "label, comment, stack index. Property values and keyframes are set with set_properties.",
     {kComp,
      {"layers", "array", true,
       "[{\"layer\": id or name, ...changes}] with the layer-spec keys name, in, out, startTime, stretch, parent, "
       "switches, blendMode, matte, matteType, label, comment, index, preserveTransparency, autoOrient.",
       "object"}}},
    {"delete_layers", true, "Delete layers (references to them - parent, matte - are cleared).", {kComp, kLayers}},
    {"duplicate_layers",
     true,
     "Duplicate layers; each copy lands directly above its original. Returns the copies.",
     {kComp, kLayers}},
    {"arrange_layers",
     true,
     "Arrange layers: restack (order / index), align or distribute them to the composition using their rendered "
     "bounds, or sequence them one after the other in time with an overlap.",
     {kComp,
      kLayers,
      {"order", "string", false,
       "\"front\", \"back\", or \"as_listed\" (stack them in the listed order, first on top, where the topmost "
       "was)."},
      {"index", "integer", false,
       "Move the layers to this stack position (0 = top, -1 = bottom), keeping their relative order."},
      {"align", "string|array", false,
       "left, hcenter, right, top, vcenter, bottom or center (= hcenter + vcenter); one or a list.", "string"},
      {"distribute", "string", false,
       "\"horizontal\" or \"vertical\": equal gaps between the layers' bounds across the composition."},
      {"sequence", "boolean", false, "true: each layer starts where the previous one (in the listed order) ends."},
      {"overlap", kAny, false, "sequence: how long neighbours overlap (a time, default 0)."},
      {"start", kAny, false, "sequence: where the first layer begins (a time; default: where it is)."},
      {"time", kAny, false,
       "align / distribute: the time the bounds are measured at (default: each layer's in point)."}}},
    {"precompose",
     true,
     "Move layers into a new composition that takes their place as one layer (or, with move_attributes false, wrap "
     "one layer's source and leave its transform, masks and effects on the layer).",
     {kComp,
      kLayers,
      {"name", "string", false, "Name of the new composition (default \"Pre-comp 1\")."},
      {"move_attributes", "boolean", false, "Default true: the layers move with everything they have."}}},
    {"get_properties",
     false,
     "A layer's property tree as a flat list: path, name, type, unit, range, options, the value at a time, whether "
     "it is animated (number of keyframes) and its expression. Give a prefix to keep the answer small.",
     {kComp,
      {"layer", "string|integer", true, "The layer: its id or name."},
      {"prefix", "string", false,
       "Only properties whose path starts with this, e.g. \"transform\", \"effects\", \"contents/14\"."},
      {"time", kAny, false, "The time the values are read at (default 0)."},
      {"modified_only", "boolean", false,
       "Only properties that are animated, have an expression or differ from their default."},
      {"keyframes", "boolean", false,
       "Also the stored keyframes (times, values, interpolation, ease) of animated properties."}}},
    {"set_properties",
     true,
     "Set property values, keyframes (with easing) and expressions on layers, addressed by property path. One undo "
     "step; any error changes nothing.",
     {kComp,
      {"properties", "array", true,
       "[{\"layer\", \"path\", and one or more of \"value\" (+ \"time\" for a keyframe at that time), "
       "\"keyframes\": [{\"t\", \"v\", \"ease\"}] (one key per time; + \"replace\": false to merge), "
       "\"expression\", "
       "\"expressionEnabled\", \"remove_keyframes\": true or [times]}].",
       "object"}}},
    {"add_effects",
     true,
     "Apply effects to layers, by match name or display name, optionally with parameter values / keyframes. Returns "
     "the new effect ids and their parameter path prefix.",
     {kComp,
      kLayers,
      {"effects", "object|array", true,
       "One effect spec or a list: {\"matchName\", \"name\", \"enabled\", \"params\": {\"<paramId>\": value}}.",
       "object"}}},
    {"modify_effects",
     true,
     "Change effects of one layer: enable / disable, rename, reorder, set parameters, reset or remove.",
     {kComp,
      {"layer", "string|integer", true, "The layer: its id or name."},
      {"effects", "array", true,
       "[{\"effect\": id, match name, name or 0-based position, then any of \"enabled\", \"name\", \"index\", "
       "\"params\": {...}, \"reset\": true, \"remove\": true}].",
       "object"}}},
    {"list_effects",
     false,
     "The effect catalogue. Without arguments: categories with each effect's match name and name. With a category, "
     "a search term or one effect: also every parameter (id, name, type, default, range, options).",
     {{"category", "string", false, "Only this category, e.g. \"Blur & Sharpen\"."},
      {"search", "string", false, "Text contained in the effect's name or match name."},
      {"effect", "string", false, "One effect by match name or name."}}},
    {"add_masks",
     true,
     "Add masks to layers: rect / ellipse / path data, with mode, feather, expansion, opacity, inverted; the path may "
     "be animated.",
     {kComp,
      kLayers,
      {"masks", "object|array", true,
       "One mask spec or a list: {\"rect\": [x,y,w,h] | \"ellipse\": [x,y,w,h] | \"d\": SVG path data | \"path\", "
       "\"mode\", \"feather\", \"expansion\", \"opacity\", \"inverted\", \"name\"}; layer coordinates.",
       "object"}}},
    {"add_markers",
     true,
     "Add markers to a composition, or to a layer.",
     {kComp,
      {"layer", "string|integer", false, "The layer the markers go on; omit for composition markers."},
      {"markers", "array", true, "[{\"t\": time, \"comment\", \"duration\", \"label\"}].", "object"}}},
    {"set_work_area",
     true,
     "Set a composition's work area (what a render with range workArea covers).",
     {kComp, {"begin", kAny, true, kTimeDescription}, {"end", kAny, true, kTimeDescription}}},
    {"render_frame",
     false,
     "SEE a composition frame: returns the picture plus numbers to check it by (size, mean luma 0..1, coverage = "
     "percent of non-transparent pixels, bounding box of the content in composition pixels, expression errors). "
     "With output_path the picture is also written to that .png / .jpg file.",
     {kComp,
      {"time", kAny, false, "The frame's time (default 0)."},
      {"max_size", "integer", false,
       "Long edge of the picture in pixels, 64..4096 (default 1024). Never enlarged beyond the composition."},
      {"resolution", "string", false,
       "Render resolution: full, half, third or quarter (default: the lowest that still fills max_size)."},
      {"format", "string", false, "\"jpeg\" (default) or \"png\" (default with a transparent background)."},
      {"quality", "integer", false, "JPEG quality 1..100 (default 85)."},
      {"background", "string", false,
       "\"comp\" (default: the composition's background colour), \"transparent\" or \"checkerboard\"."},
      {"output_path", "string", false, "Also write the picture to this .png / .jpg file."}}},
    {"render_contact_sheet",
     false,
     "SEE motion: N frames spread evenly over a time range in one labelled image (time and frame number under each "
     "tile), so movement and timing can be judged in a single look. Same rules as render_frame.",
     {kComp,
      {"start", kAny, false, "Start of the range (default 0)."},
      {"end", kAny, false, "End of the range (default: the composition's last frame)."},
      {"count", "integer", false, "Number of frames, 2..16 (default 8)."},
      {"columns", "integer", false, "Tiles per row (default: 4, or fewer for a small count)."},
      {"tile_size", "integer", false, "Long edge of one tile in pixels, 64..1024 (default 320)."},
      {"format", "string", false, "\"jpeg\" (default) or \"png\"."},
      {"quality", "integer", false, "JPEG quality 1..100 (default 85)."},
      {"background", "string", false, "\"comp\" (default) or \"checkerboard\"."},
      {"output_path", "string", false, "Also write the sheet to this .png / .jpg file."}}},
    {"render_video",
     true,
     "Render a composition to a file through the render queue: MP4 (H.264 / HEVC + AAC), MOV (ProRes, Animation), "
     "PNG / JPEG / TIFF sequence, GIF or WAV. Waits until done; returns the file, frame count, duration, size and "
     "the encoder.",
     {kComp,
      {"output_path", "string", true,
       "The file to write; the extension follows the output format. Sequences: \"name_[####].png\"."},
      {"template", "string", false,
       "Output template: \"H.264 High Quality\" (default), \"H.264 Web 1080p\", \"HEVC\", \"ProRes 422\", "
       "\"ProRes 4444 + Alpha\", \"PNG Sequence + Alpha\", \"GIF\", \"WAV\", or a user template."},
      {"output", "object", false,
       "Output-module keys that override the template: format, codec, quality, bitRate, alpha, audio, ..."},
      {"settings", "object", false,
       "Render settings: resolution, range (workArea | entire | custom), motionBlur, frameRate, ..."},
      {"start", kAny, false, "Start of a custom range (a time)."},
      {"end", kAny, false, "End of a custom range (a time, exclusive)."},
      {"overwrite", "boolean", false, "Replace an existing file (default false: the first free \"name_1\" is used)."}}},
    {"undo", false, "Undo the last editing steps.", {{"steps", "integer", false, "How many steps (default 1)."}}},
    {"redo", false, "Redo steps that were undone.", {{"steps", "integer", false, "How many steps (default 1)."}}},
    {"batch",
     false,
     "Run several editing tool calls as ONE undo step; if one fails, none of them happened. render_video steps are "
     "checked at once and run after the edits are in place; their answers are in \"after_commit\".",
     {{"operations", "array", true, "[{\"tool\": name, \"arguments\": {...}}, ...] run in order.", "object"},
      {"name", "string", false, "The undo step's name (default \"Batch\")."}}},
};

QList<ToolSpec> buildCatalogue()
{
    QList<ToolSpec> catalogue;
    QStringList steps;
    for (const Tool& tool : kTools) {
        ToolSpec spec;
        // fromLatin1 is enough because the table texts are ASCII.
        spec.name = QString::fromLatin1(tool.name);
        spec.description = QString::fromLatin1(tool.description);
        spec.batchable = tool.batchable;
        for (const Arg& arg : tool.arguments)
            spec.arguments.append({QString::fromLatin1(arg.name), QString::fromLatin1(arg.type), arg.required,
                                   QString::fromLatin1(arg.description), QString::fromLatin1(arg.itemType)});
        if (spec.batchable)
            steps.append(spec.name);
        catalogue.append(spec);
    }
    // The batch tool's description ends with the steps it accepts, so the tool list needs nothing added.
    for (ToolSpec& spec : catalogue) {
        // Only the tool named "batch" gets the suffix: " Steps: " followed by the joined names of
        // the batchable tools.
        if (spec.name == QLatin1String("batch"))
            spec.description += QStringLiteral(" Steps: %1.").arg(joinWithCommas(steps));
    }
    return catalogue;
}

QJsonValue schemaType(const QString& type)
{
    if (!type.contains(QLatin1Char('|')))
        return type;
    // A single type stays a string. "object|array" becomes ["object", "array"], the list form JSON
    // Schema accepts.
    return QJsonArray::fromStringList(type.split(QLatin1Char('|')));
}

} // namespace

QStringList ToolSpec::argumentNames() const
{
    QStringList names;
    // In table order, which is also the order error messages list the arguments in.
    for (const ToolArgSpec& arg : arguments)
        names.append(arg.name);
    return names;
}

QStringList ToolSpec::requiredNames() const
{
    QStringList names;
    for (const ToolArgSpec& arg : arguments) {
        if (arg.required)
            names.append(arg.name);
    }
    return names;
}

const QList<ToolSpec>& toolCatalogue()
{
    // Built once, on the first call. The list never changes afterwards, so references and pointers
    // into it stay valid for the rest of the program.
    static const QList<ToolSpec> catalogue = buildCatalogue();
    return catalogue;
}

const ToolSpec* findTool(const QString& name)
{
    // A linear scan by exact name. It returns a pointer into the cached catalogue, or nullptr for
    // an unknown name.
    for (const ToolSpec& tool : toolCatalogue()) {
        if (tool.name == name)
            return &tool;
    }
    return nullptr;
}

QStringList batchStepTools()
{
    QStringList names;
    // Gives the same names, in the same order, as the step list buildCatalogue appends to the
    // batch description.
    for (const ToolSpec& tool : toolCatalogue()) {
        if (tool.batchable)
            names.append(tool.name);
    }
    return names;
}

QJsonObject toolInputSchema(const ToolSpec& tool)
{
    QJsonObject properties;
    for (const ToolArgSpec& arg : tool.arguments) {
        QJsonObject property;
        // Arguments typed kAny get no "type", so any JSON value passes the schema.
        if (!arg.type.isEmpty())
            property.insert(QStringLiteral("type"), schemaType(arg.type));
        // Matches "array" as one alternative too. Example: "layers" typed "object|array" with item
        // type "object" gets items {"type": "object"}. An empty item type gives items {}.
        if (arg.type.split(QLatin1Char('|')).contains(QLatin1String("array"))) {
            QJsonObject items;
            if (!arg.itemType.isEmpty())
                items.insert(QStringLiteral("type"), schemaType(arg.itemType));
            property.insert(QStringLiteral("items"), items);
        }
        // Written even when empty, so every property has a description key.
        property.insert(QStringLiteral("description"), arg.description);
        properties.insert(arg.name, property);
    }
    // additionalProperties false makes a schema-aware client refuse argument names not in the
    // table.
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("additionalProperties"), false}};
    const QStringList required = tool.requiredNames();
    // "required" is left out when no argument is required. project_info, for example, gets empty
    // properties and no "required".
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return schema;
}

QString checkToolArguments(const QString& tool, const QJsonObject& arguments)
{
    // Returns an empty string when the arguments pass, else the first problem as a message.
    // Argument types are not checked here.
    const ToolSpec* spec = findTool(tool);
    if (!spec)
        return headlessText("Unknown tool: %1").arg(tool);
    const QStringList names = spec->argumentNames();
    // A tool with no arguments gets a shorter message. Example: project_info with {"x": 1} gives
    // "project_info takes no arguments."
    if (names.isEmpty() && !arguments.isEmpty())
        return headlessText("%1 takes no arguments.").arg(tool);
    const QString unknown = unknownKeyError(arguments, names, tool);
    if (!unknown.isEmpty())
        return unknown;
    // Required arguments are checked in table order, and only the first missing one is reported.
    for (const QString& required : spec->requiredNames()) {
        const auto at = arguments.constFind(required);
        // An explicit null counts as missing. Example: open_project with {"path": null} reports
        // that it needs "path" and lists its arguments.
        if (at == arguments.constEnd() || at->isNull())
            return headlessText("%1 needs \"%2\". Arguments: %3.").arg(tool, required, joinWithCommas(names));
    }
    return QString();
}

} // namespace qv::headless
