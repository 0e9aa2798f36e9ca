#!/usr/bin/env python3
"""Writes what JMA tells after the warnings, as DM-D.S.S delivers it: two
recordings for the feed's replay, the JSON documents the decoders' tests
read, and seeds for the feed's fuzz target.

tools/feed/samples/dmdata-tohoku-2011.jsonl, the tsunami of 11 March 2011
(三陸沖, 14:46 JST, M7.9 as JMA first gave it): the major tsunami warning
(VTSE41, 14:49), 各地の満潮時刻・津波到達予想時刻に関する情報 (VTSE51,
14:50), 津波観測に関する情報 (VTSE51, 15:01: 釜石 3.2m, marked 重要),
沖合の津波観測に関する情報 (VTSE52: the GPS buoy 青森八戸沖) and the lifting
of the last advisories (VTSE41, 13 March 17:58).

tools/feed/samples/dmdata-later-2020-2024.jsonl, one of each other kind:
長周期地震動に関する観測情報 (VXSE62, 21 November 2020: class 3 in
宮城県北部), 遠地地震に関する情報 (VXSE53, 22 July 2021: M7.0 中米, パナマ南方;
JMA's published telegram, tests/jma/fixtures/vxse53-2021-abroad.json), 南海トラフ地震臨時情報 (VYSE50, 8 August 2024 19:15: 巨大地震注意
after the M7.1 in 日向灘 at 16:43) and a 南海トラフ地震関連解説情報 (VYSE51).

The named facts are the published ones; the rest of each telegram (other
stations, times of waves, arrival times, heights of other areas, the
hypocentre of 2020, the explanation's text) is made here for trying
templates, not the telegrams as published. The messages' passing times put
a minute or less between them; the times inside the telegrams are theirs.

tests/jma/fixtures/: the same documents one by one, and a few more for the
decoders' tables (a tsunami-information 1.0.0 observation, cancellations).
tests/feed/fuzz_corpus/: every data message of both recordings, and the
fixtures as documents.

With a folder of @dmdata/telegram-json-types' JSON Schemas (dist/jschema)
as argument, every document is checked against its schema first (needs
python3-jsonschema); nothing is written unless all are valid.

Usage: scripts/make_later_samples.py [jschema-folder]
"""
import base64
import copy
import gzip
import hashlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
SAMPLES = os.path.join(ROOT, "tools", "feed", "samples")
FIXTURES = os.path.join(ROOT, "tests", "jma", "fixtures")
CORPUS = os.path.join(ROOT, "tests", "feed", "fuzz_corpus")

TOHOKU = "20110311144640"


def jst(text):
    return text + "+09:00"


def document(schema, version, type_, title, info_kind, report, event, serial, headline, body,
             target=None, info_type="発表", status="通常"):
    return {
        "_originalId": "0000",
        "_schema": {"type": schema, "version": version},
        "type": type_,
        "title": title,
        "status": status,
        "infoType": info_type,
        "editorialOffice": "気象庁本庁",
        "publishingOffice": ["気象庁"],
        "pressDateTime": jst(report),
        "reportDateTime": jst(report),
        "targetDateTime": jst(target or report),
        "eventId": event,
        "serialNo": serial,
        "infoKind": info_kind,
        "infoKindVersion": "1.0_0",
        "headline": headline,
        "body": body,
    }


def earthquake(origin, name, code, latitude, longitude, depth, magnitude, unit="Mj"):
    def degrees(value, positive, negative):
        return f"{abs(value):.1f}˚{positive if value >= 0 else negative}"
    return {
        "originTime": jst(origin),
        "arrivalTime": jst(origin),
        "hypocenter": {
            "name": name,
            "code": code,
            "coordinate": {
                "latitude": {"text": degrees(latitude, "N", "S"), "value": f"{latitude:.4f}"},
                "longitude": {"text": degrees(longitude, "E", "W"), "value": f"{longitude:.4f}"},
                "geodeticSystem": "日本測地系",
            },
            "depth": {"type": "深さ", "unit": "km", "value": str(depth)},
        },
        "magnitude": {"type": "マグニチュード", "unit": unit, "value": magnitude},
    }


# ---- 11 March 2011 ----

TOHOKU_QUAKE = earthquake("2011-03-11T14:46:00", "三陸沖", "288", 38.1, 142.9, 24, "7.9")

GRADES = {"52": "大津波警報", "51": "津波警報", "62": "津波注意報",
          "71": "津波予報（若干の海面変動）", "00": "津波なし"}


