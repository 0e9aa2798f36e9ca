#!/usr/bin/env python3
"""Writes resources/eew_area_points.csv, the point of each of JMA's 188
areas (地震情報／細分区域, resources/eew_areas.csv) at which the feed's maps
put the area's intensity.

No public table of the areas' own representative points was at hand with a
licence the project can ship, so every area takes its prefecture's point:
the position of the prefectural office (都道府県庁), as the Geospatial
Information Authority of Japan publishes it, to 0.01°. The areas of Hokkaido
(codes 1xx) take Hokkaido's, the Izu and Ogasawara islands (35x) Tokyo's.
An area of its own point can replace its row by hand; the feed reads the
file as it is.

Columns: code, name, prefecture, latitude, longitude (degrees, north and
east).

Usage: scripts/make_area_points.py
"""
import os

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

# The prefectural offices, north to south (JIS X 0401 order).
PREFECTURES = [
    ("北海道", 43.06, 141.35), ("青森県", 40.82, 140.74), ("岩手県", 39.70, 141.15),
    ("宮城県", 38.27, 140.87), ("秋田県", 39.72, 140.10), ("山形県", 38.24, 140.36),
    ("福島県", 37.75, 140.47), ("茨城県", 36.34, 140.45), ("栃木県", 36.57, 139.88),
    ("群馬県", 36.39, 139.06), ("埼玉県", 35.86, 139.65), ("千葉県", 35.61, 140.12),
    ("東京都", 35.69, 139.69), ("神奈川県", 35.45, 139.64), ("新潟県", 37.90, 139.02),
    ("富山県", 36.70, 137.21), ("石川県", 36.59, 136.63), ("福井県", 36.07, 136.22),
    ("山梨県", 35.66, 138.57), ("長野県", 36.65, 138.18), ("岐阜県", 35.39, 136.72),
    ("静岡県", 34.98, 138.38), ("愛知県", 35.18, 136.91), ("三重県", 34.73, 136.51),
    ("滋賀県", 35.00, 135.87), ("京都府", 35.02, 135.76), ("大阪府", 34.69, 135.52),
    ("兵庫県", 34.69, 135.18), ("奈良県", 34.69, 135.83), ("和歌山県", 34.23, 135.17),
    ("鳥取県", 35.50, 134.24), ("島根県", 35.47, 133.05), ("岡山県", 34.66, 133.93),
    ("広島県", 34.40, 132.46), ("山口県", 34.19, 131.47), ("徳島県", 34.07, 134.56),
    ("香川県", 34.34, 134.04), ("愛媛県", 33.84, 132.77), ("高知県", 33.56, 133.53),
    ("福岡県", 33.61, 130.42), ("佐賀県", 33.25, 130.30), ("長崎県", 32.74, 129.87),
    ("熊本県", 32.79, 130.74), ("大分県", 33.24, 131.61), ("宮崎県", 31.91, 131.42),
    ("鹿児島県", 31.56, 130.56), ("沖縄県", 26.21, 127.68),
]


def prefecture_of(code, name):
    for prefecture, latitude, longitude in PREFECTURES:
        if name.startswith(prefecture):
            return prefecture, latitude, longitude
    if code.startswith("1"):
        return PREFECTURES[0]
    if code.startswith("35"):
        return next(p for p in PREFECTURES if p[0] == "東京都")
    raise SystemExit(f"no prefecture for {code} {name}")


def main():
    with open(os.path.join(RESOURCES, "eew_areas.csv"), encoding="utf-8") as f:
        rows = [line.rstrip("\r\n").split(",") for line in f][1:]
    with open(os.path.join(RESOURCES, "eew_area_points.csv"), "w", encoding="utf-8") as f:
        f.write("code,name,prefecture,latitude,longitude\n")
        for code, name in rows:
            prefecture, latitude, longitude = prefecture_of(code, name)
            f.write(f"{code},{name},{prefecture},{latitude:.2f},{longitude:.2f}\n")
    print(f"wrote eew_area_points.csv: {len(rows)} areas")


if __name__ == "__main__":
    main()
