#!/usr/bin/env python3
"""`frayline-cli render` of the example title beside the `ffmpeg` program encoding the very same frames.

The example title is enlarged to each size and lengthened to ten seconds. Our side renders it to H.264; the anchor
encodes our own output's frames, read back once as raw NV12 (untimed), with libx264 at the bit rate and key-frame
interval our encoder used and no B-frames. The two run turn about, pinned to the same cores with taskset, and the
medians and their ratio are printed with the load average.

    bench/render_pipeline.py --cli build/bin/frayline-cli [--sizes 1920x1080,3840x2160] [--cores 1,2,all] [--runs 3]
                             [--moving | --settled]

--moving turns the rule through a quarter turn over the whole ten seconds, so no two frames are alike; --settled drops
the title's wiggle, so that everything stands still once the dot has arrived (at 2.5 s).
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, os.pardir, "examples", "title.qvfray")
SECONDS = 10
SCALED_KEYS = {"position", "anchorPoint", "size", "fontSize"}


def scaled(value, factor):
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return value * factor
    if isinstance(value, list):
        return [scaled(v, factor) for v in value]
    if isinstance(value, dict):
        out = dict(value)
        if "value" in out:
            out["value"] = scaled(out["value"], factor)
        if "keyframes" in out:
            out["keyframes"] = [dict(k, v=scaled(k["v"], factor)) for k in out["keyframes"]]
        return out
    return value


def scale_tree(node, factor):
    if isinstance(node, list):
        for v in node:
            scale_tree(v, factor)
        return
    if not isinstance(node, dict):
        return
    for key in list(node):
        if key in SCALED_KEYS:
            node[key] = scaled(node[key], factor)
        else:
            scale_tree(node[key], factor)


def make_project(width, height, folder, variant=""):
    with open(EXAMPLE) as f:
        project = json.load(f)
    for item in project["items"]:
        comp = item.get("composition")
        solid = item.get("solid")
        if solid:
            factor = width / 1280.0
            solid["width"] = int(round(solid["width"] * factor))
            solid["height"] = int(round(solid["height"] * factor))
        if not comp:
            continue
        factor = width / comp["width"]
        comp["width"], comp["height"], comp["duration"] = width, height, SECONDS
        comp["workArea"] = [0, SECONDS]
        for layer in comp["layers"]:
            layer["out"] = SECONDS
            scale_tree(layer.get("transform", {}), factor)
            scale_tree(layer.get("text", {}), factor)
            scale_tree(layer.get("contents", []), factor)
            transform = layer.setdefault("transform", {})
            if variant == "moving" and layer["name"] == "Rule":
                transform["rotation"] = {"keyframes": [{"t": 0, "v": 0}, {"t": SECONDS, "v": 90}]}
            if variant == "settled" and isinstance(transform.get("position"), dict):
                transform["position"].pop("expression", None)
    path = os.path.join(folder, "title_%dx%d%s.qvfray" % (width, height, "_" + variant if variant else ""))
    with open(path, "w") as f:
        json.dump(project, f)
    return path


def pinned(cores):
    return [] if cores == "all" else ["taskset", "-c", "0-%d" % (int(cores) - 1)]


def timed(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def x264_options(path):
    with open(path, "rb") as f:
        data = f.read()
    found = re.search(rb"x264 - core.*?options: ([^\x00]*)", data)
    if not found:
        sys.exit("no x264 settings in " + path)
    options = dict(o.split(b"=", 1) for o in found.group(1).split() if b"=" in o)
    return int(options[b"bitrate"]), int(options[b"keyint"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(HERE, os.pardir, "build", "bin", "frayline-cli"))
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--cores", default="all")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep", help="folder for the generated files (default: a temporary one)")
    parser.add_argument("--baseline", help="another frayline-cli (an earlier build) timed in the same turns")
    variant = parser.add_mutually_exclusive_group()
    variant.add_argument("--moving", action="store_true", help="a layer turns for the whole ten seconds")
    variant.add_argument("--settled", action="store_true", help="the title without its wiggle")
    args = parser.parse_args()
    chosen = "moving" if args.moving else "settled" if args.settled else ""

    folder = args.keep or tempfile.mkdtemp(prefix="render-pipeline-")
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, FRAYLINE_CLI_SETTINGS_DIR=os.path.join(folder, "settings"))
    print("size cores ours_s anchor_s ratio loadavg" + (" baseline_s baseline_ratio" if args.baseline else "")
          + (" (%s)" % chosen if chosen else ""))
    try:
        for size in args.sizes.split(","):
            width, height = (int(v) for v in size.split("x"))
            project = make_project(width, height, folder, chosen)
            ours_out = os.path.join(folder, "ours_%s.mp4" % size)
            raw = os.path.join(folder, "frames_%s.nv12" % size)
            anchor_out = os.path.join(folder, "anchor_%s.mp4" % size)
            ours_cmd = [args.cli, "render", project, "-o", ours_out]
            subprocess.run(ours_cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", ours_out, "-f", "rawvideo", "-pix_fmt", "nv12", raw],
                           check=True)
            kbps, keyint = x264_options(ours_out)
            anchor_cmd = ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "nv12", "-s", size, "-r", "30",
                          "-i", raw, "-c:v", "libx264", "-b:v", "%dk" % kbps, "-g", str(keyint), "-bf", "0",
                          "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                          "-color_range", "tv", "-movflags", "+faststart", anchor_out]
            for cores in args.cores.split(","):
                ours, anchor, baseline = [], [], []
                for _ in range(args.runs):
                    if args.baseline:
                        baseline.append(timed(pinned(cores) + [args.baseline] + ours_cmd[1:], env))
                    ours.append(timed(pinned(cores) + ours_cmd, env))
                    anchor.append(timed(pinned(cores) + anchor_cmd))
                o, a = statistics.median(ours), statistics.median(anchor)
                with open("/proc/loadavg") as f:
                    load = " ".join(f.read().split()[:3])
                line = "%s %s %.2f %.2f %.2f %s" % (size, cores, o, a, o / a, load)
                if baseline:
                    b = statistics.median(baseline)
                    line += " %.2f %.2f" % (b, b / a)
                print(line, flush=True)
            os.remove(raw)
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