def forecast(code, name, kind, last="00", arrival=None, height=None, immediately=False):
    area = {"code": code, "name": name,
            "kind": {"code": kind, "name": GRADES[kind],
                     "lastKind": {"code": last, "name": GRADES[last]}}}
    if immediately:
        area["firstHeight"] = {"arrivalTime": jst(arrival), "condition": "ただちに津波来襲と予測"}
    elif arrival:
        area["firstHeight"] = {"arrivalTime": jst(arrival)}
    if height:
        area["maxHeight"] = {"height": {"type": "津波の高さ", "unit": "m", "value": height}}
    return area


WARNING_COMMENT = {
    "text": "＜大津波警報＞\n大きな津波が襲い甚大な被害が発生します。\n"
            "沿岸部や川沿いにいる人はただちに高台や避難ビルなど安全な場所へ避難してください。\n"
            "津波は繰り返し襲ってきます。警報が解除されるまで安全な場所から離れないでください。",
    "codes": ["0121"],
}

TOHOKU_AREAS = [
    ("220", "宮城県", "52", "2011-03-11T15:00:00", "10", True),
    ("210", "岩手県", "52", "2011-03-11T15:00:00", "5", False),
    ("250", "福島県", "52", "2011-03-11T15:10:00", "5", False),
    ("201", "青森県太平洋沿岸", "51", "2011-03-11T15:30:00", "3", False),
    ("300", "茨城県", "51", "2011-03-11T15:30:00", "3", False),
    ("101", "北海道太平洋沿岸中部", "62", "2011-03-11T15:30:00", "1", False),
]


def tohoku_forecasts():
    return [forecast(code, name, kind, "00", arrival, height, immediately)
            for code, name, kind, arrival, height, immediately in TOHOKU_AREAS]


def tohoku_warning():
    body = {"tsunami": {"forecasts": tohoku_forecasts()}, "earthquakes": [TOHOKU_QUAKE],
            "text": "", "comments": {"warning": WARNING_COMMENT}}
    return document("tsunami-information", "1.1.0", "津波警報・注意報・予報a",
                    "大津波警報・津波警報・津波注意報・津波予報", "津波警報・注意報・予報",
                    "2011-03-11T14:49:00", TOHOKU, None,
                    "東北地方太平洋沿岸に大津波警報を発表しました。", body)


def tohoku_tide_times():
    forecasts = tohoku_forecasts()
    stations = {
        "岩手県": [("21001", "釜石", "2011-03-11T14:26:00", "2011-03-11T15:00:00")],
        "宮城県": [("22001", "石巻市鮎川", "2011-03-11T14:30:00", "2011-03-11T15:00:00")],
        "福島県": [("25001", "相馬", "2011-03-11T14:35:00", "2011-03-11T15:10:00")],
    }
    for area in forecasts:
        if area["name"] in stations:
            area["stations"] = [{"code": code, "name": name, "highTideDateTime": jst(tide),
                                 "firstHeight": {"arrivalTime": jst(arrival)}}
                                for code, name, tide, arrival in stations[area["name"]]]
    body = {"tsunami": {"forecasts": forecasts}, "earthquakes": [TOHOKU_QUAKE], "text": ""}
    return document("tsunami-information", "1.1.0", "津波情報a",
                    "各地の満潮時刻・津波到達予想時刻に関する情報", "津波情報",
                    "2011-03-11T14:50:00", TOHOKU, "1",
                    "各地の満潮時刻と津波の到達予想時刻をお知らせします。", body)


def station(code, name, first=None, initial=None, unidentified=False, max_time=None, height=None,
            important=False, rising=False, over=False, condition=None):
    out = {"code": code, "name": name}
    if unidentified:
        out["firstHeight"] = {"condition": "第１波識別不能"}
    elif first:
        out["firstHeight"] = {"arrivalTime": jst(first)}
        if initial:
            out["firstHeight"]["initial"] = initial
    else:
        out["firstHeight"] = {"status": "欠測"}
    if height:
        value = {"type": "これまでの最大波の高さ", "unit": "m", "value": height}
        if over:
            value["over"] = True
        if rising:
            value["condition"] = "上昇中"
        out["maxHeight"] = {"dateTime": jst(max_time), "height": value}
        if important:
            out["maxHeight"]["condition"] = "重要"
    elif condition == "微弱":
        out["maxHeight"] = {"dateTime": jst(max_time), "condition": "微弱"}
    elif condition == "観測中":
        out["maxHeight"] = {"condition": "観測中"}
    elif condition == "欠測":
        out["maxHeight"] = {"status": "欠測"}
    return out


