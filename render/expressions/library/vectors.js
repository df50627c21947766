(function (G, N) {
"use strict";

// The expression library, evaluated once per engine and thread. G is the global object, N the native script
// object. N stays in this function's closures: it is a QObject, and a script that reached it could delete it under
// the engine, so it is never stored on an object, handed to user code or made a global.

// Reading a method of a native object makes a new function object every time, which the collector then has to
// take back: each method is read once here, and N becomes a frozen table of them, kept in closures as before.
N = (function (native) {
    const methods = Object.create(null);
    ["propValue", "propVelocity", "propSpeed", "numKeys", "propName", "keyTime", "keyValue", "keyTimes",
     "nearestKey", "propSeed", "noise1", "noise3", "randomSeed", "rand", "findComp", "findLayer", "compInfo",
     "layerInfo", "layerActive", "layerSource", "compMarkers", "layerMarkers", "toComp", "fromComp", "child",
     "groupName", "groupCount", "parentGroup"].forEach(function (name) {
        methods[name] = native[name];
    });
    return Object.freeze(methods);
})(N);

// ---- Values and vector maths

function isObjectLike(x) {
    return x !== null && (typeof x === "object" || typeof x === "function");
}

// A property object stands for its value wherever a library function takes a value.
function V(x) {
    return isObjectLike(x) && x.__isProp === true ? x.value : x;
}

function vec(x) {
    const v = V(x);
    return Array.isArray(v) ? v : [v];
}

// Numbers only ever reach N, so a script's own valueOf runs here and not inside a native call.
function num(x) {
    return Number(V(x));
}

// Element i of an array, 0 when it is missing.
function el(a, i) {
    return i < a.length && a[i] !== undefined ? Number(a[i]) : 0;
}

// Element-wise: two scalars directly, else arrays of the longer length with missing or falsy elements as 0.
function zip(a, b, f) {
    const x = V(a);
    const y = V(b);
    if (!Array.isArray(x) && !Array.isArray(y))
        return f(x, y);
    const u = vec(x);
    const w = vec(y);
    const n = Math.max(u.length, w.length);
    const out = new Array(n);
    for (let i = 0; i < n; ++i)
        out[i] = f(u[i] || 0, w[i] || 0);
    return out;
}

function add(a, b) {
    return zip(a, b, function (x, y) { return x + y; });
}

function sub(a, b) {
    return zip(a, b, function (x, y) { return x - y; });
}

function mul(a, b) {
    const x = V(a);
    const y = V(b);
    if (Array.isArray(x) && !Array.isArray(y))
        return x.map(function (e) { return e * y; });
    if (!Array.isArray(x) && Array.isArray(y))
        return y.map(function (e) { return x * e; });
    return zip(x, y, function (p, q) { return p * q; });
}

function div(a, b) {
    const x = V(a);
    const y = V(b);
    if (Array.isArray(x) && !Array.isArray(y))
        return x.map(function (e) { return e / y; });
    return zip(x, y, function (p, q) { return p / q; });
}

function length(a, b) {
    const v = vec(b === undefined ? a : sub(a, b));
    let sum = 0;
    for (let i = 0; i < v.length; ++i) {
        const e = Number(v[i]) || 0;
        sum += e * e;
    }
    return Math.sqrt(sum);
}

function normalize(a) {
    const len = length(a);
    return len === 0 ? vec(a).slice() : div(a, len);
}

function dot(a, b) {
    const u = vec(a);
    const w = vec(b);
    const n = Math.min(u.length, w.length);
    let sum = 0;
    for (let i = 0; i < n; ++i)
        sum += u[i] * w[i];
    return sum;
}

function cross(a, b) {
    const u = vec(a);
    const w = vec(b);
    const u0 = el(u, 0), u1 = el(u, 1), u2 = el(u, 2);
    const w0 = el(w, 0), w1 = el(w, 1), w2 = el(w, 2);
    return [u1 * w2 - u2 * w1, u2 * w0 - u0 * w2, u0 * w1 - u1 * w0];
}

// A missing bound does not limit; a reversed pair is swapped.
function clampOne(x, lo, hi) {
    let a = lo === undefined ? undefined : Number(lo);
    let b = hi === undefined ? undefined : Number(hi);
    if (a !== undefined && b !== undefined && a > b) {
        const t = a;
        a = b;
        b = t;
    }
    let r = Number(x);
    if (a !== undefined && r < a)
        r = a;
    if (b !== undefined && r > b)
        r = b;
    return r;
}

function clamp(v, lo, hi) {
    const x = V(v);
    const l = V(lo);
    const h = V(hi);
    const bound = function (b, i) { return Array.isArray(b) ? b[i] : b; };
    if (!Array.isArray(x))
        return clampOne(x, bound(l, 0), bound(h, 0));
    return x.map(function (e, i) { return clampOne(e, bound(l, i), bound(h, i)); });
}

function copyOf(x) {
    return Array.isArray(x) ? x.slice() : x;
}

// With three or fewer arguments the call is (t, v1, v2) over 0..1.
function interpolate(shape, args) {
    let t, tMin, tMax, v1, v2;
    if (args.length <= 3) {
        t = num(args[0]);
        tMin = 0;
        tMax = 1;
        v1 = V(args[1]);
        v2 = V(args[2]);
    } else {
        t = num(args[0]);
        tMin = num(args[1]);
        tMax = num(args[2]);
        v1 = V(args[3]);
        v2 = V(args[4]);
    }
    if (tMin > tMax) {
        let s = tMin;
        tMin = tMax;
        tMax = s;
        s = v1;
        v1 = v2;
        v2 = s;
    }
    if (t <= tMin)
        return copyOf(v1);
    if (t >= tMax)
        return copyOf(v2);
    const u = shape((t - tMin) / (tMax - tMin));
    if (typeof v1 === "number" && typeof v2 === "number")
        return v1 + (v2 - v1) * u;
    return zip(v1, v2, function (a, b) { return a + (b - a) * u; });
}

// The shapes are made once rather than on every call.
function linearShape(u) {
    return u;
}

function easeShape(u) {
    return u * u * (3 - 2 * u);
}

function easeInShape(u) {
    return 1.5 * u * u - 0.5 * u * u * u;
}

function easeOutShape(u) {
    const w = 1 - u;
    return 1 - (1.5 * w * w - 0.5 * w * w * w);
}

function linear() {
    return interpolate(linearShape, arguments);
}

function ease() {
    return interpolate(easeShape, arguments);
}

function easeIn() {
    return interpolate(easeInShape, arguments);
}

function easeOut() {
    return interpolate(easeOutShape, arguments);
}

function degreesToRadians(d) {
    return num(d) * Math.PI / 180;
}

function radiansToDegrees(r) {
    return num(r) * 180 / Math.PI;
}

function lookAt(from, at) {
    const a = vec(from);
    const b = vec(at);
    const dx = el(b, 0) - el(a, 0), dy = el(b, 1) - el(a, 1), dz = el(b, 2) - el(a, 2);
    const yaw = Math.atan2(dx, dz);
    const pitch = -Math.atan2(dy, Math.sqrt(dx * dx + dz * dz));
    return [radiansToDegrees(pitch), radiansToDegrees(yaw), 0];
}

// ---- Colours: [r, g, b, a] and [h, s, l, a], all in 0..1

function alphaOf(c) {
    return c.length > 3 ? Number(c[3]) : 1;
}

function rgbToHsl(color) {
    const c = vec(color);
    const r = el(c, 0), g = el(c, 1), b = el(c, 2);
    const max = Math.max(r, g, b);
    const min = Math.min(r, g, b);
    const l = (max + min) / 2;
    let h = 0;
    let s = 0;
    if (max !== min) {
        const d = max - min;
        s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
        if (max === r)
            h = ((g - b) / d + (g < b ? 6 : 0)) / 6;
        else if (max === g)
            h = ((b - r) / d + 2) / 6;
        else
            h = ((r - g) / d + 4) / 6;
    }
    return [h, s, l, alphaOf(c)];
}

function hslToRgb(color) {
    const c = vec(color);
    const h = el(c, 0), s = el(c, 1), l = el(c, 2);
    if (s === 0)
        return [l, l, l, alphaOf(c)];
    const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const p = 2 * l - q;
    const hue = function (x) {
        if (x < 0)
            x += 1;
        else if (x > 1)
            x -= 1;
        if (x < 1 / 6)
            return p + (q - p) * 6 * x;
        if (x < 1 / 2)
            return q;
        if (x < 2 / 3)
            return p + (q - p) * (2 / 3 - x) * 6;
        return p;
    };
    return [hue(h + 1 / 3), hue(h), hue(h - 1 / 3), alphaOf(c)];
}

G.add = add;
G.sub = sub;
G.mul = mul;
G.div = div;
G.length = length;
G.normalize = normalize;
G.dot = dot;
G.cross = cross;
G.clamp = clamp;
G.linear = linear;
G.ease = ease;
G.easeIn = easeIn;
G.easeOut = easeOut;
G.degreesToRadians = degreesToRadians;
G.radiansToDegrees = radiansToDegrees;
G.lookAt = lookAt;
G.rgbToHsl = rgbToHsl;
G.hslToRgb = hslToRgb;
