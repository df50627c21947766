
// ---- Marker lists

function Markers(list, cx) {
    if (!(this instanceof Markers))
        throw new TypeError("Markers is a constructor");
    this[K] = { list: Array.isArray(list) ? list : [], cx: cx };
}

function markerAt(list, i) {
    const index = V(i);
    let n = Number(index);
    if (typeof index === "string") {
        n = 0;
        for (let j = 0; j < list.length; ++j) {
            if (String(list[j][1]) === index) {
                n = j + 1;
                break;
            }
        }
    }
    if (!(Number.isInteger(n) && n >= 1 && n <= list.length))
        throw new Error("marker " + index + " does not exist");
    const m = list[n - 1];
    return { time: m[0], comment: m[1], duration: m[2], index: n };
}

defineMembers(Markers.prototype, {
    numKeys: function () { return state(this).list.length; },
}, {
    key(i) { return markerAt(state(this).list, i); },
    nearestKey(t) {
        const s = state(this);
        if (s.list.length === 0)
            throw new Error("there are no markers");
        const at = timeOf(t, s.cx ? num(s.cx.time) : 0);
        let best = 0;
        for (let j = 1; j < s.list.length; ++j) {
            if (Math.abs(s.list[j][0] - at) < Math.abs(s.list[best][0] - at))
                best = j;
        }
        return markerAt(s.list, best + 1);
    },
});

sealType(Markers);

// ---- Layers

function Layer(cx, c, l) {
    if (!(this instanceof Layer))
        throw new TypeError("Layer is a constructor");
    this[K] = { cx: cx, c: c, l: l, info: null };
}

// The evaluation's own layer object where the ids are its own.
function layerOf(cx, c, l) {
    const s = cx[K];
    return s.c === c && s.l === l ? thisLayerOf(s) : new Layer(cx, c, l);
}

function layerInfo(s) {
    if (s.info === null)
        s.info = N.layerInfo(s.c, s.l);
    return s.info;
}

function layerProp(name) {
    return function () { const s = state(this); return new Prop(s.cx, s.c, s.l, name); };
}

function layerGroup(name) {
    return function () { const s = state(this); return mkGroup(s.cx, s.c, s.l, name); };
}

function layerField(name) {
    return function () { return layerInfo(state(this))[name]; };
}

// The first two components of a point, missing ones 0, mapped at t.
function mapPoint(s, toComp, pt, t) {
    const p = vec(pt);
    const at = timeOf(t, num(s.cx.time));
    return toComp ? N.toComp(s.c, s.l, el(p, 0), el(p, 1), at) : N.fromComp(s.c, s.l, el(p, 0), el(p, 1), at);
}

function mapVector(s, toComp, v, t) {
    return sub(mapPoint(s, toComp, v, t), mapPoint(s, toComp, [0, 0], t));
}

defineMembers(Layer.prototype, {
    transform: layerGroup("transform"),
    text: layerGroup("text"),
    position: layerProp("transform.position"),
    scale: layerProp("transform.scale"),
    rotation: layerProp("transform.rotation"),
    opacity: layerProp("transform.opacity"),
    anchorPoint: layerProp("transform.anchorPoint"),
    anchor_point: layerProp("transform.anchorPoint"),
    timeRemap: layerProp("timeRemap"),
    audioLevels: layerProp("audio.levels"),
    inPoint: layerField("inPoint"),
    outPoint: layerField("outPoint"),
    startTime: layerField("startTime"),
    width: layerField("width"),
    height: layerField("height"),
    index: layerField("index"),
    name: layerField("name"),
    hasParent: layerField("hasParent"),
    stretch: layerField("stretch"),
    hasVideo: layerField("hasVideo"),
    hasAudio: layerField("hasAudio"),
    active: function () { const s = state(this); return N.layerActive(s.c, s.l, num(s.cx.time)); },
    parent: function () {
        const s = state(this);
        const info = layerInfo(s);
        return info.hasParent ? layerOf(s.cx, s.c, info.parentId) : null;
    },
    source: function () {
        const s = state(this);
        const source = N.layerSource(s.c, s.l);
        if (source === null || source === undefined)
            return null;
        return source.compId !== undefined ? compOf(s.cx, source.compId) : source;
    },
    marker: function () { const s = state(this); return new Markers(N.layerMarkers(s.c, s.l), s.cx); },
}, {
    effect(key) { const s = state(this); return memberOrThrow(s.cx, s.c, s.l, "effects", key); },
    mask(key) { const s = state(this); return memberOrThrow(s.cx, s.c, s.l, "masks", key); },
    content(key) { const s = state(this); return memberOrThrow(s.cx, s.c, s.l, "contents", key); },
    toComp(pt, t) { return mapPoint(state(this), true, pt, t); },
    fromComp(pt, t) { return mapPoint(state(this), false, pt, t); },
    toWorld(pt, t) { return mapPoint(state(this), true, pt, t); },
    fromWorld(pt, t) { return mapPoint(state(this), false, pt, t); },
    toCompVec(v, t) { return mapVector(state(this), true, v, t); },
    fromCompVec(v, t) { return mapVector(state(this), false, v, t); },
    sampleImage() { throw new Error("sampleImage() is not supported in this version"); },
    toString() { return "[layer " + layerInfo(state(this)).name + "]"; },
});

