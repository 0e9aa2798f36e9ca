#!/usr/bin/env python3
"""Writes the feed's recording of a whole quake: tools/feed/samples/
dmdata-fukushima-2022.jsonl and wolfx-fukushima-2022.jsonl.

The quake is the one off Fukushima on 16 March 2022 (23:36 JST, 37.7N
141.6E, 57 km, M7.4, intensity 6強 in Miyagi and Fukushima, a tsunami
advisory for Miyagi and Fukushima lifted at 05:00 the next morning). The
recording follows the public facts of that night; the telegrams themselves
are made here (serials, area lists, the intensities of the lesser areas and
the arrival times are for trying templates, not the telegrams as published).

DM-D.S.S form: an early-warning forecast and warning (VXSE45), 震度速報
(VXSE51), the tsunami advisory (VTSE41), 震源・震度に関する情報 (VXSE53) and
the lifting of the advisory (VTSE41). The messages' passing times put a
minute or less between them, so that a replay takes about three minutes
(the lifting came 5 hours 20 minutes later in reality); the times inside
the telegrams are the real ones.

Wolfx form: the same warning as jma_eew, then the earthquake list as it
grows (震度速報, then 震源・震度情報; an earlier quake below them). Wolfx
carries no tsunami telegrams.

With a folder of @dmdata/telegram-json-types' JSON Schemas (dist/jschema)
as argument, every JMA document written is checked against its schema
(needs python3-jsonschema); the files are written only when all are valid.

Usage: scripts/make_feed_samples.py [jschema-folder]
"""
import base64
import gzip
import hashlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "tools", "feed", "samples")
EVENT = "20220316233634"


def jst(text):
    return text + "+09:00"


def earthquake(origin, arrival):
    return {
        "originTime": jst(origin),
        "arrivalTime": jst(arrival),
        "hypocenter": {
            "name": "福島県沖",
            "code": "289",
            "coordinate": {
                "latitude": {"text": "37.7˚N", "value": "37.6967"},
                "longitude": {"text": "141.6˚E", "value": "141.6217"},
                "height": {"type": "高さ", "unit": "m", "value": "-57000"},
                "geodeticSystem": "日本測地系",
            },
            "depth": {"type": "深さ", "unit": "km", "value": "57"},
        },
        "magnitude": {"type": "マグニチュード", "unit": "Mj", "value": "7.4"},
    }


def head(schema, version, type_, title, info_kind, report, target, serial, headline, body,
         info_type="発表", original="0000"):
    return {
        "_originalId": original,
        "_schema": {"type": schema, "version": version},
        "type": type_,
        "title": title,
        "status": "通常",
        "infoType": info_type,
        "editorialOffice": "気象庁本庁",
        "publishingOffice": ["気象庁"],
        "pressDateTime": jst(report),
        "reportDateTime": jst(report),
        "targetDateTime": jst(target),
        "eventId": EVENT,
        "serialNo": serial,
        "infoKind": info_kind,
        "infoKindVersion": "1.0_0",
        "headline": headline,
        "body": body,
    }


# ---- the early warnings (eew-information 1.0.0) ----

def eew(serial, report, magnitude, forecast_from, forecast_to, warning, regions):
    body = {
        "isLastInfo": False,
        "isCanceled": False,
        "isWarning": warning,
        "earthquake": {
            "originTime": jst("2022-03-16T23:36:32"),
            "arrivalTime": jst("2022-03-16T23:36:38"),
            "hypocenter": {
                "code": "289",
                "name": "福島県沖",
                "coordinate": {
                    "latitude": {"text": "37.7˚N", "value": "37.7000"},
                    "longitude": {"text": "141.6˚E", "value": "141.6000"},
                    "height": {"type": "高さ", "unit": "m", "value": "-60000"},
                    "geodeticSystem": "日本測地系",
                },
                "depth": {"type": "深さ", "unit": "km", "value": "60"},
                "reduce": {"code": "9101", "name": "福島県沖"},
                "landOrSea": "海域",
                "accuracy": {"epicenters": ["4", "4"], "depth": "4",
                             "magnitudeCalculation": "2", "numberOfMagnitudeCalculation": "5"},
            },
            "magnitude": {"type": "マグニチュード", "unit": "Mj", "value": magnitude},
        },
        "intensity": {
            "forecastMaxInt": {"from": forecast_from, "to": forecast_to},
            "regions": regions,
        },
    }
    if warning:
        body["zones"] = [{"kind": {"lastKind": {"code": "00", "name": "なし"},
                                   "code": "10", "name": "緊急地震速報（警報）"},
                          "code": "9931", "name": "東北"}]
        body["prefectures"] = [{"kind": {"lastKind": {"code": "00", "name": "なし"},
                                         "code": "10", "name": "緊急地震速報（警報）"},
                                "code": code, "name": name}
                               for code, name in (("04", "宮城"), ("07", "福島"), ("06", "山形"))]
    return head("eew-information", "1.0.0", "緊急地震速報（地震動予報）" if not warning else
                "緊急地震速報（警報）", "緊急地震速報（予報）" if not warning else "緊急地震速報（警報）",
                "緊急地震速報", report, report, str(serial),
                None if not warning else
                "福島県沖で地震　強い揺れに警戒　宮城県　福島県　山形県", body)


