#!/usr/bin/env python3
"""Peak resident memory of `frayline-cli render` on an explainer-shaped project, by frame count.

The project is built here from nothing: a 1920x1080 composition with a gradient ramp on a full-frame solid, keyframed
texts, an expression, a logo drawn as a shape layer from SVG path data, a precomposition used twice (one copy
twirled, the other blurred), a feathered mask, a track matte, a dot parented to the logo and markers. Each frame count
is rendered to H.264 under `/usr/bin/time -v`, and the largest resident set (`Maximum resident set size`) is printed
with the wall time and the load average.

    bench/render_memory.py --cli build/bin/frayline-cli [--frames 60,180,300] [--runs 1] [--keep DIR]

The composition is as long as the largest frame count; shorter renders take the first frames with `--frames`.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

FPS = 30
WIDTH, HEIGHT = 1920, 1080

LOGO_PATH = ("M 0 -120 C 66 -120 120 -66 120 0 C 120 66 66 120 0 120 L -40 60 L 40 60 L 0 -20 L -80 80 "
             "C -110 50 -120 25 -120 0 C -120 -66 -66 -120 0 -120 Z")


def keys(*pairs):
    return {"keyframes": [{"t": t, "v": v, "ease": "easyEase"} for t, v in pairs]}


def text_layer(layer_id, name, text, size, position, duration, **extra):
    layer = {
        "id": layer_id, "name": name, "type": "text", "in": 0, "out": duration,
        "text": {"sourceText": {
            "paragraph": {"align": "center"},
            "style": {"fill": "#ffffff", "font": "DejaVu Sans", "fontSize": size, "fontStyle": "Bold"},
            "text": text}},
        "transform": {"position": position},
    }
    layer.update(extra)
    return layer


def make_project(seconds):
    d = float(seconds)
    badge = {
        "width": 640, "height": 640, "frameRate": [FPS, 1], "duration": d, "workArea": [0, d],
        "background": "#000000",
        "layers": [
            {"id": 31, "name": "Star", "type": "shape", "in": 0, "out": d,
             "contents": [{"id": 32, "type": "group", "name": "Star", "contents": [
                 {"id": 33, "type": "polystar", "name": "Polystar", "points": 7,
                  "outerRadius": 220, "innerRadius": 110},
                 {"id": 34, "type": "fill", "name": "Fill", "color": "#e63946"}]}],
             "transform": {"position": [320, 320], "rotation": keys((0, 0), (d, 360))}},
            text_layer(35, "Badge text", "NEW", 110, [320, 360], d,
                       transform={"position": [320, 360], "scale": keys((0, [80, 80]), (d, [120, 120]))}),
        ],
    }
    main_layers = [
        text_layer(11, "Title", "How it works", 120, keys((0, [960, -100]), (1.0, [960, 240])), d,
                   markers=[{"t": 1.0, "comment": "title in"}]),
        text_layer(12, "Subtitle", "in three steps", 64, [960, 360], d),
        {"id": 13, "name": "Dot", "type": "shape", "in": 0, "out": d, "parent": 14,
         "contents": [{"id": 41, "type": "group", "name": "Dot", "contents": [
             {"id": 42, "type": "ellipse", "name": "Ellipse", "size": [40, 40]},
             {"id": 43, "type": "fill", "name": "Fill", "color": "#ffffff"}]}],
         "transform": {"position": [150, 0]}},
        {"id": 14, "name": "Logo", "type": "shape", "in": 0, "out": d,
         "contents": [{"id": 44, "type": "group", "name": "Logo", "contents": [
             {"id": 45, "type": "path", "name": "Path", "path": LOGO_PATH},
             {"id": 46, "type": "fill", "name": "Fill", "color": "#fca311"},
             {"id": 47, "type": "stroke", "name": "Stroke", "color": "#ffffff", "width": 6}]}],
         "transform": {"position": [300, 820], "rotation": {"value": 0, "expression": "time * 45"}}},
        {"id": 15, "name": "Badge A", "type": "precomp", "source": 4, "in": 0, "out": d,
         "transform": {"position": keys((0, [560, 420]), (d, [760, 380]))},
         "effects": [{"id": 51, "matchName": "fy.twirl",
                      "params": {"angle": keys((0, 0), (d, 180)), "twirlRadius": 45}}]},
        {"id": 16, "name": "Badge B", "type": "precomp", "source": 4, "in": 0, "out": d,
         "transform": {"position": [1300, 440], "scale": [70, 70]},
         "effects": [{"id": 52, "matchName": "fy.gaussianBlur", "params": {"blurriness": keys((0, 0), (d, 24))}}]},
        text_layer(17, "Matte", "STEP ONE", 200, keys((0, [960, 560]), (d, [1000, 560])), d,
                   switches={"video": False}),
        {"id": 18, "name": "Stripe", "type": "solid", "source": 3, "in": 0, "out": d,
         "matte": 17, "matteType": "alpha",
         "transform": {"position": [960, 560], "anchorPoint": [960, 150]}},
        {"id": 19, "name": "Backdrop", "type": "solid", "source": 2, "in": 0, "out": d,
         "transform": {"position": [960, 540], "anchorPoint": [960, 540]},
         "masks": [{"id": 61, "name": "Vignette", "mode": "add", "ellipse": [80, 40, 1760, 1000],
                    "feather": [120, 120]}],
         "effects": [{"id": 53, "matchName": "fy.gradientRamp",
                      "params": {"startOfRamp": [0, 0], "endOfRamp": keys((0, [1920, 1080]), (d, [0, 1080])),
                                 "startColor": "#14213d", "endColor": "#5b2a86"}}]},
    ]
    main = {
        "width": WIDTH, "height": HEIGHT, "frameRate": [FPS, 1], "duration": d, "workArea": [0, d],
        "background": "#000000", "layers": main_layers,
        "markers": [{"t": 0.0, "comment": "intro"}, {"t": d / 2, "comment": "steps"}],
    }
    return {
        "format": "qvfray", "version": 1, "nextId": 100,
        "items": [
            {"id": 2, "name": "Backdrop", "type": "solid", "solid": {"color": "#14213d", "width": WIDTH,
                                                                   "height": HEIGHT}},
            {"id": 3, "name": "Stripe", "type": "solid", "solid": {"color": "#ffd166", "width": WIDTH,
                                                                 "height": 300}},
            {"id": 4, "name": "Badge", "type": "composition", "composition": badge},
            {"id": 5, "name": "Explainer", "type": "composition", "composition": main},
        ],
    }


def peak_of(cli, project, out, frames):
    command = ["/usr/bin/time", "-v", cli, "render", project, "--comp", "Explainer", "-o", out, "--frames", "0-%d" % (frames - 1)]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("render failed (%d):\n%s\n%s" % (done.returncode, done.stdout, done.stderr))
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)", done.stderr)
    seconds = 0.0
    for part in wall.group(1).split(":"):
        seconds = seconds * 60 + float(part)
    return int(rss.group(1)) / 1024.0, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--frames", default="60,180,300")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--keep", help="write the project and the renders here instead of a temporary folder")
    args = parser.parse_args()
    counts = [int(n) for n in args.frames.split(",")]

    folder = args.keep or tempfile.mkdtemp(prefix="render-memory-")
    os.makedirs(folder, exist_ok=True)
    project = os.path.join(folder, "explainer.qvfray")
    with open(project, "w") as f:
        json.dump(make_project(max(counts) / FPS), f, indent=1)
    try:
        print("| frames | peak RSS, MB | wall, s | load (1 min) |")
        print("|---:|---:|---:|---:|")
        for frames in counts:
            for _ in range(args.runs):
                peak, wall = peak_of(args.cli, project, os.path.join(folder, "out-%d.mp4" % frames), frames)
                print("| %d | %.0f | %.1f | %.1f |" % (frames, peak, wall, os.getloadavg()[0]), flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