sealType(Layer);

// ---- Compositions

function Comp(cx, c) {
    if (!(this instanceof Comp))
        throw new TypeError("Comp is a constructor");
    this[K] = { cx: cx, c: c, info: null };
}

function compOf(cx, c) {
    const s = cx[K];
    return s.c === c ? thisCompOf(s) : new Comp(cx, c);
}

function compInfo(s) {
    if (s.info === null)
        s.info = N.compInfo(s.c);
    return s.info;
}

function compField(name) {
    return function () { return compInfo(state(this))[name]; };
}

function findLayerOf(comp, key, rel) {
    const s = state(comp);
    let id;
    let shown;
    if (key instanceof Layer) {
        const i = Number(layerInfo(state(key)).index) + (rel === undefined ? 0 : num(rel));
        id = N.findLayer(s.c, String(i), true);
        shown = String(i);
    } else {
        const k = V(key);
        id = N.findLayer(s.c, String(k), typeof k === "number");
        shown = typeof k === "string" ? "\"" + k + "\"" : String(k);
    }
    if (!id)
        throw new Error("layer " + shown + " does not exist in comp \"" + compInfo(s).name + "\"");
    return layerOf(s.cx, s.c, id);
}

defineMembers(Comp.prototype, {
    numLayers: compField("numLayers"),
    width: compField("width"),
    height: compField("height"),
    duration: compField("duration"),
    frameDuration: compField("frameDuration"),
    name: compField("name"),
    displayStartTime: compField("displayStartTime"),
    pixelAspect: compField("pixelAspect"),
    bgColor: compField("bgColor"),
    shutterAngle: compField("shutterAngle"),
    shutterPhase: compField("shutterPhase"),
    marker: function () { const s = state(this); return new Markers(N.compMarkers(s.c), s.cx); },
}, {
    layer(key, rel) { return findLayerOf(this, key, rel); },
    toString() { return "[comp " + compInfo(state(this)).name + "]"; },
});

sealType(Comp);

// ---- The evaluation context: what an expression sees first

function Cx(c, l, p, t, v, q) {
    if (!(this instanceof Cx))
        throw new TypeError("Cx is a constructor");
    // With `cx` the state also serves as its own property's state. `shadows` holds what a scoped evaluation
    // assigned to object-model names.
    this[K] = {
        self: this, cx: this, c: c, l: l, p: p, t0: t, v: v, q: q,
        userSeed: 0, timeless: false, sequence: null, draws: 0,
        comp: null, layer: null, prop: null, shadows: null,
    };
    this.time = t;
}

function thisCompOf(s) {
    if (s.comp === null)
        s.comp = new Comp(s.self, s.c);
    return s.comp;
}

function thisLayerOf(s) {
    if (s.layer === null)
        s.layer = new Layer(s.self, s.c, s.l);
    return s.layer;
}

function thisPropOf(s) {
    if (s.prop === null)
        s.prop = new Prop(s.self, s.c, s.l, s.p);
    return s.prop;
}

// What the property functions read of the evaluation's own property: the context's state has the same fields, so no
// property object is made.
function propState(cx) {
    return state(cx);
}

