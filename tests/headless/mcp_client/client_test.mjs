// Drives `frayline-cli mcp` with the MCP TypeScript SDK client, as an agent's host would, and checks every tool's
// input schema with ajv. Usage: node client_test.mjs FRAYLINE_CLI
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import Ajv from 'ajv';

const cli = process.argv[2];
if (!cli || !fs.existsSync(cli)) {
    console.error(`usage: node client_test.mjs FRAYLINE_CLI (no program at "${cli ?? ''}")`);
    process.exit(2);
}

const kToolCount = 29;
const kUnknownKey = 'frayline_unknown_key';

// A private home, XDG folders, temporary folder and settings folder for this run only. The stdio transport forwards
// only a handful of variables, so each one is passed explicitly.
function privateEnvironment(root) {
    const folder = (name, mode = 0o755) => {
        const p = path.join(root, name);
        fs.mkdirSync(p, { recursive: true, mode });
        return p;
    };
    return {
        HOME: folder('home'),
        XDG_CONFIG_HOME: folder('config'),
        XDG_DATA_HOME: folder('data'),
        XDG_CACHE_HOME: folder('cache'),
        XDG_STATE_HOME: folder('state'),
        XDG_RUNTIME_DIR: folder('runtime', 0o700),
        TMPDIR: folder('tmp'),
        FRAYLINE_SETTINGS_DIR: folder('settings'),
        FRAYLINE_CLI_SETTINGS_DIR: folder('cli-settings'),
        USERNAME: 'frayline-test',
        QT_QPA_PLATFORM: 'offscreen',
    };
}

// The smallest value of a property schema's (first) type; an untyped property takes anything.
function sampleValue(schema) {
    const type = Array.isArray(schema.type) ? schema.type[0] : schema.type;
    switch (type) {
        case 'string': return 'x';
        case 'integer':
        case 'number': return 1;
        case 'boolean': return true;
        case 'object': return {};
        case 'array': return [];
        case 'null': return null;
        default: return 0;
    }
}

function validSample(schema) {
    const sample = {};
    for (const key of schema.required ?? [])
        sample[key] = sampleValue(schema.properties[key]);
    return sample;
}

function textOf(result) {
    return result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');
}

function parseAnswer(result) {
    assert.notEqual(result.isError, true, textOf(result));
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, 'text');
    return JSON.parse(result.content[0].text);
}

// Reads width and height from a PNG's header, independently of the program that wrote it.
function pngSize(file) {
    const bytes = fs.readFileSync(file);
    assert.ok(bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), file);
    assert.equal(bytes.toString('latin1', 12, 16), 'IHDR', file);
    return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'frayline-mcp-client-'));
const transport = new StdioClientTransport({
    command: cli,
    args: ['mcp'],
    env: privateEnvironment(root),
    cwd: root,
    stderr: 'pipe',
});
let serverErrors = '';
transport.stderr.on('data', (chunk) => { serverErrors += chunk; });
const client = new Client({ name: 'frayline-mcp-client-test', version: '1.0.0' });

let step = 0;
async function check(name, body) {
    ++step;
    const note = await body();
    console.log(`ok ${step} - ${name}${note ? ` (${note})` : ''}`);
}

