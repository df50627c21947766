
// ---- Object-model members

// Internal state lives under a symbol, so no identifier in an expression ever resolves to it.
const K = Symbol("state");

function state(self) {
    const s = isObjectLike(self) ? self[K] : undefined;
    if (s === undefined)
        throw new TypeError("not an object of the expression library");
    return s;
}

// An assignment to an object-model name shadows it on the receiving object for this evaluation only; the shared
// prototype never changes.
function shadow(name) {
    return function (v) {
        Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true });
    };
}

// Every member is an accessor, methods included: the prototypes are frozen, and a frozen data property would
// silently refuse the assignment `var key = ...` that an expression makes inside its scopes.
function defineMembers(proto, getters, methods) {
    Object.keys(getters).forEach(function (name) {
        Object.defineProperty(proto, name, { get: getters[name], set: shadow(name) });
    });
    Object.keys(methods).forEach(function (name) {
        const fn = methods[name];
        Object.defineProperty(proto, name, { get: function () { return fn; }, set: shadow(name) });
    });
}

function sealType(type) {
    Object.freeze(type.prototype);
    Object.freeze(type);
}

function timeOf(x, fallback) {
    return x === undefined ? fallback : num(x);
}

// What an int parameter of N receives.
function toIndex(x) {
    const n = Math.trunc(num(x));
    return Number.isFinite(n) ? Math.max(-2147483648, Math.min(2147483647, n)) : 0;
}

// ---- Property objects

function Prop(cx, c, l, p) {
    if (!(this instanceof Prop))
        throw new TypeError("Prop is a constructor");
    this[K] = { cx: cx, c: c, l: l, p: p };
}

function propTime(s) {
    return num(s.cx.time);
}

// The evaluation's own number at its own time is the value it was handed: no native call is needed for it. Arrays
// are read anew, so what a script does to one cannot reach the next read.
function valueAt(s, t) {
    return s.t0 === t && typeof s.v === "number" ? s.v : N.propValue(s.c, s.l, s.p, t);
}

function elementOf(v, i) {
    if (Array.isArray(v) || typeof v === "string")
        return v[i];
    return i === 0 ? v : undefined;
}

function keyObject(s, index) {
    const i = toIndex(index);
    const time = N.keyTime(s.c, s.l, s.p, i);
    return { time: time, index: i, value: N.keyValue(s.c, s.l, s.p, i) };
}

function enclosing(cx, c, l, found) {
    return found === "L" ? layerOf(cx, c, l) : mkGroup(cx, c, l, found);
}

// The engine hands the evaluation's own property its seed; other properties ask for theirs.
function seedOf(s) {
    return typeof s.q === "number" ? s.q : N.propSeed(s.c, s.l, s.p);
}

// The sum of the noise octaves for one dimension.
function octaveNoise(seed, t, freq, octaves, ampMult) {
    let sum = 0;
    let a = 1;
    let f = freq;
    for (let o = 0; o < octaves; ++o) {
        sum += a * N.noise1(seed + o * 104729, t * f);
        a *= ampMult;
        f *= 2;
    }
    return sum;
}

function octaveCount(octaves) {
    return octaves === undefined || octaves === null ? 1 : Math.max(1, Math.round(num(octaves)));
}

function wiggle(s, freq, amp, octaves, ampMult, t) {
    // The common two-number form on a number at its own time: the steps below without their argument handling.
    if (typeof freq === "number" && typeof amp === "number" && octaves === undefined && ampMult === undefined &&
        t === undefined) {
        const now = s.cx.time;
        if (typeof now === "number" && s.t0 === now && typeof s.v === "number")
            return s.v + amp * (0 + 1 * N.noise1(seedOf(s), now * freq));
    }
    const f = num(freq);
    const a = V(amp);
    const n = octaveCount(octaves);
    const m = ampMult === undefined || ampMult === null ? 0.5 : num(ampMult);
    const at = timeOf(t, propTime(s));
    const v = valueAt(s, at);
    const seed = seedOf(s);
    if (!Array.isArray(v))
        return Number(v) + (Array.isArray(a) ? Number(a[0]) : Number(a)) * octaveNoise(seed + 0 * 7919, at, f, n, m);
    // A loop rather than map with a closure: wiggle runs on many properties every frame.
    const out = new Array(v.length);
    for (let i = 0; i < v.length; ++i) {
        const amplitude = Array.isArray(a) ? (a[i] === undefined ? 0 : Number(a[i])) : Number(a);
        out[i] = v[i] + amplitude * octaveNoise(seed + i * 7919, at, f, n, m);
    }
    return out;
}