function draw(s) {
    if (s.sequence === null)
        s.sequence = N.randomSeed(s.c, s.l, s.p, s.userSeed, s.timeless, s.t0);
    return N.rand(s.sequence, s.draws++);
}

function gaussDraw(s) {
    const u = Math.max(draw(s), 1e-12);
    const v = draw(s);
    return 0.5 + 0.304 * Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * v);
}

// Scalars take one draw, arrays one per element.
function drawBetween(a, b, next) {
    if (a === undefined)
        return next();
    let lo;
    let hi;
    if (b === undefined) {
        hi = V(a);
        lo = Array.isArray(hi) ? hi.map(function () { return 0; }) : 0;
    } else {
        lo = V(a);
        hi = V(b);
    }
    if (!Array.isArray(lo) && !Array.isArray(hi))
        return Number(lo) + (Number(hi) - Number(lo)) * next();
    return zip(lo, hi, function (x, y) { return x + (y - x) * next(); });
}

function defaultTime(s) {
    return num(s.self.time) + Number(compInfo(state(thisCompOf(s))).displayStartTime);
}

function defaultRate(s) {
    return 1 / Number(compInfo(state(thisCompOf(s))).frameDuration);
}

function twoDigits(n) {
    return n < 10 ? "0" + n : String(n);
}

function timeToTimecode(s, t, base) {
    const at = t === undefined ? defaultTime(s) : num(t);
    const b = base === undefined ? Math.round(defaultRate(s)) : num(base);
    const f = Math.floor(Math.abs(at) * b + 1e-4);
    const frames = f % b;
    const secs = Math.floor(f / b);
    return (at < 0 ? "-" : "") + twoDigits(Math.floor(secs / 3600)) + ":" + twoDigits(Math.floor(secs / 60) % 60) +
           ":" + twoDigits(secs % 60) + ":" + twoDigits(frames);
}

defineMembers(Cx.prototype, {
    value: function () {
        const s = state(this);
        return s.self.time === s.t0 ? s.v : N.propValue(s.c, s.l, s.p, num(s.self.time));
    },
    thisComp: function () { return thisCompOf(state(this)); },
    thisLayer: function () { return thisLayerOf(state(this)); },
    thisProperty: function () { return thisPropOf(state(this)); },
    index: function () { return layerInfo(state(thisLayerOf(state(this)))).index; },
    colorDepth: function () { state(this); return 32; },
    numKeys: function () { return thisPropOf(state(this)).numKeys; },
    velocity: function () { return thisPropOf(state(this)).velocity; },
    speed: function () { return thisPropOf(state(this)).speed; },
}, {
    valueAtTime(t) { return thisPropOf(state(this)).valueAtTime(t); },
    velocityAtTime(t) { return thisPropOf(state(this)).velocityAtTime(t); },
    speedAtTime(t) { return thisPropOf(state(this)).speedAtTime(t); },
    key(i) { return thisPropOf(state(this)).key(i); },
    nearestKey(t) { return thisPropOf(state(this)).nearestKey(t); },
    propertyGroup(n) { return thisPropOf(state(this)).propertyGroup(n); },
    wiggle(freq, amp, octaves, ampMult, t) { return wiggle(propState(this), freq, amp, octaves, ampMult, t); },
    temporalWiggle(freq, amp, octaves, ampMult, t) {
        return temporalWiggle(propState(this), freq, amp, octaves, ampMult, t);
    },
    smooth(width, samples, t) { return smooth(propState(this), width, samples, t); },
    loopOut(type, numKeyframes) { return loop(propState(this), true, false, type, numKeyframes); },
    loopOutDuration(type, duration) { return loop(propState(this), true, true, type, duration); },
    loopIn(type, numKeyframes) { return loop(propState(this), false, false, type, numKeyframes); },
    loopInDuration(type, duration) { return loop(propState(this), false, true, type, duration); },
    comp(name) {
        const s = state(this);
        const key = String(V(name));
        const id = N.findComp(key);
        if (!id)
            throw new Error("comp \"" + key + "\" does not exist");
        return compOf(s.self, id);
    },
    posterizeTime(fps) {
        const s = state(this);
        const f = num(fps);
        if (f > 0)
            s.self.time = Math.floor(s.t0 * f + 1e-9) / f;
        return s.self.time;
    },
    seedRandom(seed, timeless) {
        const s = state(this);
        s.userSeed = Math.round(num(seed)) | 0;
        s.timeless = !!timeless;
        s.sequence = null;
        s.draws = 0;
    },
    random(a, b) {
        const s = state(this);
        return drawBetween(a, b, function () { return draw(s); });
    },
    gaussRandom(a, b) {
        const s = state(this);
        return drawBetween(a, b, function () { return gaussDraw(s); });
    },
    noise(v) {
        state(this);
        const p = vec(v);
        return N.noise3(el(p, 0), el(p, 1), el(p, 2));
    },
    timeToFrames(t, fps, isDuration) {
        const s = state(this);
        const at = t === undefined ? defaultTime(s) : num(t);
        const rate = fps === undefined ? defaultRate(s) : num(fps);
        return Math.floor(at * rate + 1e-4);
    },
    framesToTime(frames, fps) {
        const s = state(this);
        return num(frames) / (fps === undefined ? defaultRate(s) : num(fps));
    },
    timeToTimecode(t, base, isDuration) { return timeToTimecode(state(this), t, base); },
    timeToCurrentFormat(t, base, isDuration) { return timeToTimecode(state(this), t, base); },
});

