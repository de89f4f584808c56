/*
 * Loads small pieces of QML into a real window and drives the controls with mouse clicks sent to
 * that window. A test keeps counters or a list inside the QML, clicks, and then reads those
 * properties back from C++, which separates what the user did from what the owner set. Loading
 * comes first in each test, because looking up an item and clicking both need the window to be
 * filled and shown.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "support/QuickWindowHost.h"

namespace {

// The program's controls, built from a snippet of QML in a shown window and clicked with the
// mouse as a user would.
class ThemedControlsTest : public ::testing::Test {
protected:
    // Builds the snippet and returns its root item, or null with a recorded failure when the QML
    // does not compile or its root is not an item; callers therefore assert on the result before
    // using it. The fixture keeps ownership, and a second load would destroy the first root.
    // Setting the parent item places the root in the scene without handing over that ownership.
    // The wait matters because clicks are meant for a window that is already on screen.
    QQuickItem* load(const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (root) {
            root->setParentItem(window.contentItem());
            window.resize(640, 200);
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        return root.get();
    }
    QQuickItem* item(const QString& name) const { return QuickWindowHost::find(window.contentItem(), name); }
    // Sends the click to the window at the item's scene position, not to the item itself. Qt Quick
    // then picks the receiver, so a disabled control is passed over as it would be for a user.
    void clickAt(QQuickItem* target, QPointF local)
    {
        QTest::mouseClick(&window, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }
    void click(QQuickItem* target) { clickAt(target, QPointF(target->width() / 2, target->height() / 2)); }

    // Destruction runs from the bottom up: the root item goes before the window that shows it, and
    // both go before the engine that runs its bindings.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

// Segments share the widest title's width, or a wider frame evenly; the chosen segment follows
// the owner's index, and a choice is reported only when a segment is clicked.
TEST_F(ThemedControlsTest, SegmentedControlReportsOnlyClicksOnEqualSegments)
{
    // The handler assigns a new array with concat instead of pushing into the old one, so the
    // property itself changes with each report. The segments are found later by prefix plus key,
    // such as segment_all.
    QQuickItem* control = load(R"(
        import QtQuick
        import Kelvora
        SegmentedControl {
            property var reported: []
            titles: ["All", "Articles", "Listened to the end"]
            keys: ["all", "articles", "listened"]
            segmentNamePrefix: "segment_"
            onActivated: index => reported = reported.concat([index])
        }
    )");
    ASSERT_TRUE(control);
    const QStringList keys{"all", "articles", "listened"};
    // Looks the segments up on each call, so the list shows the layout at that moment.
    auto widths = [&] {
        QList<qreal> list;
        for (const QString& key : keys)
            list.append(item("segment_" + key)->width());
        return list;
    };
    auto checked = [&] {
        QStringList list;
        for (const QString& key : keys) {
            if (item("segment_" + key)->property("checked").toBool())
                list.append(key);
        }
        return list;
    };

    // At its implicit width the control has no spare room, so these equal widths come from the
    // longest title. The 600 below then has to be shared out evenly.
    control->setWidth(control->implicitWidth());
    QList<qreal> natural = widths();
    EXPECT_GT(natural[0], 0);
    EXPECT_EQ(natural[0], natural[1]);
    EXPECT_EQ(natural[0], natural[2]);
    control->setWidth(600);
    EXPECT_EQ(widths(), QList<qreal>(3, widths()[0]));
    EXPECT_GT(widths()[0], natural[0]);

    // Clicks on segments 1 and 0 are reported in that order, yet the mark stays on the third,
    // because nothing here feeds the report back into the index. An owner that wants the choice to
    // show must set the index itself.
    control->setProperty("currentIndex", 2);
    EXPECT_EQ(checked(), QStringList{"listened"});
    click(item("segment_articles"));
    click(item("segment_all"));
    EXPECT_EQ(control->property("reported").toList(), (QVariantList{1, 0}));
    EXPECT_EQ(checked(), QStringList{"listened"});
    // Setting the index moves the mark without a report, so the count stays at the two clicks. A
    // report here could send an owner that answers with a new index round in a loop.
    control->setProperty("currentIndex", 0);
    EXPECT_EQ(checked(), QStringList{"all"});
    EXPECT_EQ(control->property("reported").toList().size(), 2);
}

// A button clicks only while enabled and fades when disabled; a switch toggles on a click on its
// track, keeps its track at the trailing edge after its title, and reports only the user's flips.
TEST_F(ThemedControlsTest, ButtonsAndSwitchesAnswerTheUserOnlyWhileEnabled)
{
    QQuickItem* column = load(R"(
        import QtQuick
        import QtQuick.Controls
        Column {
            width: 300
            Button { objectName: "button"; text: "Save"; property int clicks: 0; onClicked: clicks++ }
            Switch {
                objectName: "switch"
                width: 300
                text: "Sound effects"
                property int flips: 0
                onToggled: flips++
            }
        }
    )");
    ASSERT_TRUE(column);
    QQuickItem* button = item("button");
    QQuickItem* toggle = item("switch");
    ASSERT_TRUE(button && toggle);
    // Qt's own Button has no such property, so an invalid value means another style was loaded and
    // the checks on looks below would test the wrong controls.
    ASSERT_TRUE(button->property("destructive").isValid()) << "the program's style is not in use";

    auto face = [](QQuickItem* control) { return control->property("background").value<QQuickItem*>(); };
    click(button);
    EXPECT_EQ(button->property("clicks").toInt(), 1);
    EXPECT_EQ(face(button)->opacity(), 1.0);
    // The second click lands on the same spot, and the count must stay at 1. The fade is read from
    // the background item, not from the button as a whole.
    button->setEnabled(false);
    click(button);
    EXPECT_EQ(button->property("clicks").toInt(), 1);
    EXPECT_LT(face(button)->opacity(), 0.6);

    auto* track = toggle->property("indicator").value<QQuickItem*>();
    ASSERT_TRUE(track);
    // The track's x is relative to the switch, so its right edge must meet the switch's width less
    // the right padding. It is compared as a double because the positions are computed.
    EXPECT_DOUBLE_EQ(track->x() + track->width(), toggle->width() - toggle->property("rightPadding").toReal());
    EXPECT_GT(track->width(), track->height());
    click(track);
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_EQ(toggle->property("flips").toInt(), 1);
    // Sets the switch from code, which must not count as a flip. It also turns the switch off
    // again, so a click that got through the disabled state below would show up as checked.
    toggle->setProperty("checked", false);
    EXPECT_EQ(toggle->property("flips").toInt(), 1);
    toggle->setEnabled(false);
    click(track);
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(toggle->property("flips").toInt(), 1);
}

} // namespace
