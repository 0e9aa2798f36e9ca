#!/usr/bin/env python3
"""Writes resources/eew_area_centres.csv, the points of each of JMA's areas
(地震情報／細分区域) at which the feed estimates the area's intensity for the
early warnings' area forecasts; an area's forecast is the strongest of its
points'.

An area has up to nine points, taken from JMA's published area shapes as
resources/jma_areas.bin holds them (CC BY 4.0, see
resources/jma_areas.LICENSE.txt; the points are under the same licence):
first the centroid of its largest part (or, for a part whose centroid falls
outside it, the middle of its widest east-west chord through the centroid's
latitude), then eight points of its outline, evenly spaced along the list of
its vertices. An area the shapes lack takes its row of
resources/eew_area_points.csv (its prefectural office).

Columns: code, name, latitude, longitude (degrees, north and east, 0.01°);
an area's rows follow one another, its centre first.

Usage: scripts/make_area_centres.py
"""
import csv
import math
import os
import struct

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
UNITS = 1e5
OUTLINE_POINTS = 8


def varint(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            break
    return (value >> 1) ^ -(value & 1), at


def text(data, at):
    size = data[at]
    return data[at + 1:at + 1 + size].decode("utf-8"), at + 1 + size


def first_layer(data):
    assert data[:8] == b"TBAREAS1"
    at = 8
    (count,) = struct.unpack_from("<I", data, at)
    at += 4
    shapes = {}
    for _ in range(count):
        code, at = text(data, at)
        name, at = text(data, at)
        _, at = text(data, at)
        (parts,) = struct.unpack_from("<I", data, at)
        at += 4
        rings = []
        for _ in range(parts):
            (n,) = struct.unpack_from("<I", data, at)
            x, y = struct.unpack_from("<ii", data, at + 4)
            at += 12
            ring = [(x, y)]
            for _ in range(n - 1):
                dx, at = varint(data, at)
                dy, at = varint(data, at)
                x, y = x + dx, y + dy
                ring.append((x, y))
            rings.append(ring)
        shapes.setdefault(code, (name, []))[1].extend(rings)
    return shapes


def area_and_centroid(ring):
    a = cx = cy = 0.0
    for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]):
        cross = x0 * y1 - x1 * y0
        a += cross
        cx += (x0 + x1) * cross
        cy += (y0 + y1) * cross
    if a == 0:
        return 0.0, ring[0]
    return abs(a) / 2, (cx / (3 * a), cy / (3 * a))


def inside(ring, point):
    x, y = point
    result = False
    for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            result = not result
    return result


def chord_middle(ring, y):
    xs = sorted(x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1])
                if (y0 > y) != (y1 > y))
    pairs = [(xs[i], xs[i + 1]) for i in range(0, len(xs) - 1, 2)]
    left, right = max(pairs, key=lambda p: p[1] - p[0])
    return (left + right) / 2, y


def latitude(northing):
    return math.degrees(math.atan(math.sinh(math.radians(northing))))


def main():
    with open(os.path.join(RESOURCES, "jma_areas.bin"), "rb") as f:
        shapes = first_layer(f.read())
    with open(os.path.join(RESOURCES, "eew_area_points.csv"), encoding="utf-8") as f:
        offices = list(csv.DictReader(f))
    rows = []
    for office in offices:
        code = office["code"]
        if code in shapes:
            ring = max(shapes[code][1], key=lambda r: area_and_centroid(r)[0])
            point = area_and_centroid(ring)[1]
            if not inside(ring, point):
                point = chord_middle(ring, point[1])
            points = [point]
            outline = [p for part in shapes[code][1] for p in part]
            points += outline[::max(1, len(outline) // OUTLINE_POINTS)][:OUTLINE_POINTS]
            places = [(latitude(y / UNITS), x / UNITS) for x, y in points]
        else:
            places = [(float(office["latitude"]), float(office["longitude"]))]
        seen = set()
        for lat, lon in places:
            row = (code, office["name"], f"{lat:.2f}", f"{lon:.2f}")
            if row not in seen:
                seen.add(row)
                rows.append(row)
    with open(os.path.join(RESOURCES, "eew_area_centres.csv"), "w", encoding="utf-8",
              newline="\n") as f:
        f.write("code,name,latitude,longitude\n")
        for row in rows:
            f.write(",".join(row) + "\n")


if __name__ == "__main__":
    main()