// One octave unless more are asked for; the default call is the plain single-noise form.
function temporalWiggle(s, freq, amp, octaves, ampMult, t) {
    const at = timeOf(t, propTime(s));
    const m = ampMult === undefined || ampMult === null ? 0.5 : num(ampMult);
    const seed = seedOf(s);
    return valueAt(s, at + num(amp) * octaveNoise(seed + 31337, at, num(freq), octaveCount(octaves), m));
}

function smooth(s, width, samples, t) {
    const w = width === undefined ? 0.2 : num(width);
    const n = samples === undefined ? 5 : Math.max(1, Math.round(num(samples)));
    const at = timeOf(t, propTime(s));
    if (n === 1)
        return valueAt(s, at);
    let sum = 0;
    for (let i = 0; i < n; ++i)
        sum = add(sum, valueAt(s, at - w / 2 + w * i / (n - 1)));
    return div(sum, n);
}

const loopTypes = Object.freeze(["cycle", "pingpong", "offset", "continue"]);

// after: loopOut (the range repeats after its last key); byDuration: the amount is seconds, not keyframes.
function loop(s, after, byDuration, type, amount) {
    const label = after ? "loopOut" : "loopIn";
    const k = N.keyTimes(s.c, s.l, s.p);
    const n = k.length;
    const t = propTime(s);
    if (n < 2)
        return valueAt(s, t);
    const kind = type === undefined ? "cycle" : V(type);
    if (loopTypes.indexOf(kind) < 0)
        throw new Error(label + ": unknown loop type \"" + kind + "\" (cycle, pingpong, offset, continue)");
    const a = amount ? (byDuration ? num(amount) : Math.round(num(amount))) : 0;
    let first = k[0];
    let last = k[n - 1];
    if (after) {
        if (a > 0)
            first = byDuration ? k[n - 1] - a : k[Math.max(0, n - 1 - a)];
    } else if (a > 0) {
        last = byDuration ? k[0] + a : k[Math.min(n - 1, a)];
    }
    const span = last - first;
    if (!(span > 0) || (after ? t <= last : t >= first))
        return valueAt(s, t);
    const dt = after ? t - last : first - t;
    const cycles = Math.floor(dt / span);
    const rem = dt - cycles * span;
    const even = cycles % 2 === 0;
    switch (kind) {
    case "cycle":
        return valueAt(s, after ? first + rem : last - rem);
    case "pingpong":
        return valueAt(s, (after ? even : !even) ? last - rem : first + rem);
    case "offset": {
        const step = mul(sub(valueAt(s, last), valueAt(s, first)), cycles + 1);
        return after ? add(valueAt(s, first + rem), step) : sub(valueAt(s, last - rem), step);
    }
    default:
        if (after)
            return add(valueAt(s, last), mul(N.propVelocity(s.c, s.l, s.p, last - 0.001), dt));
        return sub(valueAt(s, first), mul(N.propVelocity(s.c, s.l, s.p, first + 0.001), dt));
    }
}

Object.defineProperty(Prop.prototype, "__isProp", { value: true });

