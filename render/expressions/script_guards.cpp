/*
 * Holds two JavaScript sources, each a parenthesised function expression, so evaluating the text
 * gives back a function for the caller to call with the global object rather than running
 * anything. The first replaces size-sensitive built-ins (array methods, the Array and buffer
 * constructors, text methods, JSON) with wrappers that check the size a call asks for before
 * handing it to the native method. The second installs a proxy under the global object and returns
 * a wrapper around the caller's run function that gives each evaluation its own empty globals and
 * turns a throw into a fixed failure object. Both capture the natives they use when they run, so
 * scripts that reach the built-ins earlier see them unguarded.
 */
#include "render/expressions/script_guards_p.h"

namespace qv::render::expressions {

// The script engine's built-ins run to their end before the watchdog's interrupt is seen, and several of them are
// slow per element (filling a sparse array, the default sort), hold the whole result at once, or crash when the
// result outgrows the engine's stacks (JSON.parse). So the sizes a script chooses are checked before the work:
//   elements: 2^20 per array, typed array or split text, and per array a method runs over;
//   text: 2^24 characters for repeat, padding, concat, join and JSON.stringify;
//   bytes: 2^23 per ArrayBuffer;
//   JSON.parse: 2^19 characters of text.
// Each of these finishes in well under a second; no real expression comes near them.
const char* builtInGuardsScript()
{
    // Every native the guards call (Reflect.apply, String, RangeError and the like) is copied into
    // a local before any replacement, so a script that later overwrites those globals cannot
    // change how the checks behave. One depth counter is shared by all nested wrappers, so join
    // inside toString inside flat counts against the same 256. Example for repeat:
    // "abc".repeat(6000000) has n = 3, and MAX_CHARS / 3 is about 5592405, so it fails before
    // allocating; repeat(Infinity) is passed through and left to the native's own error. In
    // stringify each value costs its key length plus 4 plus gap times its depth, so key "ab" at
    // depth 1 with gap 2 takes 8 from the budget.
    return R"JS((function (G) {
    "use strict";
    var MAX_ELEMENTS = 1048576;
    var MAX_CHARS = 16777216;
    var MAX_BYTES = 8388608;
    var MAX_JSON_TEXT = 524288;
    var MAX_DEPTH = 256;

    var apply = Reflect.apply;
    var construct = Reflect.construct;
    var defineProperty = Object.defineProperty;
    var isArray = Array.isArray;
    var isView = ArrayBuffer.isView;
    var NativeString = String;
    var RangeErrorType = RangeError;
    var hasOwn = Object.prototype.hasOwnProperty;

    function fail(what) {
        throw new RangeErrorType(what);
    }
    function checkElements(n) {
        if (n > MAX_ELEMENTS)
            fail("Invalid array length");
    }
    function checkChars(n) {
        if (n > MAX_CHARS)
            fail("Invalid string length");
    }
    function lengthOf(o) {
        return o === null || o === undefined ? 0 : +o.length;
    }
    function replace(owner, name, value) {
        defineProperty(owner, name, { value: value, writable: true, enumerable: false, configurable: true });
    }
    function wrap(owner, name, makeGuard) {
        var native = owner[name];
        if (typeof native === "function")
            replace(owner, name, makeGuard(native));
    }

    // ---- Arrays

    var arrayPrototype = Array.prototype;
    var depth = 0;

    // Every method that walks its array natively refuses one longer than the cap: `a.length = 4e9` costs nothing,
    // but a walk over it would hold the thread for minutes. Most methods treat a missing argument as undefined and
    // get three fixed ones, which spares the engine an arguments object per call; the rest get theirs as passed.
    function guardLength(native) {
        return function (a, b, c) {
            checkElements(lengthOf(this));
            return native.call(this, a, b, c);
        };
    }
    function guardVariadic(native, extra) {
        return function () {
            checkElements(lengthOf(this));
            if (extra !== undefined)
                extra(this, arguments);
            return apply(native, this, arguments);
        };
    }
    // The array-to-text conversions and flat recurse natively: count their depth too.
    function guardNested(native, extra) {
        return function (a) {
            checkElements(lengthOf(this));
            if (extra !== undefined)
                extra(this, a);
            if (depth >= MAX_DEPTH)
                throw new RangeErrorType("Maximum call stack size exceeded");
            ++depth;
            try {
                return native.call(this, a);
            } finally {
                --depth;
            }
        };
    }

    function concatLength(self, args) {
        var total = lengthOf(self);
        for (var i = 0; i < args.length; ++i) {
            var a = args[i];
            total += a !== null && typeof a === "object" && (isArray(a) || a[Symbol.isConcatSpreadable])
                ? lengthOf(a) : 1;
            checkElements(total);
        }
    }
    function growth(self, args) {
        checkElements(lengthOf(self) + args.length);
    }
    function joinLength(self, separatorArgument) {
        var n = lengthOf(self);
        var separator = separatorArgument !== undefined ? NativeString(separatorArgument) : ",";
        var total = n > 0 ? (n - 1) * separator.length : 0;
        for (var i = 0; i < n; ++i) {
            var e = self[i];
            if (typeof e === "string")
                total += e.length;
            checkChars(total);
        }
        checkChars(total);
    }
    // Counted in script, where the time limit can stop it, before the native flattening allocates.
    function flatLength(self, depthArgument) {
        var limit = depthArgument !== undefined ? Math.floor(+depthArgument) : 1;
        var count = 0;
        function visit(a, d) {
            var n = lengthOf(a);
            for (var i = 0; i < n; ++i) {
                if (!(i in a))
                    continue;
                var e = a[i];
                if (d > 0 && isArray(e))
                    visit(e, d - 1);
                else
                    checkElements(++count);
            }
        }
        visit(self, limit > MAX_DEPTH ? MAX_DEPTH : limit);
    }
    // The engine's default order converts both elements to text on every comparison, natively and slowly; the same
    // order as a script comparison stays fast and within the time limit.
    function textOrder(x, y) {
        var a = NativeString(x);
        var b = NativeString(y);
        return a < b ? -1 : a > b ? 1 : 0;
    }

    var keep = { constructor: true, keys: true, values: true, entries: true, pop: true, at: true };
    // Methods whose result depends on how many arguments they were given.
    var variadic = { lastIndexOf: true, reduce: true, reduceRight: true };
    Object.getOwnPropertyNames(arrayPrototype).forEach(function (name) {
        if (hasOwn.call(keep, name))
            return;
        if (name === "join")
            wrap(arrayPrototype, name, function (native) { return guardNested(native, joinLength); });
        else if (name === "toString" || name === "toLocaleString")
            wrap(arrayPrototype, name, function (native) { return guardNested(native); });
        else if (name === "flat")
            wrap(arrayPrototype, name, function (native) { return guardNested(native, flatLength); });
        else if (name === "concat")
            wrap(arrayPrototype, name, function (native) { return guardVariadic(native, concatLength); });
        else if (name === "push" || name === "unshift" || name === "splice")
            wrap(arrayPrototype, name, function (native) { return guardVariadic(native, growth); });
        else if (hasOwn.call(variadic, name))
            wrap(arrayPrototype, name, function (native) { return guardVariadic(native); });
        else if (name === "sort")
            wrap(arrayPrototype, name, function (native) {
                return function (compare) {
                    checkElements(lengthOf(this));
                    return apply(native, this, [compare === undefined ? textOrder : compare]);
                };
            });
        else
            wrap(arrayPrototype, name, guardLength);
    });

    var NativeArray = Array;
    var Array_ = function Array(n) {
        if (arguments.length === 1 && typeof n === "number")
            checkElements(n);
        return construct(NativeArray, arguments, new.target === undefined ? NativeArray : new.target);
    };
    Reflect.ownKeys(NativeArray).forEach(function (key) {
        if (key !== "prototype" && key !== "length" && key !== "name")
            defineProperty(Array_, key, Object.getOwnPropertyDescriptor(NativeArray, key));
    });
    defineProperty(Array_, "prototype", { value: arrayPrototype, writable: false, enumerable: false,
                                          configurable: false });
    wrap(Array_, "from", function (native) {
        return function (items) {
            checkElements(lengthOf(items));
            return apply(native, this === Array_ ? NativeArray : this, arguments);
        };
    });
    wrap(Array_, "of", function (native) {
        return function () {
            return apply(native, this === Array_ ? NativeArray : this, arguments);
        };
    });
    replace(arrayPrototype, "constructor", Array_);
    replace(G, "Array", Array_);

    // ---- Text

    var stringPrototype = String.prototype;
    function textOf(self) {
        return NativeString(self);
    }
    wrap(stringPrototype, "repeat", function (native) {
        return function (count) {
            if (this !== null && this !== undefined) {
                var n = textOf(this).length;
                if (n > 0 && +count > MAX_CHARS / n && +count !== Infinity)
                    fail("Invalid string length");
            }
            return apply(native, this, arguments);
        };
    });
    function guardPad(native) {
        return function (maxLength, filler) {
            if (this !== null && this !== undefined && +maxLength > MAX_CHARS && +maxLength > textOf(this).length &&
                (filler === undefined || NativeString(filler).length > 0))
                fail("Invalid string length");
            return apply(native, this, arguments);
        };
    }
    wrap(stringPrototype, "padStart", guardPad);
    wrap(stringPrototype, "padEnd", guardPad);
    wrap(stringPrototype, "concat", function (native) {
        return function () {
            if (this === null || this === undefined)
                return apply(native, this, arguments);
            var self = textOf(this);
            var parts = [];
            var total = self.length;
            for (var i = 0; i < arguments.length; ++i) {
                parts[i] = NativeString(arguments[i]);
                total += parts[i].length;
                checkChars(total);
            }
            return apply(native, self, parts);
        };
    });
    wrap(stringPrototype, "split", function (native) {
        return function (separator, limit) {
            if (this !== null && this !== undefined && textOf(this).length > MAX_ELEMENTS &&
                (limit === undefined || +limit > MAX_ELEMENTS))
                fail("Invalid array length");
            return apply(native, this, arguments);
        };
    });
    // Listing the indices of a long text or typed array makes one key per element.
    ["keys", "values", "entries", "getOwnPropertyNames"].forEach(function (name) {
        wrap(Object, name, function (native) {
            return function (o) {
                if (typeof o === "string" || isView(o))
                    checkElements(o.length);
                return apply(native, this, arguments);
            };
        });
    });
    wrap(Reflect, "ownKeys", function (native) {
        return function (o) {
            if (isView(o))
                checkElements(o.length);
            return apply(native, this, arguments);
        };
    });

    // ---- Binary data

    var NativeBuffer = G.ArrayBuffer;
    var NativeSharedBuffer = typeof G.SharedArrayBuffer === "function" ? G.SharedArrayBuffer : null;
    function isBuffer(o) {
        return o instanceof NativeBuffer || (NativeSharedBuffer !== null && o instanceof NativeSharedBuffer);
    }
    function guardBuffer(name) {
        var Native = G[name];
        if (typeof Native !== "function")
            return;
        var replacement = {
            [name]: function (length) {
                // Called without new, the native constructor throws its own TypeError.
                if (new.target === undefined)
                    return apply(Native, this, arguments);
                if (+length > MAX_BYTES)
                    fail("Invalid array buffer length");
                return construct(Native, arguments, new.target);
            }
        }[name];
        adopt(Native, replacement);
        replace(G, name, replacement);
    }
    // The replacement takes the native one's statics and prototype, and the prototype points back to it.
    function adopt(Native, replacement) {
        Object.setPrototypeOf(replacement, Object.getPrototypeOf(Native));
        Reflect.ownKeys(Native).forEach(function (key) {
            if (key !== "prototype" && key !== "length" && key !== "name")
                defineProperty(replacement, key, Object.getOwnPropertyDescriptor(Native, key));
        });
        defineProperty(replacement, "prototype", { value: Native.prototype, writable: false, enumerable: false,
                                                   configurable: false });
        replace(Native.prototype, "constructor", replacement);
    }
    function guardTypedArray(name) {
        var Native = G[name];
        if (typeof Native !== "function")
            return;
        var replacement = {
            [name]: function (source, offset, length) {
                if (new.target === undefined)
                    return apply(Native, this, arguments);
                if (source === null || typeof source !== "object")
                    checkElements(+source);
                else if (!isBuffer(source))
                    checkElements(lengthOf(source));
                return construct(Native, arguments, new.target);
            }
        }[name];
        adopt(Native, replacement);
        replace(G, name, replacement);
    }
    guardBuffer("ArrayBuffer");
    guardBuffer("SharedArrayBuffer");
    ["Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array", "Int32Array", "Uint32Array",
     "Float32Array", "Float64Array"].forEach(guardTypedArray);

    // ---- JSON

    var json = G.JSON;
    wrap(json, "parse", function (native) {
        return function (text, reviver) {
            var source = NativeString(text);
            // The parser keeps every value of the text on the engine's stack while it reads; a long enough array
            // overruns it.
            if (source.length > MAX_JSON_TEXT)
                fail("JSON text too long");
            return apply(native, this, arguments.length > 1 ? [source, reviver] : [source]);
        };
    });
    wrap(json, "stringify", function (native) {
        return function (value, replacer, space) {
            var user = typeof replacer === "function" ? replacer : null;
            var keys = null;
            if (isArray(replacer)) {
                keys = [];
                for (var i = 0; i < replacer.length && i < MAX_ELEMENTS; ++i) {
                    var k = replacer[i];
                    if (typeof k === "string" || typeof k === "number" ||
                        (k !== null && typeof k === "object" && (k instanceof String || k instanceof Number))) {
                        k = NativeString(k);
                        if (keys.indexOf(k) < 0)
                            keys.push(k);
                    }
                }
            }
            var gap = 0;
            if (typeof space === "number" || space instanceof Number)
                gap = Math.max(0, Math.min(10, Math.floor(+space)));
            else if (typeof space === "string" || space instanceof String)
                gap = Math.min(10, NativeString(space).length);
            // Every value passes here before it is written: its key, its text and its indentation are counted, so
            // the output is bounded before it is built. Objects filtered by a key list are copied here with those
            // keys in the list's order, which is what the native writer would have made of them.
            var budget = MAX_CHARS;
            var count = 0;
            var depths = new Map();
            var copies = new Set();
            function counting(key, v) {
                if (user !== null)
                    v = apply(user, this, [key, v]);
                var d = depths.has(this) ? depths.get(this) : 0;
                budget -= NativeString(key).length + 4 + gap * d;
                if (typeof v === "string")
                    budget -= v.length;
                if (budget < 0)
                    fail("Invalid string length");
                checkElements(++count);
                if (isArray(v))
                    checkElements(v.length);
                if (v !== null && typeof v === "object") {
                    if (keys !== null && !isArray(v) && !copies.has(v)) {
                        var copy = {};
                        for (var j = 0; j < keys.length; ++j) {
                            var item = v[keys[j]];
                            if (item !== undefined)
                                copy[keys[j]] = item;
                        }
                        copies.add(copy);
                        v = copy;
                    }
                    depths.set(v, d + 1);
                }
                return v;
            }
            return apply(native, this, [value, counting, space]);
        };
    });
}))JS";
}