def eew_region(code, name, low, high, warning, arrival=None):
    region = {
        "code": code, "name": name,
        "forecastMaxInt": {"from": low, "to": high},
        "isPlum": False, "isWarning": warning,
        "kind": {"code": "19" if warning else "11",
                 "name": "緊急地震速報（警報）" if warning else "緊急地震速報（予報）"},
    }
    if arrival is None:
        region["condition"] = "既に主要動到達と推測"
    else:
        region["arrivalTime"] = jst(arrival)
    return region


FORECAST_REGIONS = [eew_region("251", "福島県浜通り", "4", "4", False)]
WARNING_REGIONS = [
    eew_region("251", "福島県浜通り", "6+", "6+", True),
    eew_region("220", "宮城県北部", "6-", "6+", True),
    eew_region("221", "宮城県南部", "6-", "6+", True),
    eew_region("222", "宮城県中部", "6-", "6-", True),
    eew_region("250", "福島県中通り", "5+", "6-", True),
    eew_region("242", "山形県村山", "5-", "5+", True, "2022-03-16T23:36:58"),
    eew_region("243", "山形県置賜", "5-", "5+", True, "2022-03-16T23:36:57"),
    eew_region("213", "岩手県内陸南部", "5-", "5-", True, "2022-03-16T23:37:02"),
    eew_region("211", "岩手県沿岸南部", "5-", "5-", True, "2022-03-16T23:37:00"),
    eew_region("252", "福島県会津", "4", "5-", False, "2022-03-16T23:37:01"),
]

# ---- the observed intensities by area ----

INTENSITIES = [
    ("6+", [("04", "宮城県", [("220", "宮城県北部"), ("221", "宮城県南部")]),
            ("07", "福島県", [("250", "福島県中通り"), ("251", "福島県浜通り")])]),
    ("6-", [("04", "宮城県", [("222", "宮城県中部")])]),
    ("5+", [("03", "岩手県", [("213", "岩手県内陸南部")]),
            ("06", "山形県", [("242", "山形県村山"), ("243", "山形県置賜")]),
            ("07", "福島県", [("252", "福島県会津")])]),
    ("5-", [("03", "岩手県", [("211", "岩手県沿岸南部")]),
            ("05", "秋田県", [("233", "秋田県内陸南部")]),
            ("08", "茨城県", [("300", "茨城県北部")]),
            ("09", "栃木県", [("310", "栃木県北部")]),
            ("15", "新潟県", [("372", "新潟県下越")])]),
    ("4", [("02", "青森県", [("202", "青森県三八上北")]),
           ("03", "岩手県", [("210", "岩手県沿岸北部"), ("212", "岩手県内陸北部")]),
           ("05", "秋田県", [("231", "秋田県沿岸南部")]),
           ("06", "山形県", [("240", "山形県庄内"), ("241", "山形県最上")]),
           ("08", "茨城県", [("301", "茨城県南部")]),
           ("09", "栃木県", [("311", "栃木県南部")]),
           ("10", "群馬県", [("321", "群馬県南部")]),
           ("11", "埼玉県", [("331", "埼玉県南部")]),
           ("12", "千葉県", [("341", "千葉県北西部")]),
           ("13", "東京都", [("350", "東京都２３区")]),
           ("14", "神奈川県", [("360", "神奈川県東部")]),
           ("15", "新潟県", [("371", "新潟県中越")])]),
    ("3", [("01", "北海道", [("161", "釧路地方中南部")]),
           ("02", "青森県", [("200", "青森県津軽北部"), ("201", "青森県津軽南部"), ("203", "青森県下北")]),
           ("05", "秋田県", [("230", "秋田県沿岸北部"), ("232", "秋田県内陸北部")]),
           ("10", "群馬県", [("320", "群馬県北部")]),
           ("11", "埼玉県", [("330", "埼玉県北部")]),
           ("12", "千葉県", [("340", "千葉県北東部"), ("342", "千葉県南部")]),
           ("14", "神奈川県", [("361", "神奈川県西部")]),
           ("15", "新潟県", [("370", "新潟県上越"), ("375", "新潟県佐渡")]),
           ("19", "山梨県", [("412", "山梨県東部・富士五湖")]),
           ("20", "長野県", [("420", "長野県北部")])]),
]


