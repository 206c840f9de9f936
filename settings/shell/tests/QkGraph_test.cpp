// The chart items: which samples each line is given (window, pause, hidden
// series, trimming), where a line's vertices land, the operations the tuning
// page model calls, scripts calling the slots with arrays, and, on an X
// display with OpenGL, the lines in a grabbed picture.
#include "QkAntiAliasedLine.h"
#include "QkGraph.h"
#include "QkQmlTypes.h"
#include "TestApp.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGNode>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each value equals its index when from is 0, so an expected window reads as Ramp(start, count).
QList<qreal> Ramp(int from, int count) {
    QList<qreal> out;
    for (int i = 0; i < count; ++i) out.append(from + i);
    return out;
}

// The graph's paint, callable without a render thread.
struct PaintableGraph : QkGraph {
    using QkGraph::updatePaintNode;
};

class QkGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        graph.setSize(QSizeF(200, 100));
    }
    // Reads the points the line itself holds, not the graph's samples. After an append these stay
    // as they were until SyncLines or a paint hands over new ones.
    QList<qreal> Drawn(int series) { return graph.Series().at(series)->Points(); }

    PaintableGraph graph;
};

TEST_F(QkGraphTest, ASeriesNameIsTakenOnce) {
    EXPECT_TRUE(graph.CreateSeries("clock", Qt::red));
    // A refused name adds neither a series nor a child item, and the first colour request stands
    // alone in the list.
    EXPECT_FALSE(graph.CreateSeries("clock", Qt::blue));
    ASSERT_EQ(graph.Series().size(), 1);
    EXPECT_EQ(graph.childItems().size(), 1);
    EXPECT_EQ(graph.Series()[0]->size(), QSizeF(200, 100)) << "a line takes the graph's size at creation";
    EXPECT_EQ(graph.GetSeriesName(0), "clock");
    EXPECT_EQ(graph.GetSeriesName(1), "");
    EXPECT_EQ(graph.GetSeriesName(-1), "");
}

TEST_F(QkGraphTest, AFirstBlockSetsTheWindowAndLaterOnesOnlyGrow) {
    graph.CreateSeries("a", Qt::red);
    graph.CreateSeries("b", Qt::blue);
    // A first block shorter than 100 puts the window's start at 100 minus its length and the end
    // at its length: 30 samples give 70 and 30, so the start may lie past the end.
    graph.appendSample({Ramp(0, 30), Ramp(100, 30)});
    EXPECT_EQ(graph.dataPointCount(), 30);
    EXPECT_EQ(graph.xAxisMin(), 70);
    EXPECT_EQ(graph.xAxisMax(), 30);
    graph.SyncLines();
    EXPECT_EQ(Drawn(0), Ramp(0, 30)) << "while a series holds at most 70 points it is drawn whole";

    // The outer list must hold one entry per series. A mismatch is dropped whole, so the two
    // series can't drift apart in length.
    graph.appendSample({Ramp(30, 2)});
    EXPECT_EQ(graph.dataPointCount(), 30) << "two series of samples, one list: ignored";
    graph.appendSingleSample({1.0});
    EXPECT_EQ(graph.dataPointCount(), 30) << "one value for two series: ignored";

    // 30 and 50 make 80 samples. That is past the start of 70, so indexes 70 to 79 are drawn, ten
    // points per line.
    graph.appendSample({Ramp(30, 50), Ramp(130, 50)});
    EXPECT_EQ(graph.dataPointCount(), 80);
    EXPECT_EQ(graph.xAxisMin(), 70) << "the window stays";
    graph.SyncLines();
    EXPECT_EQ(Drawn(0), Ramp(70, 10)) << "from the window's start to the newest";
    EXPECT_EQ(Drawn(1), Ramp(170, 10));
}

TEST_F(QkGraphTest, ALongFirstBlockStaysInViewUntilQmlMovesTheWindow) {
    graph.CreateSeries("a", Qt::red);
    graph.appendSample({Ramp(0, 150)});
    EXPECT_EQ(graph.xAxisMin(), 0);
    EXPECT_EQ(graph.xAxisMax(), 150);
    // Appending moves neither end of the window: samples 150 to 159 are stored but lie beyond the
    // end at 150.
    for (int i = 0; i < 10; ++i) graph.appendSingleSample({150.0 + i});
    EXPECT_EQ(graph.dataPointCount(), 160);
    graph.SyncLines();
    EXPECT_EQ(Drawn(0), Ramp(0, 150));

    int minChanged = 0;
    QObject::connect(&graph, &QkGraph::XAxisMinChanged, [&] { ++minChanged; });
    graph.setXAxisMin(60);
    graph.setXAxisMax(160);
    EXPECT_EQ(minChanged, 1);
    // This sample gets index 160. The end is exclusive, so a window of 60 to 160 draws indexes 60
    // to 159 and leaves it out.
    graph.appendSingleSample({160.0});
    graph.SyncLines();
    EXPECT_EQ(Drawn(0), Ramp(60, 100));
}