def tohoku_observation():
    observations = [
        {"code": "210", "name": "岩手県", "stations": [
            station("21001", "釜石", "2011-03-11T14:46:00", "引き", max_time="2011-03-11T14:58:00",
                    height="3.2", important=True, rising=True),
            station("21002", "宮古", "2011-03-11T14:48:00", "引き", condition="観測中"),
        ]},
        {"code": "220", "name": "宮城県", "stations": [
            station("22001", "石巻市鮎川", "2011-03-11T14:46:00", "引き", condition="観測中"),
        ]},
        {"code": "250", "name": "福島県", "stations": [
            station("25002", "小名浜", unidentified=True, max_time="2011-03-11T14:57:00",
                    condition="微弱"),
            station("25001", "相馬", condition="欠測"),
        ]},
    ]
    body = {"tsunami": {"forecasts": tohoku_forecasts(), "observations": observations},
            "earthquakes": [TOHOKU_QUAKE], "text": "",
            "comments": {"warning": {"text": "これまでの最大波は観測された時刻と高さです。",
                                     "codes": ["0125"]}}}
    return document("tsunami-information", "1.1.0", "津波情報a", "津波観測に関する情報", "津波情報",
                    "2011-03-11T15:01:00", TOHOKU, "2",
                    "津波を観測しました。", body)


def tohoku_offshore():
    observations = [{"code": None, "name": None, "stations": [
        {"code": "20101", "name": "青森八戸沖", "sensor": "ＧＰＳ波浪計",
         "firstHeight": {"arrivalTime": jst("2011-03-11T15:06:00"), "initial": "押し"},
         "maxHeight": {"dateTime": jst("2011-03-11T15:12:00"),
                       "height": {"type": "これまでの最大波の高さ", "unit": "m", "value": "1.2",
                                  "condition": "上昇中"}}},
    ]}]
    estimations = [{"code": "201", "name": "青森県太平洋沿岸",
                    "firstHeight": {"condition": "早いところでは既に津波到達と推定"},
                    "maxHeight": {"dateTime": jst("2011-03-11T15:20:00"),
                                  "height": {"type": "津波の高さ", "unit": "m", "value": "3"},
                                  "condition": "重要"}}]
    body = {"tsunami": {"observations": observations, "estimations": estimations},
            "earthquakes": [TOHOKU_QUAKE], "text": "",
            "comments": {"warning": {
                "text": "沖合で観測された津波の高さと、その観測値から推定される沿岸での津波の高さをお知らせします。",
                "codes": ["0131"]}}}
    return document("tsunami-information", "1.1.0", "沖合の津波観測に関する情報",
                    "沖合の津波観測に関する情報", "津波情報", "2011-03-11T15:14:00", TOHOKU, "1",
                    "沖合で津波を観測しました。", body)


def tohoku_lifting():
    lifted = [forecast(code, name, "71", "62")
              for code, name in (("201", "青森県太平洋沿岸"), ("210", "岩手県"),
                                 ("220", "宮城県"), ("250", "福島県"))]
    body = {"tsunami": {"forecasts": lifted}, "earthquakes": [TOHOKU_QUAKE], "text": "",
            "comments": {"warning": {
                "text": "＜津波予報（若干の海面変動）＞\n若干の海面変動が予想されますが、被害の心配はありません。",
                "codes": ["0107"]}}}
    return document("tsunami-information", "1.1.0", "津波警報・注意報・予報a", "津波予報",
                    "津波警報・注意報・予報", "2011-03-13T17:58:00", TOHOKU, None,
                    "津波注意報を解除しました。", body)


def tohoku_observation_v100():
    """The observation in tsunami-information 1.0.0, whose stations always
    carry a highest wave."""
    doc = tohoku_observation()
    doc["_schema"]["version"] = "1.0.0"
    for observation in doc["body"]["tsunami"]["observations"]:
        observation["stations"] = [s for s in observation["stations"] if "maxHeight" in s
                                   and "status" not in s["maxHeight"]]
    return doc


# ---- the other kinds ----

LONG_PERIOD_EVENT = "20201121133000"


