#include "QkAntiAliasedLine.h"

#include "QkGraph.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometry>
#include <QSGGeometryNode>

namespace {

constexpr float kBottomMargin = 5.0f;
constexpr int kFullStripPoints = 100;

} // namespace

QkAntiAliasedLine::QkAntiAliasedLine(const QString& name, const QColor& color, QkGraph* graph)
    : QQuickItem(graph), color_(color), name_(name) {
    setFlag(ItemHasContents, true);
    setAntialiasing(true);
    if (graph != nullptr) setSize(QSizeF(graph->width(), graph->height()));
}

void QkAntiAliasedLine::SetPoints(const QList<qreal>& points) {
    points_ = points;
    update();
}

void QkAntiAliasedLine::SetValueRange(int floor, int ceiling) {
    floor_ = floor;
    ceiling_ = ceiling;
}

void QkAntiAliasedLine::SetColor(const QColor& color) { color_ = color; }

std::vector<QPointF> QkAntiAliasedLine::Vertices(float w, float h) {
    const float band = h - kBottomMargin;
    const int n = points_.size();
    for (qreal p : points_) {
        if (p < floor_) floor_ = static_cast<int>(p);
        if (p > ceiling_) ceiling_ = static_cast<int>(p);
    }
    // A band without height has no room for any value: nothing is drawn
    // rather than dividing by it.
    if (band <= 0.0f || n == 0) return {};
    const float step = n < kFullStripPoints ? w / kFullStripPoints : w / n;
    float range = static_cast<float>(static_cast<int64_t>(ceiling_) - floor_);
    if (range < 0) range = 5.0f;
    const bool scaled = range > band;
    const float scale = scaled ? range / band : 1.0f;
    std::vector<QPointF> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float x = w - static_cast<float>(n - i) * step;
        const float above = static_cast<float>(points_[i] - floor_);
        out.emplace_back(x, band - (scaled ? above / scale : above));
    }
    return out;
}

QSGNode* QkAntiAliasedLine::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGGeometryNode*>(old);
    const std::vector<QPointF> vertices = Vertices(static_cast<float>(width()), static_cast<float>(height()));
    // No node for an empty strip: the renderer never draws a geometry that
    // was first handed over without vertices, however it grows later.
    if (vertices.empty()) {
        delete node;
        return nullptr;
    }
    if (node == nullptr) {
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), static_cast<int>(vertices.size()), 0,
                                         QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawLineStrip);
        geometry->setLineWidth(2.0f);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto* material = new QSGFlatColorMaterial;
        material->setColor(color_);
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
    } else {
        node->geometry()->allocate(static_cast<int>(vertices.size()));
        // A colour set after the first paint takes effect too: a series
        // recoloured from the tuning page should not keep its old colour.
        auto* material = static_cast<QSGFlatColorMaterial*>(node->material());
        if (material->color() != color_) {
            material->setColor(color_);
            node->markDirty(QSGNode::DirtyMaterial);
        }
    }
    QSGGeometry::Point2D* out = node->geometry()->vertexDataAsPoint2D();
    for (size_t i = 0; i < vertices.size(); ++i)
        out[i].set(static_cast<float>(vertices[i].x()), static_cast<float>(vertices[i].y()));
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