// Calling the function this source evaluates to, with the run function and the global object,
// changes the global object's prototype once and returns guarded, which passes its nine arguments
// to run unchanged and keeps the store of the running evaluation. Calling it a second time on the
// same global object would leave a chain of proxies, each with its own store.
const char* entryGuardScript()
{
    // The prototype must be swapped before Object.preventExtensions, because a non-extensible
    // object's prototype can no longer be changed. Example: an evaluation runs x = 1, so set
    // creates store and writes x; a nested evaluation then starts with store null, so reading x
    // throws "x is not defined"; when it returns, finally restores the outer store and x reads 1
    // again. Every throw returns the same failure object and overwrites its error field, so the
    // caller must read failure.error before another evaluation throws; guarded.failure exposes
    // that object so the caller can compare identity. An object made with Object.create(G) gets
    // its assignment from set on base with itself as receiver, so the property lands on that
    // object and not in the store.
    return R"JS((function (run, G) {
    "use strict";
    // The globals of the running evaluation, made on its first assignment to an undeclared name. A proxy between
    // the global object and its prototype catches those assignments (the global object itself takes no new
    // properties) and answers lookups of the names they made.
    var store = null;
    var base = Object.getPrototypeOf(G);
    var has = Reflect.has;
    var get = Reflect.get;
    var set = Reflect.set;
    var ReferenceErrorType = ReferenceError;
    var handler = {
        has: function (target, key) {
            return (store !== null && key in store) || has(base, key);
        },
        // The engine looks global names up through this trap alone and takes whatever it returns as found, so a
        // name found nowhere is reported here. Reading a missing property of the global object reports it too.
        get: function (target, key, receiver) {
            if (store !== null && key in store)
                return store[key];
            if (typeof key === "string" && !has(base, key))
                throw new ReferenceErrorType(key + " is not defined");
            return get(base, key, receiver);
        },
        set: function (target, key, value, receiver) {
            // Objects made with the global object as prototype get their own property, as usual.
            if (receiver !== G)
                return set(base, key, value, receiver);
            if (store === null)
                store = Object.create(null);
            store[key] = value;
            return true;
        },
        deleteProperty: function (target, key) {
            if (store !== null)
                delete store[key];
            return true;
        },
        defineProperty: function () {
            return false;
        },
        setPrototypeOf: function () {
            return false;
        },
        preventExtensions: function () {
            return false;
        },
    };
    Object.setPrototypeOf(G, new Proxy(Object.create(base), handler));
    Object.preventExtensions(G);

    // Tells a script that threw apart from one that returned: a throw returns the `failure` object, which nothing
    // else can reach, holding what was thrown. Every evaluation, nested ones too, starts with no globals of its own,
    // so its value never depends on what ran before it on this thread. Strict, so `.caller` of the expression's
    // functions leads nowhere.
    var failure = { error: undefined };
    function guarded(fn, c, l, p, t, v, src, depth, q) {
        var outer = store;
        store = null;
        try {
            return run(fn, c, l, p, t, v, src, depth, q);
        } catch (error) {
            failure.error = error;
            return failure;
        } finally {
            store = outer;
        }
    }
    guarded.failure = failure;
    return guarded;
}))JS";
}

} // namespace qv::render::expressions