def long_period():
    regions = [("220", "宮城県北部", "3", "5-"), ("222", "宮城県中部", "2", "4"),
               ("221", "宮城県南部", "1", "4"), ("213", "岩手県内陸南部", "1", "4"),
               ("251", "福島県浜通り", "0", "3")]
    stations = [{"code": "2220100", "name": "栗原市築館", "int": "5-", "lgInt": "3",
                 "sva": {"unit": "cm/s", "value": "35"},
                 "prePeriods": [{"periodicBand": {"unit": "秒台", "value": str(band)},
                                 "lgInt": "3" if band == 2 else "1",
                                 "sva": {"unit": "cm/s", "value": "35" if band == 2 else "8"}}
                                for band in range(1, 8)]}]
    body = {
        "earthquake": earthquake("2020-11-21T13:30:00", "宮城県沖", "287", 38.3, 141.8, 50, "6.5"),
        "intensity": {
            "maxInt": "5-", "maxLgInt": "3", "lgCategory": "2",
            "prefectures": [{"code": "04", "name": "宮城県", "maxInt": "5-", "maxLgInt": "3"},
                            {"code": "03", "name": "岩手県", "maxInt": "4", "maxLgInt": "1"},
                            {"code": "07", "name": "福島県", "maxInt": "3", "maxLgInt": "0"}],
            "regions": [{"code": code, "name": name, "maxInt": shindo, "maxLgInt": klass}
                        for code, name, klass, shindo in regions],
            "stations": stations,
        },
        "text": "",
        "comments": {},
    }
    return document("earthquake-information", "1.1.0", "長周期地震動に関する観測情報",
                    "長周期地震動に関する観測情報", "長周期地震動に関する観測情報",
                    "2020-11-21T13:41:00", LONG_PERIOD_EVENT, "1",
                    "２１日１３時３０分ころ、地震による長周期地震動を観測しました。", body,
                    target="2020-11-21T13:30:00")


def distant():
    """JMA's published 遠地地震に関する情報 of that morning, as the tests keep it."""
    with open(os.path.join(FIXTURES, "vxse53-2021-abroad.json"), encoding="utf-8") as f:
        return json.load(f)


NANKAI_EVENT = "20240808191500"
NANKAI_HEADLINE = ("本日１６時４３分頃に日向灘を震源とするマグニチュード７．１の地震が発生しました。"
                   "南海トラフ地震の想定震源域では、大規模地震の発生可能性が平常時に比べて相対的に"
                   "高まっていると考えられます。今後の政府や自治体などからの呼びかけ等に応じた"
                   "防災対応をとってください。")
NANKAI_APPENDIX = "＊＊　（参考）　南海トラフ地震に関連する情報の種類　＊＊"


def nankai_watch():
    body = {"earthquakeInfo": {"kind": {"code": "130", "name": "巨大地震注意"},
                               "text": "　本日１６時４３分頃に日向灘の深さ３１ｋｍでマグニチュード"
                                       "７．１の地震が発生しました。\n　この地震の発生に伴い、"
                                       "南海トラフ沿いの地震に関する評価検討会を臨時に開催しました。",
                               "appendix": NANKAI_APPENDIX},
            "nextAdvisory": "今後、南海トラフ地震関連解説情報で地殻活動の状況等をお知らせします。"}
    return document("earthquake-nankai", "1.0.0", "南海トラフ地震臨時情報",
                    "南海トラフ地震臨時情報（巨大地震注意）", "南海トラフ地震に関連する情報",
                    "2024-08-08T19:15:00", NANKAI_EVENT, None, NANKAI_HEADLINE, body)


def nankai_explanation():
    body = {"earthquakeInfo": {"kind": {"code": "210", "name": "臨時解説"},
                               "text": "　８日１６時４３分頃の日向灘の地震の後の地震活動と地殻変動の"
                                       "状況をお知らせします。",
                               "appendix": NANKAI_APPENDIX}}
    return document("earthquake-nankai", "1.0.0", "南海トラフ地震関連解説情報",
                    "南海トラフ地震関連解説情報（第１号）", "南海トラフ地震に関連する情報",
                    "2024-08-09T17:00:00", NANKAI_EVENT, "1",
                    "南海トラフ地震臨時情報（巨大地震注意）の発表後の地震活動と地殻変動の状況を"
                    "お知らせします。", body)


def cancelled(doc, report, text):
    out = copy.deepcopy(doc)
    out["infoType"] = "取消"
    out["reportDateTime"] = out["pressDateTime"] = jst(report)
    out["headline"] = None
    out["body"] = {"text": text}
    return out


# ---- messages ----

def data_message(head_type, document_, passing):
    body = gzip.compress(json.dumps(document_, ensure_ascii=False).encode("utf-8"), mtime=0)
    return {
        "type": "data", "version": "2.0", "classification": "telegram.earthquake",
        "id": hashlib.sha384(body).hexdigest(),
        "passing": [{"name": "websocket-01", "time": passing}],
        "head": {"type": head_type, "author": "JPOS", "time": passing[:19] + "Z",
                 "designation": None, "test": False, "xml": True},
        "format": "json", "compression": "gzip", "encoding": "base64",
        "body": base64.b64encode(body).decode("ascii"),
    }


