// The shapes of the DXF reader that are worked out rather than read: B-spline curves, the lines of
// a pattern hatch inside its boundary, and the lines, arrows and measurement of a dimension.
#include "desktop/plugins/viewers/cad/CAD.DxfGeometry.h"

#include <QLineF>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Segments per control point of a spline, and per span between fit points.
constexpr int SSplineSteps = 16;

// The point of the curve at t by de Boor's algorithm, in homogeneous coordinates when weighted.
QPointF DeBoor(int ADegree, const std::vector<QPointF>& AControl, const std::vector<double>& AKnots,
               const std::vector<double>& AWeights, double AT) {
    // Needs ADegree below the number of control points, ordered knots numbering n + ADegree + 1,
    // and either no weights or one per point; DxfSplinePath sees to all of this before it calls.
    const int n = int(AControl.size());
    // The span: the last knot interval [k, k + 1) at or before t among the curve's spans.
    int span = ADegree;
    while (span < n - 1 && AKnots[size_t(span) + 1] <= AT) ++span;
    struct TPoint {
        double X, Y, W;
    };
    // A span is shaped by ADegree + 1 control points, those from span - ADegree to span. They are
    // stored already multiplied by their weight, so the blends below stay linear and one division
    // at the end gives the point.
    std::vector<TPoint> d(size_t(ADegree) + 1);
    for (int j = 0; j <= ADegree; ++j) {
        const int index = j + span - ADegree;
        const double w = AWeights.empty() ? 1.0 : AWeights[size_t(index)];
        d[size_t(j)] = {AControl[size_t(index)].x() * w, AControl[size_t(index)].y() * w, w};
    }
    // Each round blends neighbours in place. j runs downwards because d[j] is worked out from d[j
    // - 1], which must still hold the value of the round before; after the last round d[ADegree]
    // is the point.
    for (int r = 1; r <= ADegree; ++r)
        for (int j = ADegree; j >= r; --j) {
            const double left = AKnots[size_t(j + span - ADegree)];
            const double right = AKnots[size_t(j + 1 + span - r)];
            // Repeated knots make an interval of length 0; alpha 0 then takes the left neighbour
            // instead of dividing by zero.
            const double alpha = right - left == 0 ? 0 : (AT - left) / (right - left);
            TPoint& p = d[size_t(j)];
            const TPoint& q = d[size_t(j) - 1];
            p = {(1 - alpha) * q.X + alpha * p.X, (1 - alpha) * q.Y + alpha * p.Y, (1 - alpha) * q.W + alpha * p.W};
        }
    const TPoint& p = d[size_t(ADegree)];
    return p.W == 0 ? QPointF(p.X, p.Y) : QPointF(p.X / p.W, p.Y / p.W);
}

// Every stretch between two fit points is a cubic shaped by the points before and after it and cut
// into SSplineSteps lines. No points give an empty path, a single one just a move.
QPainterPath ThroughFitPoints(const std::vector<QPointF>& AFit, bool AClosed) {
    QPainterPath path;
    if (AFit.empty()) return path;
    std::vector<QPointF> points = AFit;
    // Repeating the first point adds the stretch back to it. A list that already ends where it
    // began is left as it is, as it would gain a stretch of length 0.
    if (AClosed && points.front() != points.back()) points.push_back(points.front());
    path.moveTo(points.front());
    const int count = int(points.size());
    // The outer stretches have no neighbour on one side, so the end point stands in for it: the
    // first stretch has p0 equal to p1, the last p3 equal to p2.
    const auto at = [&](int AIndex) { return points[size_t(std::clamp(AIndex, 0, count - 1))]; };
    for (int i = 0; i + 1 < count; ++i) {
        const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        for (int s = 1; s <= SSplineSteps; ++s) {
            const double t = double(s) / SSplineSteps;
            const double t2 = t * t, t3 = t2 * t;
            // At t = 1 the terms of p0, p1 and p3 cancel and p2 is left, so each stretch ends on
            // its fit point and the next one carries on from there.
            path.lineTo(0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                               (-p0 + 3 * p1 - 3 * p2 + p3) * t3));
        }
    }
    return path;
}

