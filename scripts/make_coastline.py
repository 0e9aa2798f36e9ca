#!/usr/bin/env python3
"""Remakes resources/coastline.bin, the land the feed's maps show.

The land polygons are Natural Earth's 1:10 million land (public domain) as
shipped in the npm package world-atlas, file land-10m.json (TopoJSON). The
script decodes the TopoJSON arcs, cuts every ring to the region the maps can
show and writes the rings in the compact form that the feed reads:

  8 bytes   "TBCOAST1"
  4 bytes   number of rings (unsigned, little-endian)
  per ring: 4 bytes number of points n (3 or more), then n points, each
            longitude and latitude as signed 32-bit integers in 1e-5 degrees.

Usage: scripts/make_coastline.py [land-10m.json | world-atlas-2.0.2.tgz]
Without an argument it fetches the package with `npm pack`.
"""
import json
import os
import struct
import subprocess
import sys
import tarfile
import tempfile

PACKAGE = "world-atlas"
VERSION = "2.0.2"
WEST, EAST, SOUTH, NORTH = 118.0, 156.0, 20.0, 50.0
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources",
                   "coastline.bin")


def load_topology(argument):
    if argument and argument.endswith(".json"):
        with open(argument, encoding="utf-8") as f:
            return json.load(f)
    with tempfile.TemporaryDirectory() as work:
        if argument:
            archive = argument
        else:
            name = subprocess.run(["npm", "pack", f"{PACKAGE}@{VERSION}", "--silent"],
                                  cwd=work, check=True, capture_output=True,
                                  text=True).stdout.strip().splitlines()[-1]
            archive = os.path.join(work, name)
        with tarfile.open(archive) as tar:
            meta = json.load(tar.extractfile("package/package.json"))
            if meta.get("version") != VERSION:
                sys.exit(f"expected {PACKAGE} {VERSION}, got {meta.get('version')}")
            return json.load(tar.extractfile("package/land-10m.json"))


def decode_arcs(topology):
    scale = topology["transform"]["scale"]
    translate = topology["transform"]["translate"]
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x * scale[0] + translate[0], y * scale[1] + translate[1]))
        arcs.append(points)
    return arcs


def ring_points(ring, arcs):
    points = []
    for index in ring:
        arc = arcs[index] if index >= 0 else arcs[~index][::-1]
        # Consecutive arcs share their joining point.
        points.extend(arc[1:] if points else arc)
    return points


def clip(points, inside, cross):
    """One Sutherland-Hodgman step against one edge of the region."""
    out = []
    for i, current in enumerate(points):
        previous = points[i - 1]
        if inside(current):
            if not inside(previous):
                out.append(cross(previous, current))
            out.append(current)
        elif inside(previous):
            out.append(cross(previous, current))
    return out


def at_x(x):
    return lambda a, b: (x, a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]))


def at_y(y):
    return lambda a, b: (a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]), y)


def cut(points):
    for inside, cross in ((lambda p: p[0] >= WEST, at_x(WEST)),
                          (lambda p: p[0] <= EAST, at_x(EAST)),
                          (lambda p: p[1] >= SOUTH, at_y(SOUTH)),
                          (lambda p: p[1] <= NORTH, at_y(NORTH))):
        if not points:
            break
        points = clip(points, inside, cross)
    return points


def main():
    topology = load_topology(sys.argv[1] if len(sys.argv) > 1 else None)
    arcs = decode_arcs(topology)
    rings = []
    for geometry in topology["objects"]["land"]["geometries"]:
        polygons = geometry["arcs"] if geometry["type"] == "MultiPolygon" else [geometry["arcs"]]
        for polygon in polygons:
            for ring in polygon:
                points = []
                for lon, lat in cut(ring_points(ring, arcs)):
                    q = (round(lon * 1e5), round(lat * 1e5))
                    if not points or points[-1] != q:
                        points.append(q)
                if len(points) > 1 and points[0] == points[-1]:
                    points.pop()
                if len(points) >= 3:
                    rings.append(points)
    data = bytearray(b"TBCOAST1")
    data += struct.pack("<I", len(rings))
    for points in rings:
        data += struct.pack("<I", len(points))
        for lon, lat in points:
            data += struct.pack("<ii", lon, lat)
    with open(OUT, "wb") as f:
        f.write(data)
    print(f"{PACKAGE} {VERSION} land-10m.json: {len(rings)} rings, "
          f"{sum(len(r) for r in rings)} points, {len(data)} bytes in {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
