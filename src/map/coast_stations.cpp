#include "map/coast_stations.h"

#include <cmath>

namespace tobrel {

namespace {

double Distance(TMercatorPoint a, TMercatorPoint b) {
    return std::hypot(b.X - a.X, b.Y - a.Y);
}

} // namespace

std::vector<TMercatorPoint> PointsAlongCoast(const TAreaShape& coast, std::size_t count) {
    std::vector<TMercatorPoint> points;
    double length = 0;
    const TMercatorPoint* first = nullptr;
    for (const auto& part : coast.Parts) {
        if (!part.empty() && first == nullptr)
            first = &part.front();
        for (std::size_t k = 1; k < part.size(); ++k)
            length += Distance(part[k - 1], part[k]);
    }
    if (first == nullptr || count == 0)
        return points;
    if (length <= 0)
        return std::vector<TMercatorPoint>(count, *first);

    // Walk the lines once, dropping each point as its distance is passed.
    std::size_t next = 0;
    auto target = [&] { return length * (static_cast<double>(next) + 0.5) / count; };
    double walked = 0;
    for (const auto& part : coast.Parts)
        for (std::size_t k = 1; k < part.size() && next < count; ++k) {
            const double step = Distance(part[k - 1], part[k]);
            while (next < count && target() <= walked + step) {
                const double t = step > 0 ? (target() - walked) / step : 0;
                points.push_back({part[k - 1].X + (part[k].X - part[k - 1].X) * t,
                                  part[k - 1].Y + (part[k].Y - part[k - 1].Y) * t});
                ++next;
            }
            walked += step;
        }
    // Rounding may leave the last one short of its segment: it goes at the end.
    while (points.size() < count) {
        const auto& last = coast.Parts.back().empty() ? *first : coast.Parts.back().back();
        points.push_back(last);
    }
    return points;
}

} // namespace tobrel