QPointF Unit(double ADegrees) {
    const double radians = ADegrees * std::numbers::pi / 180;
    return {std::cos(radians), std::sin(radians)};
}

double Dot(const QPointF& A, const QPointF& B) {
    return A.x() * B.x() + A.y() * B.y();
}

// A filled arrow head with its tip at the point, pointing along the direction.
void ArrowAt(QPainterPath& APath, const QPointF& ATip, const QPointF& ADirection, double ASize) {
    // Without a direction, or with a size that is not positive, nothing is added, so a dimension
    // whose ends coincide gets no heads.
    const double length = std::hypot(ADirection.x(), ADirection.y());
    if (length == 0 || ASize <= 0) return;
    const QPointF along = ADirection / length;
    const QPointF across(-along.y(), along.x());
    QPolygonF head;
    // At size 6 and pointing along +x, a tip at (0, 0) has its back corners at (-6, 1) and (-6,
    // -1): the head is three times as long as it is wide.
    head << ATip << ATip - along * ASize + across * (ASize / 6) << ATip - along * ASize - across * (ASize / 6) << ATip;
    APath.addPolygon(head);
    APath.closeSubpath();
}

// An angle turned to read from the left or from below.
double Readable(double ADegrees) {
    // The result lies above -90 and up to 90: 135 becomes -45, 180 becomes 0, 300 becomes -60, and
    // -90 goes by way of 270 to 90.
    double angle = std::fmod(ADegrees, 360);
    if (angle < 0) angle += 360;
    if (angle > 90 && angle <= 270) angle -= 180;
    if (angle > 270) angle -= 360;
    return angle;
}

} // namespace

