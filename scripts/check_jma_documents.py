#!/usr/bin/env python3
"""Checks every JMA JSON document the feed's tests and recordings carry
against the published JSON Schemas of @dmdata/telegram-json-types.

The documents are the files in tests/jma/fixtures/ and the bodies of the
DM-D.S.S data messages in tools/feed/samples/*.jsonl and the feed's fuzz
seeds (gzip and Base64 undone). Each names its schema in "_schema". A data
message whose "id" is not the SHA-384 of its body as sent (Base64 undone,
still compressed), as DM-D.S.S names its telegrams, fails too: the feed
refuses it.

Usage: scripts/check_jma_documents.py JSCHEMA-FOLDER
  JSCHEMA-FOLDER: dist/jschema of the npm package @dmdata/telegram-json-types
  (for example from `npm pack @dmdata/telegram-json-types`). Needs
  python3-jsonschema. Exits 1 when a document is not valid.
"""
import base64
import glob
import gzip
import hashlib
import json
import os
import sys

import jsonschema
from jsonschema.exceptions import best_match

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def documents():
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "jma", "fixtures", "*.json"))):
        with open(path, encoding="utf-8") as f:
            yield os.path.relpath(path, ROOT), json.load(f), None
    messages = sorted(glob.glob(os.path.join(ROOT, "tools", "feed", "samples", "*.jsonl")))
    messages += sorted(glob.glob(os.path.join(ROOT, "tests", "feed", "fuzz_corpus", "*")))
    for path in messages:
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                try:
                    message = json.loads(line)
                except ValueError:
                    continue
                if not isinstance(message, dict) or message.get("type") != "data" \
                        or message.get("format") != "json":
                    continue
                body = message.get("body", "")
                body = base64.b64decode(body) if message.get("encoding") == "base64" \
                    else body.encode("utf-8")
                problem = None
                if message.get("id") != hashlib.sha384(body).hexdigest():
                    problem = "its id is not the SHA-384 of its body"
                if message.get("compression") == "gzip":
                    body = gzip.decompress(body)
                yield f"{os.path.relpath(path, ROOT)}:{number}", json.loads(body), problem


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    validators, failed, checked = {}, 0, 0
    for name, document, problem in documents():
        if problem is not None:
            failed += 1
            print(f"{name}: {problem}")
        schema = document.get("_schema", {})
        key = f"{schema.get('type')}_{schema.get('version')}.json"
        if key not in validators:
            with open(os.path.join(sys.argv[1], key), encoding="utf-8") as f:
                validators[key] = jsonschema.Draft7Validator(json.load(f))
        error = best_match(validators[key].iter_errors(document))
        checked += 1
        if error is not None:
            failed += 1
            print(f"{name}: {key}: {error.message[:300]} at {list(error.absolute_path)}")
    print(f"{checked} documents checked, {failed} not valid")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