def intensity_lists(least):
    """Prefectures and regions of every class down to least, strongest first."""
    order = ["1", "2", "3", "4", "5-", "5+", "6-", "6+", "7"]
    prefectures, regions = {}, []
    for klass, prefs in INTENSITIES:
        if order.index(klass) < order.index(least):
            continue
        for code, name, areas in prefs:
            prefectures.setdefault(code, {"code": code, "name": name, "maxInt": klass})
            regions += [{"code": area, "name": area_name, "maxInt": klass} for area, area_name in areas]
    return sorted(prefectures.values(), key=lambda p: -order.index(p["maxInt"])), regions


def vxse51():
    prefectures, regions = intensity_lists("3")
    body = {
        "intensity": {"maxInt": "6+", "prefectures": prefectures, "regions": regions},
        "text": "",
        "comments": {"forecast": {"text": "今後の情報に注意してください。", "codes": ["0217"]}},
    }
    return head("earthquake-information", "1.1.0", "震度速報", "震度速報", "震度速報",
                "2022-03-16T23:38:00", "2022-03-16T23:36:00", None,
                "１６日２３時３６分ころ、地震による強い揺れを感じました。震度３以上が観測された地域をお知らせします。",
                body, original="0001")


def vxse53(serial, report):
    prefectures, regions = intensity_lists("3")
    for region in regions:
        region["maxInt"] = region["maxInt"]
    # 震源・震度に関する情報 names cities and stations too; one each is enough here.
    cities = [{"code": "0421200", "name": "登米市", "maxInt": "6+"},
              {"code": "0720900", "name": "相馬市", "maxInt": "6+"}]
    stations = [{"code": "0421230", "name": "登米市迫町", "int": "6+"},
                {"code": "0720930", "name": "相馬市中村", "int": "6+"}]
    body = {
        "earthquake": earthquake("2022-03-16T23:36:00", "2022-03-16T23:36:00"),
        "intensity": {"maxInt": "6+", "prefectures": prefectures, "regions": regions,
                      "cities": cities, "stations": stations},
        "text": "",
        "comments": {
            "forecast": {"text": "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。",
                         "codes": ["0211"]},
            "var": {"text": "＊印は気象庁以外の震度観測点についての情報です。", "codes": ["0262"]},
        },
    }
    return head("earthquake-information", "1.1.0", "震源・震度に関する情報", "震源・震度情報", "地震情報",
                report, "2022-03-16T23:36:00", str(serial),
                "１６日２３時３６分ころ、地震がありました。", body, original="0003")


def tsunami_area(code, name, kind, last, arrival=None, height=None):
    kinds = {"62": "津波注意報", "71": "津波予報（若干の海面変動）", "00": "津波なし", "60": "津波注意報解除"}
    area = {"code": code, "name": name,
            "kind": {"code": kind, "name": kinds[kind],
                     "lastKind": {"code": last, "name": kinds[last]}}}
    if arrival:
        area["firstHeight"] = {"arrivalTime": jst(arrival)}
    if height:
        area["maxHeight"] = {"height": {"type": "津波の高さ", "unit": "m", "value": height}}
    return area