let failed = false;
try {
    await check('initialize', async () => {
        await client.connect(transport);
        const info = client.getServerVersion();
        assert.equal(info.name, 'frayline');
        assert.equal(info.version, '1.0.0');
        assert.deepEqual(client.getServerCapabilities().tools, { listChanged: false });
        const instructions = client.getInstructions();
        assert.ok(instructions.startsWith('This server drives one Frayline project without its window.'),
                  instructions.slice(0, 200));
        assert.ok(instructions.endsWith('\n'));
    });

    let tools = [];
    await check(`listTools: ${kToolCount} tools whose schemas ajv compiles and applies`, async () => {
        ({ tools } = await client.listTools());
        assert.equal(tools.length, kToolCount);
        assert.equal(new Set(tools.map((tool) => tool.name)).size, kToolCount);
        // Strict mode also refuses keywords that no draft defines; tools take a text or a number in several places.
        const ajv = new Ajv({ strict: true, allowUnionTypes: true, allErrors: true });
        for (const tool of tools) {
            assert.ok(tool.description, tool.name);
            const validate = ajv.compile(tool.inputSchema);
            const valid = validSample(tool.inputSchema);
            assert.ok(validate(valid), `${tool.name} ${JSON.stringify(valid)}: ${ajv.errorsText(validate.errors)}`);
            const unknown = { ...valid, [kUnknownKey]: true };
            assert.ok(!validate(unknown), `${tool.name} accepts an unknown key`);
        }
        const batch = tools.find((tool) => tool.name === 'batch');
        assert.equal(batch.description.split(' Steps: ').length, 2, batch.description);
    });

    await check('the server refuses what the schemas refuse, before running anything', async () => {
        for (const tool of tools) {
            const result = await client.callTool({
                name: tool.name,
                arguments: { ...validSample(tool.inputSchema), [kUnknownKey]: true },
            });
            assert.equal(result.isError, true, tool.name);
            const text = textOf(result);
            assert.ok(text.startsWith(`Unknown key "${kUnknownKey}" in `) ||
                          text === `${tool.name} takes no arguments.`,
                      `${tool.name}: ${text}`);
        }
    });

    await check('project_info', async () => {
        const info = parseAnswer(await client.callTool({ name: 'project_info', arguments: {} }));
        assert.equal(typeof info, 'object');
        assert.ok(!Array.isArray(info));
    });

    await check('a failing call is a tool result with isError and a text', async () => {
        const result = await client.callTool({ name: 'nope', arguments: {} });
        assert.equal(result.isError, true);
        assert.deepEqual(result.content,
                         [{ type: 'text', text: `Unknown tool: nope. Tools: ${tools.map((t) => t.name).join(', ')}.` }]);

        const missing = await client.callTool({ name: 'get_composition', arguments: { comp: 'No Such Comp' } });
        assert.equal(missing.isError, true);
        assert.ok(textOf(missing).length > 0);
    });

    await check('render_video of 90 frames at 640x360 to PNG reports rising progress', async () => {
        parseAnswer(await client.callTool({
            name: 'create_composition',
            arguments: { name: 'Main', width: 640, height: 360, frameRate: 30, duration: 3 },
        }));
        parseAnswer(await client.callTool({
            name: 'add_layers',
            arguments: {
                comp: 'Main',
                layers: [{ text: 'Frayline' }, { type: 'solid', color: '#336699', width: 640, height: 360 }],
            },
        }));

        const progress = [];
        const output = path.join(root, 'frames', 'shot.png');
        const result = await client.callTool(
            { name: 'render_video', arguments: { comp: 'Main', output_path: output } }, undefined,
            { onprogress: (p) => progress.push(p), timeout: 120000, resetTimeoutOnProgress: true });
        const answer = parseAnswer(result);
        assert.equal(answer.frames, 90);
        assert.deepEqual(answer.size, [640, 360]);

        // Reports come at most every 100 ms plus one for the last frame, so a quick render may send only that one;
        // and the client drops a report that reaches it in the same read as the answer. So: at least one report,
        // each naming the frame its fraction stands for, in rising order.
        assert.ok(progress.length >= 1, JSON.stringify(progress));
        for (let i = 0; i < progress.length; ++i) {
            const p = progress[i];
            assert.equal(p.total, 1);
            const frame = p.message.match(/^frame (\d+) of 90 \(\d+\.\d fps\)$/);
            assert.ok(frame, JSON.stringify(p));
            assert.ok(Math.abs(p.progress - Number(frame[1]) / 90) < 1e-9, JSON.stringify(p));
            if (i > 0)
                assert.ok(p.progress > progress[i - 1].progress, JSON.stringify(progress));
        }

        const files = fs.readdirSync(path.dirname(output)).sort();
        assert.equal(files.length, 90, files.join(' '));
        assert.equal(files[0], 'shot_00000.png');
        assert.equal(files[89], 'shot_00089.png');
        assert.deepEqual(pngSize(path.join(path.dirname(output), files[0])), [640, 360]);
        assert.deepEqual(pngSize(path.join(path.dirname(output), files[89])), [640, 360]);
        return `${progress.length} progress notifications`;
    });
} catch (error) {
    failed = true;
    console.error(`not ok ${step} - ${error.stack ?? error}`);
    if (serverErrors)
        console.error(`frayline-cli's standard error:\n${serverErrors}`);
} finally {
    await client.close();
    fs.rmSync(root, { recursive: true, force: true });
}

if (failed)
    process.exit(1);
console.log(`MCP client test passed: ${step} steps.`);