sealType(Cx);

// ---- Entry point

// The file name the script engine gives the library's own code, as its errors carry it.
const libraryFile = new Error().fileName;

// An error raised inside the library carries the library's own position, which means nothing to the author of the
// expression: point it at the innermost expression line on its way out instead, or at no line when there is none.
function pointAtExpression(e) {
    try {
        if (!isObjectLike(e) || e.fileName !== libraryFile)
            return;
        const frames = String(e.stack).split("\n");
        for (let i = 0; i < frames.length; ++i) {
            const frame = /@(.*):(\d+)$/.exec(frames[i]);
            if (frame !== null && frame[1] !== libraryFile) {
                e.fileName = frame[1];
                e.lineNumber = Number(frame[2]);
                return;
            }
        }
        e.lineNumber = 0;
    } catch (ignored) {
        // A frozen or exotic error keeps what it has.
    }
}

// The composition and layer scopes of one evaluation. Their objects are made only when a name reaches them: most
// expressions find every name on the context, and making both for each evaluation kept the collector busy.
const scopeContext = Symbol("context");

function lazyScope(type, make) {
    const proto = Object.create(type.prototype);
    Object.defineProperty(proto, K, { get: function () { return make(this[scopeContext][K])[K]; } });
    return Object.freeze(proto);
}

const compScope = lazyScope(Comp, thisCompOf);
const layerScope = lazyScope(Layer, thisLayerOf);

// Assignments to object-model names shadow them on this object, so it is made anew for each evaluation.
function scopeOf(proto, cx) {
    const scope = Object.create(proto);
    scope[scopeContext] = cx;
    return scope;
}

// A property object that comes back stands for its value at the evaluation's time.
function resultValue(result) {
    if (!isObjectLike(result) || result.__isProp !== true)
        return result;
    try {
        return result.value;
    } catch (e) {
        // Raised after the expression ended: there is no expression line to name.
        if (isObjectLike(e) && e.fileName === libraryFile)
            e.lineNumber = 0;
        throw e;
    }
}

// ---- Scoped evaluations
//
// Most expressions are compiled once per thread inside three scope objects that live as long as the thread and
// stand for whatever evaluation is running, so an evaluation makes no objects of its own unless the expression asks
// for them. The scope objects are frozen: an assignment to an object-model name is kept in the running context's
// `shadows` for that evaluation only.

// The context state of the innermost scoped evaluation.
let running = null;

function runningState() {
    if (running === null)
        throw new TypeError("not an object of the expression library");
    return running;
}

function shadowed(name, read) {
    return function () {
        const s = runningState();
        return s.shadows !== null && name in s.shadows ? s.shadows[name] : read.call(this);
    };
}

function shadowing(name) {
    return function (v) {
        const s = runningState();
        if (s.shadows === null)
            s.shadows = Object.create(null);
        s.shadows[name] = v;
    };
}

