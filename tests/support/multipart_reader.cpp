#include "multipart_reader.h"

#include <cctype>

namespace tobrel::test {

namespace {

std::string Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Value of name="..." (or name=token) in a header value such as
// Content-Disposition; empty when absent.
std::string HeaderAttribute(std::string_view value, std::string_view name) {
    std::size_t pos = 0;
    while ((pos = value.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view rest = value.substr(pos);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        if (rest.size() > name.size() && SameAscii(rest.substr(0, name.size()), name) &&
            rest[name.size()] == '=') {
            rest.remove_prefix(name.size() + 1);
            if (!rest.empty() && rest.front() == '"') {
                rest.remove_prefix(1);
                return std::string(rest.substr(0, rest.find('"')));
            }
            return Trim(rest.substr(0, rest.find(';')));
        }
    }
    return {};
}

} // namespace

std::string MultipartBoundary(std::string_view contentType) {
    return HeaderAttribute(contentType, "boundary");
}

bool ReadMultipart(std::string_view body, const std::string& boundary,
                   std::vector<TReceivedPart>& parts) {
    if (boundary.empty())
        return false;
    const std::string delimiter = "--" + boundary;
    std::size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos)
        return false;
    while (true) {
        pos += delimiter.size();
        if (body.substr(pos, 2) == "--")
            return true; // the closing delimiter
        if (body.substr(pos, 2) != "\r\n")
            return false;
        pos += 2;
        const std::size_t headerEnd = body.find("\r\n\r\n", pos);
        if (headerEnd == std::string_view::npos)
            return false;
        TReceivedPart part;
        std::string_view headers = body.substr(pos, headerEnd - pos);
        while (!headers.empty()) {
            const auto end = headers.find("\r\n");
            const std::string_view line = headers.substr(0, end);
            headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 2);
            const auto colon = line.find(':');
            if (colon == std::string_view::npos)
                return false;
            const std::string name = Trim(line.substr(0, colon));
            const std::string value = Trim(line.substr(colon + 1));
            part.Headers.emplace_back(name, value);
            if (SameAscii(name, "Content-Disposition")) {
                part.Name = HeaderAttribute(value, "name");
                part.FileName = HeaderAttribute(value, "filename");
            } else if (SameAscii(name, "Content-Type")) {
                part.ContentType = value;
            }
        }
        const std::size_t contentStart = headerEnd + 4;
        const std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos)
            return false;
        part.Content = std::string(body.substr(contentStart, next - contentStart));
        parts.push_back(std::move(part));
        pos = next + 2;
    }
}

} // namespace tobrel::test