TEST_F(QkGraphTest, APausedViewKeepsItsSamplesWhileMoreArrive) {
    graph.CreateSeries("a", Qt::red);
    graph.appendSample({Ramp(0, 150)});
    graph.setXAxisMin(10);
    graph.PauseGraphRendering(true);
    EXPECT_EQ(graph.PausedPointCount(), 150);
    // 170 samples are now held, but the view still ends at the 150 counted when the pause began.
    // From the start at 10 that leaves 140 points.
    graph.appendSample({Ramp(150, 20)});
    graph.SyncLines();
    EXPECT_EQ(Drawn(0), Ramp(10, 140));
    graph.PauseGraphRendering(false);
    EXPECT_EQ(graph.PausedPointCount(), -1);

    // A paused count of -1 means no pause is in force, and a graph without samples stays at -1
    // even when asked to pause.
    QkGraph empty;
    empty.PauseGraphRendering(true);
    EXPECT_EQ(empty.PausedPointCount(), -1) << "nothing to pause at";
}

TEST_F(QkGraphTest, AHiddenSeriesDrawsNothingAndReadsZero) {
    graph.CreateSeries("a", Qt::red);
    graph.CreateSeries("b", Qt::blue);
    graph.appendSample({QList<qreal>{1.9, -2.7}, QList<qreal>{3.0, 4.0}});
    EXPECT_EQ(graph.GetSeriesValue(0, 0), 1);
    EXPECT_EQ(graph.GetSeriesValue(0, 1), -2) << "truncated toward zero";
    // Two samples are held, so index 2 is out of range, as is series 2 on the next line. Both read
    // as 0, the same as a hidden series, so a 0 alone doesn't tell these cases apart.
    EXPECT_EQ(graph.GetSeriesValue(0, 2), 0);
    EXPECT_EQ(graph.GetSeriesValue(2, 0), 0);

    // The flag comes first and the series index second. Hiding empties the line without waiting
    // for SyncLines, while the stored samples stay.
    EXPECT_TRUE(graph.ShowHideSeries(false, 1));
    EXPECT_TRUE(Drawn(1).isEmpty()) << "hidden at once";
    EXPECT_EQ(graph.GetSeriesValue(1, 0), 0);
    // A hidden series still needs its value in each append and still stores it: the 6.0 turns up
    // once the series is shown again.
    graph.appendSingleSample({5.0, 6.0});
    graph.SyncLines();
    EXPECT_TRUE(Drawn(1).isEmpty());
    EXPECT_EQ(Drawn(0).size(), 3);
    EXPECT_TRUE(graph.ShowHideSeries(true, 1));
    EXPECT_EQ(Drawn(1), (QList<qreal>{3.0, 4.0, 6.0})) << "shown whole, not windowed";
    EXPECT_FALSE(graph.ShowHideSeries(true, 2));
}

TEST_F(QkGraphTest, SeriesSettingsAndRemoval) {
    graph.CreateSeries("a", Qt::red);
    graph.UpdateSeries(0, 10, 90, Qt::green);
    // There is no series 1, so this call must leave series 0 with the floor, ceiling and colour
    // set just before.
    graph.UpdateSeries(1, 0, 0, Qt::black);
    QkAntiAliasedLine* line = graph.Series()[0];
    EXPECT_EQ(line->ValueFloor(), 10);
    EXPECT_EQ(line->ValueCeiling(), 90);
    EXPECT_EQ(line->Color(), QColor(Qt::green));

    graph.appendSample({Ramp(0, 5)});
    // Series, samples, child items and taken names go together. A name left behind would make the
    // CreateSeries below fail.
    graph.removeAllSeries();
    EXPECT_TRUE(graph.Series().isEmpty());
    EXPECT_TRUE(graph.Samples().isEmpty());
    EXPECT_TRUE(graph.childItems().isEmpty());
    EXPECT_TRUE(graph.CreateSeries("a", Qt::red)) << "the name is free again";
}

