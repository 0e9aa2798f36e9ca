// The pictures of earthquake and tsunami information and of the observations
// after them: the early-warning map's frame with the intensities, coasts or
// stations on the map and the areas or stations in the panel.

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>

#include "map_painter.h"
#include "painting_helpers.h"

namespace tobrel {

using namespace painting;

QImage TMapPainter::PaintInfo(const TInfoScene& scene) const {
    return Framed(scene.Layout, scene.Disclaimer, scene.Credit, scene.Overlay,
                  [&](QPainter& painter) {
                      PaintInfoMap(painter, scene);
                      PaintInfoPanel(painter, scene);
                      PaintInfoHeader(painter, scene);
                  });
}

void TMapPainter::PaintInfoMap(QPainter& painter, const TInfoScene& scene) const {
    const TPixelRect area = scene.Layout.MapArea();
    painter.save();
    painter.setClipRect(Rect(area));
    PaintLand(painter, scene.Extent, scene.GraticuleStep, area);
    PaintShapes(painter, scene.Shapes);

    // The intensities of areas without a shape: squares in JMA's colours, the
    // strongest drawn last.
    const QFont font = Font(19, true);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const TInfoBadge& badge : scene.Badges) {
        const QString text = Text(badge.Text);
        const double width = std::max(34.0, metrics.horizontalAdvance(text) + 10);
        const QRectF box(badge.At.X - width / 2, badge.At.Y - 17, width, 34);
        painter.setPen(QPen(QColor(40, 40, 40), 1.5));
        painter.setBrush(Colour(badge.Colours.Box));
        painter.drawRect(box);
        painter.setPen(Colour(badge.Colours.Text));
        painter.drawText(box, Qt::AlignCenter, text);
    }

    // The stations: dots, the strongest drawn last; JMA's 重要 ringed.
    for (const TInfoDot& dot : scene.Dots) {
        const QPointF at(dot.At.X, dot.At.Y);
        if (dot.Ringed) {
            painter.setPen(QPen(QColor(30, 30, 30), 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, 13, 13);
        }
        painter.setPen(QPen(QColor(40, 40, 40), 1.5));
        painter.setBrush(Colour(dot.Fill));
        painter.drawEllipse(at, 8, 8);
    }

    if (scene.Epicentre)
        PaintEpicentre(painter, *scene.Epicentre);
    painter.restore();
}

void TMapPainter::PaintInfoHeader(QPainter& painter, const TInfoScene& scene) const {
    PaintHeaderBand(painter, scene.Layout, Colour(scene.Band), Colour(scene.Ink), scene.Title,
                    scene.Note, scene.TimeText);
}

void TMapPainter::PaintInfoPanel(QPainter& painter, const TInfoScene& scene) const {
    const TMapLayout& layout = scene.Layout;
    const double left = layout.Width - layout.PanelWidth;
    const double width = layout.PanelWidth - 48;
    const double x = left + 24;
    const double bottom = layout.Height - layout.FooterHeight - 8;
    PaintPanelBackground(painter, layout);

    double y = layout.HeaderHeight + 14;
    const QColor ink(30, 30, 30);
    const QColor quiet(100, 100, 100);
    auto line = [&](const QString& text, const QFont& font, const QColor& colour) {
        const QFont fitted = Fitting(font, text, width, font.pixelSize());
        painter.setFont(fitted);
        painter.setPen(colour);
        const QFontMetricsF metrics(fitted);
        painter.drawText(QPointF(x, y + metrics.ascent()), text);
        y += metrics.height() + 2;
    };
    if (!scene.EpicentreName.empty()) {
        line("震源", Font(17), quiet);
        line(Text(scene.EpicentreName), Font(30, true), ink);
        line(Text(scene.SizeText), Font(24, true), ink);
        y += 6;
    }
    if (!scene.MaxLabel.empty()) {
        const QString text = Text(scene.MaxLabel + " " + scene.MaxText);
        const QFont font = Fitting(Font(30, true), text, width - 12, 30);
        const QRectF box(x, y, width, 46);
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.setBrush(Colour(scene.MaxColours.Box));
        painter.drawRect(box);
        painter.setFont(font);
        painter.setPen(Colour(scene.MaxColours.Text));
        painter.drawText(box, Qt::AlignCenter, text);
        y += 46 + 10;
    }
    if (scene.Groups.empty())
        return;
    line(Text(scene.GroupsHeading), Font(17), quiet);

    // Each group: its label in its colours, then its entries flowing over the
    // lines; what does not fit ends in "ほか n 地域" (or 地点).
    const QFont entryFont = Font(18);
    const QFontMetricsF entryMetrics(entryFont);
    const double lineHeight = entryMetrics.height() + 2;
    std::size_t left_out = 0;
    // The last line is kept for "ほか n 地域" unless the very last entry goes there.
    std::size_t remaining = 0;
    for (const TInfoGroup& group : scene.Groups)
        remaining += group.Entries.size();
    auto room = [&](std::size_t entries) { return bottom - (entries > 1 ? lineHeight : 0); };
    for (const TInfoGroup& group : scene.Groups) {
        if (y + 28 + lineHeight > room(remaining)) {
            remaining -= group.Entries.size();
            left_out += group.Entries.size();
            continue;
        }
        const QFont labelFont = Font(18, true);
        const QString label = Text(group.Label);
        double tagLeft = x;
        if (group.Hatched) {
            // A swatch hatched as its areas are on the map, before the label.
            const QRectF swatch(x, y, 26, 26);
            painter.setPen(QPen(QColor(60, 60, 60), 1));
            painter.setBrush(Colour(group.Colours.Box));
            painter.drawRect(swatch);
            painter.fillRect(swatch, QBrush(Colour(group.Colours.Text), Qt::BDiagPattern));
            tagLeft += 32;
        }
        const QRectF tag(tagLeft, y, QFontMetricsF(labelFont).horizontalAdvance(label) + 16, 26);
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.setBrush(Colour(group.Colours.Box));
        painter.drawRect(tag);
        painter.setFont(labelFont);
        painter.setPen(Colour(group.Colours.Text));
        painter.drawText(tag, Qt::AlignCenter, label);
        y += 28;
        painter.setFont(entryFont);
        painter.setPen(ink);
        double cursor = x;
        for (std::size_t i = 0; i < group.Entries.size(); ++i) {
            const QString entry = Text(group.Entries[i]);
            const double advance = entryMetrics.horizontalAdvance(entry);
            if (cursor > x && cursor + advance > x + width) {
                cursor = x;
                y += lineHeight;
            }
            if (y + lineHeight > room(remaining)) {
                left_out += group.Entries.size() - i;
                remaining -= group.Entries.size() - i;
                break;
            }
            --remaining;
            painter.drawText(QPointF(cursor, y + entryMetrics.ascent()),
                             advance > width ? entryMetrics.elidedText(entry, Qt::ElideRight, width)
                                             : entry);
            cursor += std::min(advance, width) + entryMetrics.horizontalAdvance("　");
        }
        y += lineHeight + 4;
    }
    if (left_out > 0) {
        painter.setFont(entryFont);
        painter.setPen(quiet);
        painter.drawText(QPointF(x, std::min(y, bottom - lineHeight) + entryMetrics.ascent()),
                         Text("ほか " + std::to_string(left_out) + " " + scene.EntryUnit));
    }
}

} // namespace tobrel