def vtse41_advisory():
    body = {
        "tsunami": {"forecasts": [
            tsunami_area("220", "宮城県", "62", "00", "2022-03-17T00:00:00", "1"),
            tsunami_area("250", "福島県", "62", "00", "2022-03-16T23:50:00", "1"),
            tsunami_area("210", "岩手県", "71", "00"),
            tsunami_area("300", "茨城県", "71", "00"),
            tsunami_area("310", "千葉県九十九里・外房", "71", "00"),
        ]},
        "earthquakes": [earthquake("2022-03-16T23:36:00", "2022-03-16T23:36:00")],
        "text": "",
        "comments": {"warning": {
            "text": "＜津波注意報＞\n海の中や海岸付近は危険です。\n海の中にいる人はただちに海から上がって、海岸から離れてください。\n潮の流れが速い状態が続きますので、注意報が解除されるまで海に入ったり海岸に近づいたりしないようにしてください。",
            "codes": ["0149"]}},
    }
    return head("tsunami-information", "1.1.0", "津波警報・注意報・予報a", "津波注意報・津波予報",
                "津波警報・注意報・予報", "2022-03-16T23:39:00", "2022-03-16T23:39:00", None,
                "東北地方太平洋沿岸に津波注意報を発表しました。", body, original="0002")


def vtse41_lifted():
    body = {
        "tsunami": {"forecasts": [
            tsunami_area("220", "宮城県", "71", "62"),
            tsunami_area("250", "福島県", "71", "62"),
        ]},
        "earthquakes": [earthquake("2022-03-16T23:36:00", "2022-03-16T23:36:00")],
        "text": "",
        "comments": {"warning": {
            "text": "＜津波予報（若干の海面変動）＞\n若干の海面変動が予想されますが、被害の心配はありません。",
            "codes": ["0107"]}},
    }
    return head("tsunami-information", "1.1.0", "津波警報・注意報・予報a", "津波予報",
                "津波警報・注意報・予報", "2022-03-17T05:00:00", "2022-03-17T05:00:00", None,
                "津波注意報を解除しました。", body, original="0004")


# ---- messages ----

def data_message(head_type, classification, document, passing):
    body = gzip.compress(json.dumps(document, ensure_ascii=False).encode("utf-8"), mtime=0)
    return {
        "type": "data", "version": "2.0", "classification": classification,
        "id": hashlib.sha384(body).hexdigest(),
        "passing": [{"name": "websocket-01", "time": passing}],
        "head": {"type": head_type, "author": "JPOS", "time": passing[:19] + "Z",
                 "designation": None, "test": False, "xml": True},
        "format": "json", "compression": "gzip", "encoding": "base64",
        "body": base64.b64encode(body).decode("ascii"),
    }


def dmdata_recording():
    documents = [
        ("VXSE45", "eew.forecast", eew(1, "2022-03-16T23:36:41", "5.9", "4", "4", False, FORECAST_REGIONS),
         "2022-03-16T14:36:41.300Z"),
        ("VXSE45", "eew.forecast", eew(4, "2022-03-16T23:36:47", "7.1", "6-", "6+", True, WARNING_REGIONS),
         "2022-03-16T14:36:47.300Z"),
        ("VXSE51", "telegram.earthquake", vxse51(), "2022-03-16T14:37:47.000Z"),
        ("VTSE41", "telegram.earthquake", vtse41_advisory(), "2022-03-16T14:38:17.000Z"),
        ("VXSE53", "telegram.earthquake", vxse53(1, "2022-03-16T23:44:00"), "2022-03-16T14:38:57.000Z"),
        ("VTSE41", "telegram.earthquake", vtse41_lifted(), "2022-03-16T14:39:57.000Z"),
    ]
    lines = [{"type": "start", "socketId": 1,
              "classifications": ["eew.forecast", "telegram.earthquake"],
              "types": ["VXSE45", "VXSE51", "VXSE52", "VXSE53", "VTSE41"], "test": "no",
              "formats": ["json"], "appName": "Tobrel", "time": "2022-03-16T14:35:00.000Z"}]
    for number, (head_type, classification, document, passing) in enumerate(documents, 1):
        lines.append(data_message(head_type, classification, document, passing))
        if number == 2:
            lines.append({"type": "ping", "pingId": "sample-1"})
    return [doc for _, _, doc, _ in documents], lines