TEST_F(QkGraphTest, SamplesAreTrimmedAndTheWindowMovesWithThem) {
    graph.CreateSeries("a", Qt::red);
    const int cap = QkGraph::kMaxSamplesPerSeries;
    graph.appendSample({Ramp(0, cap)});
    EXPECT_EQ(graph.Samples()[0].size(), cap) << "the last count kept whole";
    graph.setXAxisMin(cap - 100);
    graph.PauseGraphRendering(true);
    // The value lies far off the ramp, so it would stand out if it slipped into the paused view.
    graph.appendSingleSample({1e9});
    EXPECT_EQ(graph.Samples()[0].size(), cap) << "one past: the oldest goes";
    EXPECT_EQ(graph.Samples()[0].first(), 1.0);
    EXPECT_EQ(graph.dataPointCount(), cap);
    // Dropping one sample shifts the rest down by one index, so the window's start, its end and
    // the paused count each drop by one too.
    EXPECT_EQ(graph.xAxisMin(), cap - 101);
    EXPECT_EQ(graph.xAxisMax(), cap - 1);
    EXPECT_EQ(graph.PausedPointCount(), cap - 1);
    // Index i now holds the value i + 1. The view runs from index cap - 101 to cap - 2, which
    // holds the values cap - 100 to cap - 1, the same hundred as before the trim.
    graph.SyncLines();
    EXPECT_EQ(Drawn(0), Ramp(cap - 100, 100)) << "the same samples stay in view";
}

TEST_F(QkGraphTest, AnEmptyGraphDrawsNothingAndKeepsItsChanges) {
    graph.CreateSeries("a", Qt::red);
    graph.appendSample({Ramp(0, 5)});
    // Without a size the paint returns no node, and it must leave the dirty flag set, or the
    // samples would not reach the line once the graph gets a size.
    graph.setSize(QSizeF(0, 0));
    EXPECT_EQ(graph.updatePaintNode(nullptr, nullptr), nullptr);
    EXPECT_TRUE(graph.IsDirty());
    EXPECT_TRUE(Drawn(0).isEmpty());
    graph.setSize(QSizeF(200, 100));
    // The paint syncs the lines itself, so no SyncLines call is needed here. With no render thread
    // to take the returned node, the test owns and frees it.
    std::unique_ptr<QSGNode> node(graph.updatePaintNode(nullptr, nullptr));
    EXPECT_NE(node, nullptr);
    EXPECT_FALSE(graph.IsDirty());
    EXPECT_EQ(Drawn(0).size(), 5);
}

TEST(QkAntiAliasedLine, VerticesSitOneUnitPerPixelUntilTheRangeNoLongerFits) {
    TestApp();
    QkGraph graph;
    graph.setSize(QSizeF(200, 100));
    graph.CreateSeries("flat", Qt::red);
    QkAntiAliasedLine* line = graph.Series()[0];

    // Equal values would make a range of zero height. The floor is -1 here, so the range runs from
    // -1 to 42.
    line->SetPoints({42, 42, 42});
    std::vector<QPointF> v = line->Vertices(200, 100);
    EXPECT_EQ(line->ValueFloor(), -1);
    EXPECT_EQ(line->ValueCeiling(), 42);
    ASSERT_EQ(v.size(), 3u);
    // Fewer than 100 points: steps of a hundredth, the newest one step left
    // of the right edge; 43 above the floor, from a band of 95.
    EXPECT_EQ(v[0], QPointF(194, 52));
    EXPECT_EQ(v[2], QPointF(198, 52));

    // 191 units over 95 pixels is about 2.01 units per pixel. The value 190 lands at the top, y 0,
    // and the value 0, one unit above the floor, at about y 94.5.
    line->SetPoints({0, 190});
    v = line->Vertices(200, 100);
    EXPECT_NEAR(v[1].y(), 0.0, 1e-4) << "range 191 compressed into the band";
    EXPECT_NEAR(v[0].y(), 95 - 1 / (191.0 / 95), 1e-4);

    line->SetPoints({10});
    line->Vertices(200, 100);
    EXPECT_EQ(line->ValueFloor(), -1) << "floor and ceiling never shrink";
    EXPECT_EQ(line->ValueCeiling(), 190);

    // 400 points over 200 pixels are half a pixel apart, so the last one sits at 399 * 0.5 =
    // 199.5.
    line->SetPoints(Ramp(0, 400));
    v = line->Vertices(200, 100);
    EXPECT_FLOAT_EQ(v[0].x(), 0.0f) << "100 points or more fill the width";
    EXPECT_FLOAT_EQ(v[399].x(), 199.5f);
}

TEST(QkAntiAliasedLine, ABandWithoutHeightDrawsNothing) {
    TestApp();
    QkGraph graph;
    graph.CreateSeries("a", Qt::red);
    QkAntiAliasedLine* line = graph.Series()[0];
    line->SetPoints({1, 2, 3});
    // The band is the height less 5 pixels, so these heights leave nothing to draw in, while 5.5
    // leaves half a pixel.
    for (float h : {5.0f, 4.0f, 0.0f}) EXPECT_TRUE(line->Vertices(200, h).empty()) << h;
    EXPECT_EQ(line->Vertices(200, 5.5f).size(), 3u) << "the first height with a band";
    EXPECT_EQ(line->ValueCeiling(), 3) << "the range still follows the points";
}

