/*
 * Composes texts from pieces and shortens them to fit a destination. A piece is a fixed text, an
 * area list or an early warning's forecasts. WithAccountText turns each forecasts piece into a
 * one-group area list. FitText then renders with a count of areas to keep per piece, tidies each
 * candidate, and cuts areas from the last list backwards until the caller's predicate accepts the
 * text.
 */
#include "bulletin/fitted_text.h"

#include <string_view>

namespace tobrel {

namespace {

// The text with list i cut to keep[i] areas.
std::string Render(const TTextPieces& pieces, const std::vector<std::size_t>& keep) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        text += pieces[i].List ? pieces[i].List->Text(keep[i]) : pieces[i].Fixed;
    return TidyLines(text);
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string TidyLines(const std::string& text) {
    std::string tidy;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        for (;;) {
            if (EndsWith(line, "\r") || EndsWith(line, " "))
                line.pop_back();
            else if (EndsWith(line, "　"))
                line.erase(line.size() - std::string_view("　").size());
            else
                break;
        }
        if (line.empty())
            continue;
        if (!tidy.empty())
            tidy += "\r\n";
        tidy += line;
    }
    return tidy;
}

void AppendFixed(TTextPieces& pieces, const std::string& text) {
    if (text.empty())
        return;
    // A text joins the previous piece only when that piece is plain fixed text, so list and
    // forecasts pieces keep their own slots for cutting.
    if (pieces.empty() || pieces.back().List || pieces.back().Forecasts)
        pieces.push_back({text, nullptr});
    else
        pieces.back().Fixed += text;
}

bool HasAccountText(const TTextPieces& pieces) {
    for (const TTextPiece& piece : pieces)
        if (piece.Forecasts)
            return true;
    return false;
}

TTextPieces WithAccountText(const TTextPieces& pieces, const TForecastWords& words) {
    TTextPieces filled;
    for (const TTextPiece& piece : pieces) {
        if (!piece.Forecasts) {
            filled.push_back(piece);
            continue;
        }
        std::vector<std::string> forecasts = words(*piece.Forecasts);
        // A forecasts piece with no words for the account leaves no piece at all.
        if (forecasts.empty())
            continue;
        auto list = std::make_shared<TAreaList>();
        // All forecasts go into one group with an empty heading, so FitText can cut them one
        // forecast at a time.
        list->AddGroup({}, std::move(forecasts));
        filled.push_back({{}, std::move(list)});
    }
    return filled;
}

std::string WholeText(const TTextPieces& pieces) {
    return FitText(pieces, {});
}

std::string FitText(const TTextPieces& pieces, const TTextFits& fits) {
    std::vector<std::size_t> keep;
    for (const TTextPiece& piece : pieces)
        keep.push_back(piece.List ? piece.List->Count() : 0);
    std::string text = Render(pieces, keep);
    if (!fits || fits(text))
        return text;
    // The last list is cut first, and it stays at zero while earlier lists are cut. With lists of
    // 3 and 2 areas, the tries are (3,1), (3,0), (2,0), (1,0) and (0,0).
    for (std::size_t i = pieces.size(); i-- > 0;) {
        if (!pieces[i].List)
            continue;
        while (keep[i] > 0) {
            --keep[i];
            text = Render(pieces, keep);
            if (fits(text))
                return text;
        }
    }
    return text;
}

} // namespace tobrel