defineMembers(Prop.prototype, {
    value: function () { const s = state(this); return valueAt(s, propTime(s)); },
    velocity: function () { const s = state(this); return N.propVelocity(s.c, s.l, s.p, propTime(s)); },
    speed: function () { const s = state(this); return N.propSpeed(s.c, s.l, s.p, propTime(s)); },
    numKeys: function () { const s = state(this); return N.numKeys(s.c, s.l, s.p); },
    name: function () { const s = state(this); return N.propName(s.c, s.l, s.p); },
    propertyIndex: function () { state(this); return 1; },
    length: function () {
        const s = state(this);
        const v = valueAt(s, propTime(s));
        return Array.isArray(v) || typeof v === "string" ? v.length : 1;
    },
    0: function () { const s = state(this); return elementOf(valueAt(s, propTime(s)), 0); },
    1: function () { const s = state(this); return elementOf(valueAt(s, propTime(s)), 1); },
    2: function () { const s = state(this); return elementOf(valueAt(s, propTime(s)), 2); },
    3: function () { const s = state(this); return elementOf(valueAt(s, propTime(s)), 3); },
}, {
    valueAtTime(t) { const s = state(this); return valueAt(s, timeOf(t, propTime(s))); },
    velocityAtTime(t) { const s = state(this); return N.propVelocity(s.c, s.l, s.p, timeOf(t, propTime(s))); },
    speedAtTime(t) { const s = state(this); return N.propSpeed(s.c, s.l, s.p, timeOf(t, propTime(s))); },
    key(i) { return keyObject(state(this), i); },
    nearestKey(t) {
        const s = state(this);
        return keyObject(s, N.nearestKey(s.c, s.l, s.p, timeOf(t, propTime(s))));
    },
    propertyGroup(n) {
        const s = state(this);
        return enclosing(s.cx, s.c, s.l, N.parentGroup(s.c, s.l, s.p, n === undefined ? 1 : toIndex(n)));
    },
    valueOf() { const s = state(this); return valueAt(s, propTime(s)); },
    toString() { const s = state(this); return String(valueAt(s, propTime(s))); },
    wiggle(freq, amp, octaves, ampMult, t) { return wiggle(state(this), freq, amp, octaves, ampMult, t); },
    temporalWiggle(freq, amp, octaves, ampMult, t) {
        return temporalWiggle(state(this), freq, amp, octaves, ampMult, t);
    },
    smooth(width, samples, t) { return smooth(state(this), width, samples, t); },
    loopOut(type, numKeyframes) { return loop(state(this), true, false, type, numKeyframes); },
    loopOutDuration(type, duration) { return loop(state(this), true, true, type, duration); },
    loopIn(type, numKeyframes) { return loop(state(this), false, false, type, numKeyframes); },
    loopInDuration(type, duration) { return loop(state(this), false, true, type, duration); },
});

sealType(Prop);

// ---- Group objects

function member(cx, c, l, group, key) {
    const found = N.child(c, l, group, String(key));
    if (!found)
        return undefined;
    return found.charAt(0) === "P" ? new Prop(cx, c, l, found.slice(2)) : mkGroup(cx, c, l, found.slice(2));
}

function memberOrThrow(cx, c, l, group, key) {
    const k = String(V(key));
    const found = member(cx, c, l, group, k);
    if (found === undefined)
        throw new Error("\"" + k + "\" was not found in " + (N.groupName(c, l, group) || "the layer"));
    return found;
}

// Names a group hands to its function when no member has them, so group.call(...) and the like keep working.
function forwardedName(name) {
    switch (name) {
    case "call":
    case "apply":
    case "bind":
    case "prototype":
    case "constructor":
    case "toString":
    case "valueOf":
    case "length":
    case "arguments":
    case "caller":
        return true;
    default:
        return false;
    }
}

// A group is a function of one key; any other name read from it is looked up as a key. The script engine reads
// some names of a Proxy (name, length, call ...) from the Proxy object itself when compiled expressions access them
// with a dot, skipping its traps, so a group is a plain function whose own prototype carries the special names and
// whose prototype chain ends in the Proxy that looks keys up.
const groupBase = Object.freeze(Object.create(Function.prototype));

const groupKeys = new Proxy(groupBase, {
    get: function (target, name, receiver) {
        const s = typeof name === "string" && isObjectLike(receiver) ? receiver[K] : undefined;
        if (s === undefined)
            return Reflect.get(target, name, receiver);
        const found = member(s.cx, s.c, s.l, s.path, name);
        if (found !== undefined)
            return found;
        return forwardedName(name) ? Reflect.get(target, name, receiver) : undefined;
    },
});

const groupProto = Object.create(groupKeys, {
    name: { get: function () { const s = state(this); return N.groupName(s.c, s.l, s.path); } },
    property: { get: function () { state(this); return this; } },
    numProperties: { get: function () { const s = state(this); return N.groupCount(s.c, s.l, s.path); } },
    propertyGroup: {
        get: function () {
            const s = state(this);
            return function (n) {
                const found = N.parentGroup(s.c, s.l, s.path + "/", n === undefined ? 1 : toIndex(n));
                return enclosing(s.cx, s.c, s.l, found);
            };
        },
    },
    __isProp: { value: false },
});
Object.freeze(groupProto);

function mkGroup(cx, c, l, path) {
    const group = (key) => memberOrThrow(cx, c, l, path, key);
    // Its own name would hide the group's.
    delete group.name;
    group[K] = { cx: cx, c: c, l: l, path: path };
    Object.setPrototypeOf(group, groupProto);
    return group;
}
