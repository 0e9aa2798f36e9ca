#!/usr/bin/env python3
"""Checks the P2P地震情報 messages the tests carry against the service's own
OpenAPI description (json-api-v2.yaml, its component schemas).

A message (a JSON object) is checked against the schema of its code: 551
JMAQuake, 552 JMATsunami, 554 EEWDetection, 555 Areapeers, 556 EEW, 561
Userquake, 9611 UserquakeEvaluation. A history answer (a JSON array) is
checked against the answer of /history: each item one of those.

The description writes most enums with their meaning beside the value
("ScalePrompt(震度速報)", "-1(震度情報なし)", "MajorWarning (大津波警報)"):
such an entry is read as its value alone, a number where the property is
one. Everything else is taken as written.

Usage: scripts/check_p2pquake_fixtures.py JSON-API-V2.YAML FIXTURE-OR-FOLDER...
  A folder stands for every *.json in it.
  Needs python3-yaml and python3-jsonschema. Exits 1 when a fixture is not
  valid, 2 when the description cannot be read.
"""
import glob
import json
import os
import re
import sys

import jsonschema
import yaml
from jsonschema.exceptions import best_match

SCHEMA_OF_CODE = {
    551: "JMAQuake",
    552: "JMATsunami",
    554: "EEWDetection",
    555: "Areapeers",
    556: "EEW",
    561: "Userquake",
    9611: "UserquakeEvaluation",
}

ENUM_ENTRY = re.compile(r"^\s*(-?[^\s(（]+)\s*[(（].*[)）]\s*$")


def enum_value(entry, kind):
    """An enum entry without the words beside it, typed as the property."""
    if not isinstance(entry, str):
        return entry
    match = ENUM_ENTRY.match(entry)
    value = match.group(1) if match else entry
    if kind in ("integer", "number"):
        try:
            return int(value) if kind == "integer" else float(value)
        except ValueError:
            return value
    return value


def normalise(node):
    if isinstance(node, dict):
        node = {key: normalise(value) for key, value in node.items()}
        if isinstance(node.get("enum"), list):
            node["enum"] = [enum_value(entry, node.get("type")) for entry in node["enum"]]
        return node
    if isinstance(node, list):
        return [normalise(item) for item in node]
    return node


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    try:
        with open(sys.argv[1], encoding="utf-8") as f:
            description = yaml.safe_load(f)
        components = normalise(description["components"])
        history = normalise(description["paths"]["/history"]["get"]["responses"][200]
                            ["content"]["application/json"]["schema"])
    except (OSError, KeyError, TypeError, yaml.YAMLError) as e:
        print(f"{sys.argv[1]}: cannot read the description: {e}")
        sys.exit(2)

    def validator(schema):
        # The fixtures' references point into the description's components.
        return jsonschema.Draft7Validator(dict(schema, components=components))

    validators = {code: validator({"$ref": f"#/components/schemas/{name}"})
                  for code, name in SCHEMA_OF_CODE.items()}
    answer = validator(history)
    paths = []
    for given in sys.argv[2:]:
        paths += sorted(glob.glob(os.path.join(given, "*.json"))) if os.path.isdir(given) else [given]
    if not paths:
        print("no fixtures to check")
        sys.exit(1)
    failed = 0
    for path in paths:
        name = os.path.basename(path)
        with open(path, encoding="utf-8") as f:
            fixture = json.load(f)
        if isinstance(fixture, list):
            check, what = answer, "the /history answer"
        elif isinstance(fixture, dict) and fixture.get("code") in validators:
            check, what = validators[fixture["code"]], SCHEMA_OF_CODE[fixture["code"]]
        else:
            failed += 1
            print(f"{name}: neither a history answer nor a message of a known code")
            continue
        error = best_match(check.iter_errors(fixture))
        if error is not None:
            failed += 1
            print(f"{name}: {what}: {error.message[:300]} at {list(error.absolute_path)}")
    print(f"{len(paths)} fixtures checked, {failed} not valid")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
