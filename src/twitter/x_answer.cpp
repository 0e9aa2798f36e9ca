#include "twitter/x_answer.h"

#include <nlohmann/json.hpp>

namespace tobrel {

namespace {

using nlohmann::json;

constexpr std::size_t MaxIdLength = 64;
constexpr std::size_t MaxErrorText = 300;

json Parse(std::string_view body) {
    return json::parse(body.begin(), body.end(), nullptr, false);
}

bool IsPlainId(const std::string& id) {
    if (id.empty() || id.size() > MaxIdLength)
        return false;
    for (const char c : id) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

std::string PlainId(const json& value) {
    if (!value.is_string())
        return {};
    const std::string id = value.get<std::string>();
    return IsPlainId(id) ? id : std::string();
}

std::string StringMember(const json& object, const char* name) {
    if (!object.is_object())
        return {};
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

// The detail, else the title, else the message.
std::string Said(const json& object) {
    for (const char* name : {"detail", "title", "message"}) {
        std::string text = StringMember(object, name);
        if (!text.empty())
            return text;
    }
    return {};
}

// One line of at most MaxErrorText bytes, never ending in half a character.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    if (text.size() > MaxErrorText) {
        std::size_t end = MaxErrorText;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        text += "…";
    }
    return text;
}

} // namespace

std::string ReadV2DataId(std::string_view body) {
    const json answer = Parse(body);
    if (!answer.is_object())
        return {};
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        return {};
    const auto id = data->find("id");
    return id == data->end() ? std::string() : PlainId(*id);
}

std::string ReadV11IdStr(std::string_view body) {
    const json answer = Parse(body);
    if (!answer.is_object())
        return {};
    const auto id = answer.find("id_str");
    return id == answer.end() ? std::string() : PlainId(*id);
}

std::string ReadV2ErrorText(std::string_view body) {
    const json answer = Parse(body);
    if (!answer.is_object())
        return {};
    std::string text = Said(answer);
    if (text.empty()) {
        const auto errors = answer.find("errors");
        if (errors != answer.end() && errors->is_array() && !errors->empty())
            text = Said(errors->front());
    }
    return OneLine(std::move(text));
}

bool IsDuplicateRefusal(long status, std::string_view body) {
    if (status != 403)
        return false;
    const json answer = Parse(body);
    if (!answer.is_object())
        return false;
    const auto errors = answer.find("errors");
    if (errors != answer.end() && errors->is_array()) {
        for (const json& error : *errors) {
            if (!error.is_object())
                continue;
            const auto code = error.find("code");
            if (code != error.end() && code->is_number_integer() && code->get<long long>() == 187)
                return true;
        }
    }
    return StringMember(answer, "detail").find("duplicate content") != std::string::npos;
}

std::optional<long long> ReadUnixSeconds(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace tobrel