function scopeObject(type, stateOf) {
    const scope = Object.create(type.prototype);
    Object.defineProperty(scope, K, { get: stateOf });
    Object.getOwnPropertyNames(type.prototype).forEach(function (name) {
        const d = Object.getOwnPropertyDescriptor(type.prototype, name);
        if (d.get !== undefined)
            Object.defineProperty(scope, name, { get: shadowed(name, d.get), set: shadowing(name) });
    });
    return scope;
}

const cxScopeObject = scopeObject(Cx, runningState);
// The context's own data property.
Object.defineProperty(cxScopeObject, "time", {
    get: function () { return runningState().self.time; },
    set: function (v) { runningState().self.time = v; },
});
Object.freeze(cxScopeObject);
const layerScopeObject = Object.freeze(scopeObject(Layer, function () { return thisLayerOf(runningState())[K]; }));
const compScopeObject = Object.freeze(scopeObject(Comp, function () { return thisCompOf(runningState())[K]; }));

// The names an expression reaches on the scopes; a body that declares one of them as a variable of its own is
// compiled the other way, where its variables live outside the scopes.
G.__scopeNames = function () {
    const names = new Set();
    [cxScopeObject, layerScopeObject, compScopeObject].forEach(function (scope) {
        for (let o = scope; o !== null; o = Object.getPrototypeOf(o))
            Object.getOwnPropertyNames(o).forEach(function (name) { names.add(name); });
    });
    return Array.from(names);
};

// Gives the compiled expression of `outer` its scopes: outer(composition, layer, context) returns it.
G.__bindScopes = function (outer) {
    return outer(compScopeObject, layerScopeObject, cxScopeObject);
};

// One context per nesting depth, reset for each evaluation at that depth. Sealed, so what an evaluation does to it
// cannot reach the next one through a new member; a context whose reset fails (a member made read-only) is replaced.
const pooledContexts = [];
const pooledStates = [];

function resetContext(cx, s, c, l, p, t, v, q) {
    cx[K] = s;
    cx.time = t;
    s.self = cx;
    s.cx = cx;
    s.c = c;
    s.l = l;
    s.p = p;
    s.t0 = t;
    s.v = v;
    s.q = q;
    s.userSeed = 0;
    s.timeless = false;
    s.sequence = null;
    s.draws = 0;
    s.comp = null;
    s.layer = null;
    s.prop = null;
    s.shadows = null;
}

function pooledContext(depth, c, l, p, t, v, q) {
    const cx = pooledContexts[depth];
    if (cx !== undefined) {
        try {
            resetContext(cx, pooledStates[depth], c, l, p, t, v, q);
            return cx;
        } catch (e) {
            // Replaced below.
        }
    }
    const fresh = new Cx(c, l, p, t, v, q);
    pooledStates[depth] = Object.seal(fresh[K]);
    pooledContexts[depth] = Object.seal(fresh);
    return fresh;
}

// Called once per evaluation with the compiled expression. Without a depth (the engine's evaluation nesting), `fn`
// takes its scopes as arguments, innermost first the context, the layer and the composition, all made for this
// evaluation; with one, `fn` was bound to the scope objects above and takes only the source. The scopes keep standing
// for this evaluation after it returns, while the engine reads its result (which may run script code), until another
// scoped evaluation starts; the engine resumes the enclosing one when a nested evaluation ends. `q` is the property's
// noise seed, worked out by the engine so that wiggle needs no native call for it.
G.__run = function (fn, c, l, p, t, v, src, depth, q) {
    if (!(Number.isInteger(depth) && depth >= 0 && depth <= 64)) {
        const cx = new Cx(c, l, p, t, v, q);
        let result;
        try {
            result = fn(cx, scopeOf(compScope, cx), scopeOf(layerScope, cx), src);
        } catch (e) {
            pointAtExpression(e);
            throw e;
        }
        return resultValue(result);
    }
    running = pooledContext(depth, c, l, p, t, v, q)[K];
    let result;
    try {
        result = fn(src);
    } catch (e) {
        pointAtExpression(e);
        throw e;
    }
    return resultValue(result);
};

G.__resume = function (depth) {
    const s = Number.isInteger(depth) ? pooledStates[depth] : undefined;
    running = s === undefined ? null : s;
};
})