def start(time):
    return {"type": "start", "socketId": 1, "classifications": ["telegram.earthquake"],
            "types": ["VTSE41", "VTSE51", "VTSE52", "VXSE53", "VXSE62", "VYSE50", "VYSE51"],
            "test": "no", "formats": ["json"], "appName": "Tobrel", "time": time}


RECORDINGS = {
    "dmdata-tohoku-2011.jsonl": ("2011-03-11T05:48:00.000Z", [
        ("VTSE41", tohoku_warning, "2011-03-11T05:49:10.000Z"),
        ("VTSE51", tohoku_tide_times, "2011-03-11T05:49:40.000Z"),
        ("VTSE51", tohoku_observation, "2011-03-11T05:50:20.000Z"),
        ("VTSE52", tohoku_offshore, "2011-03-11T05:51:00.000Z"),
        ("VTSE41", tohoku_lifting, "2011-03-11T05:51:40.000Z"),
    ]),
    "dmdata-later-2020-2024.jsonl": ("2020-11-21T04:40:00.000Z", [
        ("VXSE62", long_period, "2020-11-21T04:41:10.000Z"),
        ("VXSE53", distant, "2020-11-21T04:41:40.000Z"),
        ("VYSE50", nankai_watch, "2020-11-21T04:42:10.000Z"),
        ("VYSE51", nankai_explanation, "2020-11-21T04:42:40.000Z"),
    ]),
}

FIXTURES_WRITTEN = {
    "vtse51-tide-times.json": tohoku_tide_times,
    "vtse51-observation.json": tohoku_observation,
    "vtse51-observation-v100.json": tohoku_observation_v100,
    "vtse52-offshore.json": tohoku_offshore,
    "vxse62-long-period.json": long_period,
    "vyse50-watch.json": nankai_watch,
    "vyse51-explanation.json": nankai_explanation,
    "vyse50-cancel.json": lambda: cancelled(nankai_watch(), "2024-08-08T19:40:00",
                                            "先ほどの南海トラフ地震臨時情報を取り消します。"),
    "vtse51-cancel.json": lambda: cancelled(tohoku_observation(), "2011-03-11T15:20:00",
                                            "先ほどの津波観測に関する情報を取り消します。"),
}


def validate(documents, folder):
    import jsonschema  # python3-jsonschema
    ok = True
    for name, doc in documents:
        schema = doc["_schema"]
        with open(os.path.join(folder, f"{schema['type']}_{schema['version']}.json"),
                  encoding="utf-8") as f:
            checker = jsonschema.Draft7Validator(json.load(f))
        errors = list(checker.iter_errors(doc))
        if errors:
            ok = False
            best = jsonschema.exceptions.best_match(errors)
            print(f"{name}: {best.message[:300]} at {list(best.absolute_path)}")
    return ok


def main():
    documents = [(name, make()) for name, make in FIXTURES_WRITTEN.items()]
    recordings = {}
    for file, (started, items) in RECORDINGS.items():
        lines = [start(started)]
        for number, (head_type, make, passing) in enumerate(items, 1):
            doc = make()
            documents.append((f"{file}:{number}", doc))
            lines.append(data_message(head_type, doc, passing))
        recordings[file] = lines
    if len(sys.argv) > 1 and not validate(documents, sys.argv[1]):
        sys.exit(1)
    for name, make in FIXTURES_WRITTEN.items():
        for path in (os.path.join(FIXTURES, name), os.path.join(CORPUS, "doc_" + name[:-5])):
            with open(path, "w", encoding="utf-8") as f:
                json.dump(make(), f, ensure_ascii=False, indent=1)
                f.write("\n")
    for file, lines in recordings.items():
        with open(os.path.join(SAMPLES, file), "w", encoding="utf-8") as f:
            for line in lines:
                f.write(json.dumps(line, ensure_ascii=False, separators=(",", ":")) + "\n")
        for number, line in enumerate(lines[1:], 1):
            seed = os.path.join(CORPUS, f"{file[7:-6]}_{number}")
            with open(seed, "w", encoding="utf-8") as f:
                f.write(json.dumps(line, ensure_ascii=False, separators=(",", ":")))
        print(f"wrote {file}: {len(lines)} messages")
    print(f"wrote {len(FIXTURES_WRITTEN)} fixtures")


if __name__ == "__main__":
    main()