TEST(QkGraphQml, ScriptsCreateSeriesAndAppendArrays) {
    TestApp();
    // The types must be registered before the component is created, or the QkQml import can't be
    // resolved.
    UI_Common::QkQmlTypes::RegisterGraphTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.3\nimport QkQml 1.0\n"
                      "QkGraph { width: 200; height: 100\n"
                      "  Component.onCompleted: { CreateSeries('a', 'red'); CreateSeries('b', '#0000ff');\n"
                      "    appendSample([[1, 2, 3], [4, 5, 6]]); appendSingleSample([7, 8]) } }\n",
                      QUrl());
    // The object is declared after the engine and so is destroyed before it.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    auto* graph = qobject_cast<QkGraph*>(object.get());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->property("dataPointCount").toInt(), 4);
    ASSERT_EQ(graph->Samples().size(), 2);
    // Nested script arrays arrive as one list per series, and the single append adds one value to
    // each: 4, 5, 6, then 8.
    EXPECT_EQ(graph->Samples()[1], (QList<qreal>{4, 5, 6, 8}));
    EXPECT_EQ(graph->Series()[1]->Color(), QColor(Qt::blue));
    // The first block of 3 set the start to 100 - 3 = 97, and the later single sample left it
    // there.
    EXPECT_EQ(graph->property("xAxisMin").toInt(), 97);
}

// Needs OpenGL: the software renderer draws no custom geometry. Run on a
// virtual X display by its own test entry.
TEST(QkGraphPicture, TwoSeriesDrawnInTheirColours) {
    TestApp();
    if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs an X display with OpenGL";
    UI_Common::QkQmlTypes::RegisterGraphTypes();
    QQuickWindow window;
    window.setColor(Qt::white);
    // A height of 105 leaves a band of 100 pixels. With the range set to 0 to 100 below, one unit
    // is one pixel and expected rows are easy to work out.
    window.resize(200, 105);
    auto* graph = new QkGraph(window.contentItem());
    graph->setSize(QSizeF(200, 105));
    graph->CreateSeries("low", QColor(255, 0, 0));
    graph->CreateSeries("high", QColor(0, 0, 255));
    QList<qreal> low, high;
    // With 100 points a line spans the width in steps of 2 pixels, so column 100, where the
    // picture is read, is covered.
    for (int i = 0; i < 100; ++i) {
        low.append(10);
        high.append(80);
    }
    graph->UpdateSeries(0, 0, 100, QColor(255, 0, 0));
    graph->UpdateSeries(1, 0, 100, QColor(0, 0, 255));
    graph->appendSample({low, high});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    // The lines take their points during the graph's paint and draw on a
    // frame after it.
    QImage picture;
    // Grabs up to 40 frames, 25 ms apart, since the lines may show a frame late. It also accepts
    // the rows just above and below y. On success picture keeps the matching frame, which the
    // white checks after the calls rely on.
    auto drawnAt = [&](int y, QColor want) {
        for (int frame = 0; frame < 40; ++frame) {
            picture = window.grabWindow();
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor c = picture.pixelColor(100, y + dy);
                // Smoothed edges blend with the background, hence the tolerance. Red covering four
                // fifths of a white pixel gives about 255, 51, 51 and passes, while bare white
                // fails on green.
                if (std::abs(c.red() - want.red()) < 60 && std::abs(c.blue() - want.blue()) < 60 && c.green() < 80)
                    return true;
            }
            QTest::qWait(25);
        }
        return false;
    };
    // Band of 100 pixels, floor 0: value 10 at y 90, value 80 at y 20.
    EXPECT_TRUE(drawnAt(90, QColor(255, 0, 0)));
    EXPECT_TRUE(drawnAt(20, QColor(0, 0, 255)));
    EXPECT_EQ(picture.pixelColor(100, 55), QColor(Qt::white)) << "nothing between the lines";

    // More samples and the window moved onto them: the lines follow.
    QList<qreal> low2, high2;
    for (int i = 0; i < 100; ++i) {
        low2.append(30);
        high2.append(60);
    }
    // This makes 200 samples per series. The window still covers the first hundred, so the lines
    // move only once both ends are set below.
    graph->appendSample({low2, high2});
    graph->setXAxisMin(100);
    graph->setXAxisMax(200);
    // With the same scale, 30 lands at y 100 - 30 = 70 and 60 at y 40. Row 90, where the low line
    // used to be, must then be white.
    EXPECT_TRUE(drawnAt(70, QColor(255, 0, 0)));
    EXPECT_TRUE(drawnAt(40, QColor(0, 0, 255)));
    EXPECT_EQ(picture.pixelColor(100, 90), QColor(Qt::white)) << "the old samples are gone";
}

} // namespace
