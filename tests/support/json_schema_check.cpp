#include "json_schema_check.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>

#include "temp_folder.h"

namespace tobrel::test {

std::string SourceFile(const std::string& path) {
    return std::string(TOBREL_SOURCE_DIR) + "/" + path;
}

std::string SchemaProblems(const std::string& schemaFile, const std::vector<nlohmann::json>& documents) {
    TTempFolder folder;
    const std::string lines = folder.File("documents.jsonl");
    {
        std::ofstream out(lines, std::ios::binary);
        for (const nlohmann::json& document : documents)
            out << document.dump() << "\n";
    }
    const std::string command = "python3 '" + SourceFile("scripts/check_json_schema.py") + "' '" +
                                schemaFile + "' '" + lines + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "the checker could not be started";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return output.empty() ? "the checker failed without a word" : output;
}

std::string JmaSchemaProblems(const std::vector<nlohmann::json>& documents) {
    const std::string folder =
        std::string(TOBREL_NODE_MODULES) + "/@dmdata/telegram-json-types/dist/jschema/";
    std::string problems;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const nlohmann::json schema = documents[i].value("_schema", nlohmann::json::object());
        const std::string file =
            folder + schema.value("type", "") + "_" + schema.value("version", "") + ".json";
        std::string problem;
        if (!std::filesystem::exists(file))
            problem =
                "no schema " + file + " (the build installs the package with scripts/deps.sh)";
        else
            problem = SchemaProblems(file, {documents[i]});
        if (!problem.empty())
            problems += "document " + std::to_string(i + 1) + ": " + problem + "\n";
    }
    return problems;
}

} // namespace tobrel::test