QPainterPath DxfSplinePath(int ADegree, const std::vector<QPointF>& AControl, std::vector<double> AKnots,
                           const std::vector<double>& AWeights, const std::vector<QPointF>& AFit, bool AClosed) {
    const int n = int(AControl.size());
    if (n < 2) return ThroughFitPoints(AFit, AClosed);
    // A curve needs at least one control point more than its degree, so a cubic over three points
    // is drawn with degree 2.
    const int degree = std::clamp(ADegree, 1, n - 1);
    const size_t knots = size_t(n) + size_t(degree) + 1;
    const bool ordered = std::is_sorted(AKnots.begin(), AKnots.end());
    // The knots at degree and at n bound the part of the curve that is drawn, so they must differ
    // as well as be in order. Four points of degree 3 need 8 knots.
    if (AKnots.size() != knots || !ordered || AKnots[size_t(degree)] >= AKnots[size_t(n)]) {
        AKnots.assign(knots, 0);
        // Repeating the end knots makes the curve start and end on its outer control points. Five
        // points of degree 3 get 0 0 0 0 0.5 1 1 1 1.
        for (size_t i = 0; i < knots; ++i)
            AKnots[i] = double(std::clamp(int(i) - degree, 0, n - degree)) / double(n - degree);
    }
    // A wrong count or a single weight that is not positive drops the whole set, and DeBoor then
    // counts every weight as 1. Positive weights keep its divisor above 0.
    const std::vector<double> weights =
        AWeights.size() == size_t(n) && std::all_of(AWeights.begin(), AWeights.end(), [](double w) { return w > 0; })
            ? AWeights
            : std::vector<double>();
    const double from = AKnots[size_t(degree)];
    const double to = AKnots[size_t(n)];
    const int steps = SSplineSteps * n;
    QPainterPath path;
    for (int s = 0; s <= steps; ++s) {
        const double t = from + (to - from) * s / steps;
        const QPointF point = DeBoor(degree, AControl, AKnots, weights, t);
        if (s == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    if (AClosed) path.closeSubpath();
    return path;
}

QPainterPath DxfHatchLines(const QPainterPath& ABoundary, double AAngle, double ASpacing, const QPointF& AOrigin) {
    QPainterPath lines;
    // Written as a negation so that a spacing that is not a number is turned away too, along with
    // 0 and negative ones, which would keep the loop over y from advancing.
    if (!(ASpacing > 0) || !std::isfinite(ASpacing) || !std::isfinite(AAngle)) return lines;
    // Turned so that the lines run along x.
    QTransform turn;
    turn.rotate(-AAngle);
    const QList<QPolygonF> areas = turn.map(ABoundary).toFillPolygons();
    const QPointF origin = turn.map(AOrigin);
    QRectF bounds;
    for (const QPolygonF& area : areas) bounds |= area.boundingRect();
    if (bounds.isEmpty()) return lines;
    // Doubling keeps the remaining lines on places of the original pattern. A height of 10000 at
    // spacing 1 goes through 2 and 4 to 8, which is 1250 lines.
    double spacing = ASpacing;
    while (bounds.height() / spacing > SDxfMaxHatchLines) spacing *= 2;
    const QTransform back = turn.inverted();
    // The first line at or past the top that lies a whole number of spacings from the origin: with
    // origin 1, spacing 3 and top 5 it is 7. Areas sharing an origin and a spacing therefore line
    // up.
    const double first = origin.y() + std::ceil((bounds.top() - origin.y()) / spacing) * spacing;
    std::vector<double> crossings;
    for (double y = first; y <= bounds.bottom(); y += spacing) {
        crossings.clear();
        for (const QPolygonF& area : areas)
            for (qsizetype i = 0; i < area.size(); ++i) {
                const QPointF& a = area[i];
                const QPointF& b = area[(i + 1) % area.size()];
                // A corner exactly on the line counts with the smaller y, so two edges passing
                // through it give one crossing, and a closed area gives an even number. Level
                // edges are skipped too, which keeps the division below from meeting 0.
                if ((a.y() <= y) == (b.y() <= y)) continue;
                crossings.push_back(a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
            }
        // The crossings of all areas are sorted together and taken in pairs, which leaves holes
        // open: an area from 0 to 10 with an island from 4 to 6 gives lines from 0 to 4 and from 6
        // to 10.
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            lines.moveTo(back.map(QPointF(crossings[i], y)));
            lines.lineTo(back.map(QPointF(crossings[i + 1], y)));
        }
    }
    return lines;
}

TDxfDimensionShape DxfLinearDimension(const QPointF& AExtension1, const QPointF& AExtension2,
                                      const QPointF& ALinePoint, double AAngle, bool AAligned, double AArrow) {
    TDxfDimensionShape shape;
    QPointF along = Unit(AAngle);
    if (AAligned) {
        const QPointF chord = AExtension2 - AExtension1;
        const double length = std::hypot(chord.x(), chord.y());
        // Coinciding points have no direction of their own, so the one from AAngle stays.
        if (length > 0) along = chord / length;
    }
    // Both points are dropped at right angles onto the dimension line. For (0, 0) and (4, 3) with
    // the line point (0, 5) and angle 0, the ends are (0, 5) and (4, 5) and the measurement is 4;
    // aligned it is 5.
    const QPointF end1 = ALinePoint + along * Dot(AExtension1 - ALinePoint, along);
    const QPointF end2 = ALinePoint + along * Dot(AExtension2 - ALinePoint, along);
    shape.Lines.moveTo(AExtension1);
    shape.Lines.lineTo(end1);
    shape.Lines.moveTo(AExtension2);
    shape.Lines.lineTo(end2);
    shape.Lines.moveTo(end1);
    shape.Lines.lineTo(end2);
    ArrowAt(shape.Arrows, end1, end1 - end2, AArrow);
    ArrowAt(shape.Arrows, end2, end2 - end1, AArrow);
    shape.Measurement = QLineF(end1, end2).length();
    const QPointF across(-along.y(), along.x());
    shape.TextAt = (end1 + end2) / 2 + across * (AArrow * 0.8);
    shape.TextAngle = Readable(std::atan2(along.y(), along.x()) * 180 / std::numbers::pi);
    return shape;
}

TDxfDimensionShape DxfRadialDimension(const QPointF& AFrom, const QPointF& ATo, bool ADiameter, double AArrow) {
    TDxfDimensionShape shape;
    shape.Lines.moveTo(AFrom);
    shape.Lines.lineTo(ATo);
    ArrowAt(shape.Arrows, ATo, ATo - AFrom, AArrow);
    if (ADiameter) ArrowAt(shape.Arrows, AFrom, AFrom - ATo, AArrow);
    shape.Measurement = QLineF(AFrom, ATo).length();
    shape.TextAt = (AFrom + ATo) / 2;
    const QPointF chord = ATo - AFrom;
    shape.TextAngle = Readable(std::atan2(chord.y(), chord.x()) * 180 / std::numbers::pi);
    return shape;
}

TDxfDimensionShape DxfAngularDimension(const QPointF& AVertex, const QPointF& AFrom, const QPointF& ATo,
                                       const QPointF& AArc, double AArrow) {
    TDxfDimensionShape shape;
    shape.Angle = true;
    const QPointF arc = AArc - AVertex;
    const double radius = std::hypot(arc.x(), arc.y());
    const QPointF from = AFrom - AVertex;
    const QPointF to = ATo - AVertex;
    // Without a radius or a direction for either ray there is no angle to draw: the shape returns
    // with no lines and a measurement of 0, but already marked as an angle.
    if (radius == 0 || (from.x() == 0 && from.y() == 0) || (to.x() == 0 && to.y() == 0)) return shape;
    const auto degrees = [](const QPointF& A) {
        const double angle = std::atan2(A.y(), A.x()) * 180 / std::numbers::pi;
        return angle < 0 ? angle + 360 : angle;
    };
    // Adding 360 before the remainder keeps it from going negative: from 350 to 20 is 30.
    const auto ccw = [](double AFromAngle, double AToAngle) { return std::fmod(AToAngle - AFromAngle + 360, 360); };
    double start = degrees(from);
    double sweep = ccw(start, degrees(to));
    // An arc point outside the sweep takes the rest of the circle, from the second ray.
    const bool rest = ccw(start, degrees(arc)) > sweep;
    // Rays at 0 and 90 with the arc point at 45 keep the sweep of 90 from 0. With the arc point at
    // 180 the arc starts at 90 and sweeps 270.
    if (rest) {
        start = degrees(to);
        sweep = 360 - sweep;
    }
    shape.Measurement = sweep;
    const QPointF first = AVertex + Unit(start) * radius;
    const QPointF last = AVertex + Unit(start + sweep) * radius;
    // The extension lines from each ray's point out to (or back to) the arc.
    for (const auto& [point, end] : {std::pair(AFrom, rest ? last : first), std::pair(ATo, rest ? first : last)})
        if (QLineF(point, end).length() > 0) {
            shape.Lines.moveTo(point);
            shape.Lines.lineTo(end);
        }
    shape.Lines.moveTo(first);
    const int steps = std::max(2, int(std::ceil(sweep / 5)));
    for (int i = 1; i <= steps; ++i) shape.Lines.lineTo(AVertex + Unit(start + sweep * i / steps) * radius);
    // The arrows point along the arc, away from its inside.
    ArrowAt(shape.Arrows, first, Unit(start - 90), AArrow);
    ArrowAt(shape.Arrows, last, Unit(start + sweep + 90), AArrow);
    const double middle = start + sweep / 2;
    shape.TextAt = AVertex + Unit(middle) * (radius + AArrow * 0.8);
    // This is the direction of the arc at its middle: at the top, at 90 degrees, the text is
    // level.
    shape.TextAngle = Readable(middle - 90);
    return shape;
}

TDxfDimensionShape DxfTwoLineAngularDimension(const QPointF& ALine1From, const QPointF& ALine1To,
                                              const QPointF& ALine2From, const QPointF& ALine2To,
                                              const QPointF& AArc, double AArrow) {
    const QPointF d1 = ALine1To - ALine1From;
    const QPointF d2 = ALine2To - ALine2From;
    const auto cross = [](const QPointF& A, const QPointF& B) { return A.x() * B.y() - A.y() * B.x(); };
    const double denominator = cross(d1, d2);
    if (std::abs(denominator) < 1e-12) {
        TDxfDimensionShape none;
        none.Angle = true;
        return none;
    }
    // The crossing may lie outside both segments. From (0, 0) along (2, 0), a line through (3, -1)
    // along (0, 2) is met after 6 / 4 = 1.5 of d1, at (3, 0).
    const QPointF vertex = ALine1From + d1 * (cross(ALine2From - ALine1From, d2) / denominator);
    // Each line's half on the arc point's side of the other line; of that half, the line's point
    // farther out.
    const QPointF arc = AArc - vertex;
    // The sign of the cross product tells on which side of the other line a direction points; the
    // ray is turned round when it and the arc point lie on different sides.
    const QPointF ray1 = (cross(d2, d1) > 0) == (cross(d2, arc) > 0) ? d1 : -d1;
    const QPointF ray2 = (cross(d1, d2) > 0) == (cross(d1, arc) > 0) ? d2 : -d2;
    const auto outer = [&](const QPointF& AA, const QPointF& AB, const QPointF& ARay) {
        const double a = Dot(AA - vertex, ARay);
        const double b = Dot(AB - vertex, ARay);
        // When neither point lies on the chosen half, one on the ray itself stands in, as the
        // angle depends on its direction alone.
        if (std::max(a, b) <= 0) return vertex + ARay;
        return a >= b ? AA : AB;
    };
    const QPointF from = outer(ALine1From, ALine1To, ray1);
    const QPointF to = outer(ALine2From, ALine2To, ray2);
    // Counter-clockwise from the first ray to the second is the angle inside the two halves.
    if (cross(ray1, ray2) >= 0) return DxfAngularDimension(vertex, from, to, AArc, AArrow);
    return DxfAngularDimension(vertex, to, from, AArc, AArrow);
}

TDxfDimensionShape DxfOrdinateDimension(const QPointF& AOrigin, const QPointF& AFeature, const QPointF& ALeaderEnd,
                                        bool AXDatum, double AArrow) {
    TDxfDimensionShape shape;
    shape.Measurement = std::abs(AXDatum ? AFeature.x() - AOrigin.x() : AFeature.y() - AOrigin.y());
    shape.Lines.moveTo(AFeature);
    shape.Lines.lineTo(ALeaderEnd);
    QPointF along = ALeaderEnd - AFeature;
    const double length = std::hypot(along.x(), along.y());
    // A leader without length still needs a direction for its text: upwards for an x ordinate, to
    // the right for a y ordinate.
    along = length > 0 ? along / length : (AXDatum ? QPointF(0, 1) : QPointF(1, 0));
    shape.TextAt = ALeaderEnd + along * (AArrow * 2);
    shape.TextAngle = Readable(std::atan2(along.y(), along.x()) * 180 / std::numbers::pi);
    return shape;
}

QString DxfDimensionText(const QString& AOwn, double AMeasurement, const QString& APrefix, bool AAngle) {
    if (AOwn == u" ") return QString();
    // Two decimals, then the trailing zeros and a bare point go: 12.50 becomes 12.5 and 3.00
    // becomes 3, while the zeros of 100 stay because the loop stops once the point is gone.
    QString measured = QString::number(AMeasurement, 'f', 2);
    while (measured.contains(u'.') && (measured.endsWith(u'0') || measured.endsWith(u'.'))) measured.chop(1);
    measured.prepend(APrefix);
    if (AAngle) measured += QChar(0x00B0);
    if (AOwn.isEmpty()) return measured;
    QString text = AOwn;
    text.replace(QStringLiteral("<>"), measured);
    return text;
}
