#!/usr/bin/env node
// Verifies webhook deliveries with the standardwebhooks package (the
// Standard Webhooks project's own library for JavaScript).
//
// Usage: node scripts/check_standard_webhooks.js NODE_MODULES CASES
//   NODE_MODULES: the folder the package is installed in (scripts/deps.sh,
//     tobrel_install_node_modules).
//   CASES: a JSON file {"secret": "...", "cases": [{"headers": {...},
//     "body_base64": "...", "clock_offset": seconds}, ...]}. A secret of the
//     form whsec_<base64> is given to the library as it is; any other text
//     as its UTF-8 bytes (the library's "raw" format).
// Prints a JSON array with one verdict per case: "ok", or the library's
// reason for refusing it. Each case is verified as if the verifier's clock
// were clock_offset seconds ahead of now.
"use strict";
const fs = require("fs");
const path = require("path");

if (process.argv.length !== 4) {
  process.stderr.write("usage: check_standard_webhooks.js NODE_MODULES CASES\n");
  process.exit(2);
}
const { Webhook } = require(path.join(process.argv[2], "standardwebhooks"));
const input = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));
const webhook = input.secret.startsWith("whsec_")
  ? new Webhook(input.secret)
  : new Webhook(Buffer.from(input.secret, "utf8"), { format: "raw" });

const realNow = Date.now;
const verdicts = input.cases.map((one) => {
  Date.now = () => realNow() + one.clock_offset * 1000;
  try {
    webhook.verify(Buffer.from(one.body_base64, "base64"), one.headers);
    return "ok";
  } catch (error) {
    return String(error.message);
  } finally {
    Date.now = realNow;
  }
});
process.stdout.write(JSON.stringify(verdicts) + "\n");