def wolfx_recording():
    telegram = ("37 03 00 220316233647 C11 220316233632 ND20220316233634 NCN004 JD////////////// "
                "JN/// 289 N377 E1416 060 71 6+ RK44204 RT10/// RC0//// EBI 251 S6+6+ ////// 11 "
                "220 S6+6- ////// 11 221 S6+6- ////// 11 222 S6-6- ////// 11 250 S6-5+ ////// 11 "
                "242 S5+5- 233658 10 9999=")
    eew_message = {
        "type": "jma_eew", "Title": "緊急地震速報（警報）",
        "CodeType": "Ｍ、最大予測震度及び主要動到達予測時刻の緊急地震速報",
        "Issue": {"Source": "東京", "Status": "通常"}, "EventID": EVENT, "Serial": 4,
        "AnnouncedTime": "2022/03/16 23:36:47", "OriginTime": "2022/03/16 23:36:32",
        "Hypocenter": "福島県沖", "Latitude": 37.7, "Longitude": 141.6, "Magunitude": 7.1,
        "Depth": 60, "MaxIntensity": "6強",
        "Accuracy": {"Epicenter": "IPF 法（5 点以上）", "Depth": "IPF 法（5 点以上）",
                     "Magnitude": "防災科研システム"},
        "MaxIntChange": {"String": "最大予測震度が 1.0 以上大きくなった", "Reason": "主として M が変化したため"},
        "WarnArea": [], "isSea": True, "isTraining": False, "isAssumption": False, "isWarn": True,
        "isFinal": False, "isCancel": False, "OriginalText": telegram,
    }
    older = {"Title": "震源・震度情報", "EventID": "20220316215508", "time": "2022/03/16 21:55",
             "time_full": "2022/03/16 21:55:00", "location": "福島県沖", "magnitude": "3.6",
             "shindo": "2", "depth": "50km", "latitude": "37.7", "longitude": "141.7",
             "info": "この地震による津波の心配はありません。"}
    intensity = {"Title": "震度速報", "EventID": EVENT, "time": "2022/03/16 23:36",
                 "time_full": "2022/03/16 23:36:00", "location": "", "magnitude": "-1.0",
                 "shindo": "6+", "depth": "-1km", "latitude": "0", "longitude": "0",
                 "info": "今後の情報に注意してください。"}
    detail = {"Title": "震源・震度情報", "EventID": EVENT, "time": "2022/03/16 23:36",
              "time_full": "2022/03/16 23:36:00", "location": "福島県沖", "magnitude": "7.4",
              "shindo": "6+", "depth": "57km", "latitude": "37.7", "longitude": "141.6",
              "info": "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。"}
    return [
        {"type": "heartbeat", "ver": 14, "id": "sample-connection", "timestamp": "1647441360000"},
        eew_message,
        {"type": "jma_eqlist", "md5": "sample-1", "No1": intensity, "No2": older},
        {"type": "jma_eqlist", "md5": "sample-2", "No1": detail, "No2": older},
    ]


def validate(documents, folder):
    import jsonschema  # python3-jsonschema
    ok = True
    for document in documents:
        schema = document["_schema"]
        path = os.path.join(folder, f"{schema['type']}_{schema['version']}.json")
        with open(path, encoding="utf-8") as f:
            checker = jsonschema.Draft7Validator(json.load(f))
        errors = list(checker.iter_errors(document))
        if errors:
            ok = False
            print(f"{document['type']} {document['reportDateTime']}: {errors[0].message[:300]}")
    return ok


def main():
    documents, dmdata = dmdata_recording()
    if len(sys.argv) > 1 and not validate(documents, sys.argv[1]):
        sys.exit(1)
    for name, lines in (("dmdata-fukushima-2022.jsonl", dmdata),
                        ("wolfx-fukushima-2022.jsonl", wolfx_recording())):
        with open(os.path.join(SAMPLES, name), "w", encoding="utf-8") as f:
            for line in lines:
                f.write(json.dumps(line, ensure_ascii=False, separators=(",", ":")) + "\n")
        print(f"wrote {name}: {len(lines)} messages")


if __name__ == "__main__":
    main()
