#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tobrel::test {

// The repository's file at path (relative to its top folder).
std::string SourceFile(const std::string& path);

// Checks documents against a JSON Schema file with scripts/check_json_schema.py
// (python3-jsonschema): empty when every one is valid, otherwise what the
// checker said (a line per invalid document, numbered from 1).
std::string SchemaProblems(const std::string& schemaFile, const std::vector<nlohmann::json>& documents);

// Checks JMA's documents (telegrams in JSON), each against the JSON Schema its
// "_schema" names, from @dmdata/telegram-json-types as the build installs it
// (scripts/deps.sh): empty when every one is valid, otherwise a line per
// invalid document (numbered from 1) with what the checker said.
std::string JmaSchemaProblems(const std::vector<nlohmann::json>& documents);

} // namespace tobrel::test
