#include "jma/jma_document.h"

#include <optional>

#include "jma/json_reading.h"

namespace tobrel {

using nlohmann::json;

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The document as JSON, when it is one of the given schema; otherwise the
// event that says why not.
std::optional<json> Document(std::string_view text, const std::string& schema,
                             TFeedEvent& refusal) {
    std::string error;
    auto root = ParseJson(text, error);
    if (!root) {
        refusal = TFeedEvent::Failure("the body is not JSON: " + error);
        return std::nullopt;
    }
    if (!root->is_object()) {
        refusal = TFeedEvent::Failure("the body is not a JSON object");
        return std::nullopt;
    }
    if (const json* declared = Member(*root, "_schema")) {
        const std::string type = TextMember(*declared, "type").value_or("");
        if (type != schema) {
            refusal = TFeedEvent::Ignored("a document of schema " + type);
            return std::nullopt;
        }
    }
    return root;
}

// The first of the ids (a tsunami telegram may name several quakes, with
// spaces between them), when it is JMA's 14 digits.
std::string EventIdOf(const json& root) {
    const std::string ids = TextMember(root, "eventId").value_or("");
    const std::string first = ids.substr(0, ids.find(' '));
    return first.size() == 14 && AllDigits(first) ? first : std::string();
}

TInfoMarks MarksOf(const json& root) {
    TInfoMarks marks;
    const std::string status = TextMember(root, "status").value_or("");
    marks.Status = status == "訓練"   ? TInfoMarks::isDrill
                   : status == "試験" ? TInfoMarks::isTest
                                      : TInfoMarks::isNormal;
    const std::string infoType = TextMember(root, "infoType").value_or("");
    marks.InfoType = infoType == "取消"   ? TInfoMarks::itCancelled
                     : infoType == "訂正" ? TInfoMarks::itCorrected
                                          : TInfoMarks::itIssued;
    marks.EventId = EventIdOf(root);
    marks.ReportTime = JstTimeMember(root, "reportDateTime");
    return marks;
}

} // namespace

const json* TJmaDocument::Body() const {
    const json* body = Member(Root, "body");
    return body != nullptr && body->is_object() ? body : nullptr;
}

TFeedEvent ReadJmaDocument(std::string_view text, const std::string& schema,
                           TFeedEvent (*reader)(const TJmaDocument& document)) {
    TFeedEvent refusal;
    auto root = Document(text, schema, refusal);
    if (!root)
        return refusal;
    TJmaDocument document;
    document.Type = TextMember(*root, "type").value_or("");
    document.Title = TextMember(*root, "title").value_or("");
    const std::string serial = TextMember(*root, "serialNo").value_or("");
    if (AllDigits(serial) && serial.size() <= 6)
        document.Serial = serial;
    document.Marks = MarksOf(*root);
    document.Root = std::move(*root);
    return reader(document);
}

} // namespace tobrel
