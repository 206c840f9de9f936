// The recording page model: what reaches the recording page, the host's
// live state from its shared block, hotkey rows the pages keep, and the
// page descriptions by driver and product.
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <memory>

#include "DVRSharedMemory.h"
#include "DvrModel.h"
#include "DvrStringSettingModel.h"
#include "IDvrUI.h"
#include "TestApp.h"

namespace {

using UI_Common::DVRSharedMemoryLayout;
using UI_Dvr::DvrModel;

// Stands in for the recording page and turns each call into one line of text in a single list, so
// a test can check the arguments and the order across different callbacks with one comparison.
class RecordingPage : public UI_Dvr::IDvrUI {
public:
    // The returned value is what the model takes as its new state, not the requested one: asked
    // for true while enableResult is false, the model ends up disabled.
    bool DvrEnabledChanged(bool enable) override {
        calls << QStringLiteral("enabled %1").arg(enable);
        return enableResult;
    }
    void DvrGlobalSettingChanged(UI_Dvr::GlobalSettingID id, int value, const QString& text) override {
        // The ids print as plain numbers because the enumerations convert to int, so the expected
        // lines hold the same numbers that Drive passes in.
        calls << QStringLiteral("global %1 %2 %3").arg(id).arg(value).arg(text);
    }
    void DvrRecordingSettingChanged(UI_Dvr::RecordingSettingID id, int index, int value, const QString& text) override {
        calls << QStringLiteral("recording %1 %2 %3 %4").arg(id).arg(index).arg(value).arg(text);
    }
    void DvrStreamingSettingChanged(UI_Dvr::StreamingSettingID id, int index, int value, const QString& text) override {
        calls << QStringLiteral("streaming %1 %2 %3 %4").arg(id).arg(index).arg(value).arg(text);
    }
    void DvrHotkeySettingChanged(int id, int key, int modifiers, int scanCode, const QString& text,
                                 int mouseButton) override {
        calls << QStringLiteral("hotkey %1 %2 %3 %4 %5 %6")
                     .arg(id)
                     .arg(key)
                     .arg(modifiers)
                     .arg(scanCode)
                     .arg(text)
                     .arg(mouseButton);
    }
    void OpenOutputFolder() override { calls << QStringLiteral("open"); }
    void DeleteUserRegkeys(int page) override { calls << QStringLiteral("delete %1").arg(page); }
    void LaunchDvrInstaller() override { calls << QStringLiteral("install"); }
    void ConnectStreaming(UI_Dvr::StreamingSettingID id) override { calls << QStringLiteral("connect %1").arg(id); }
    void FacebookPrivacy() override { calls << QStringLiteral("privacy"); }
    void DvrCommand(const QString& word) override { calls << QStringLiteral("command ") + word; }
    void DisconnectStreaming(UI_Dvr::StreamingSettingID id) override {
        calls << QStringLiteral("disconnect %1").arg(id);
    }

    QStringList calls;
    // Read at the time of the call, so a test can change the page's answer between two calls on
    // the same model.
    bool enableResult = true;
};

// Calls the slots one after another with different values, so a swapped argument or a changed
// order shows in the log. The order must match the expected list in the test below. The same calls
// run on a model without a page, where they must do nothing.
void Drive(DvrModel& model) {
    model.changedDvrEnabled(true);
    model.changedDvrGlobalSettingsModel(22, 40, QStringLiteral("40"));
    model.changedDvrRecordingSettingsModel(6, 1, 60, QStringLiteral("60"));
    model.changedDvrStreamingSettingsModel(2, 1, 1, QStringLiteral("twitch"));
    // The log prints these in decimal: 0x52 becomes 82 and 0x4000000 becomes 67108864.
    model.changedDvrHotkeysSettingsModel(1, 0x52, 0x4000000, 19, QStringLiteral("Alt+R"), 0);
    model.connectStreaming(4);
    model.facebookPrivacy();
    model.disconnectStreaming(11);
    model.dvrCommand(QStringLiteral("capture_to_file_start"));
    model.OpenOutputFolder();
    model.DeleteUserRegkeys(-1);
    model.LaunchDvrInstaller();
}

TEST(DvrModel, SlotsReachThePageInOrderAndNothingWithoutOne) {
    TestApp();
    RecordingPage page;
    DvrModel model(nullptr, &page, {});
    // Attached before the first slot runs, because a spy counts just the signals sent after it was
    // made.
    QSignalSpy enabled(&model, &DvrModel::dvrEnabledChanged);
    Drive(model);
    EXPECT_EQ(page.calls, (QStringList{
                              "enabled 1",
                              "global 22 40 40",
                              "recording 6 1 60 60",
                              "streaming 2 1 1 twitch",
                              "hotkey 1 82 67108864 19 Alt+R 0",
                              "connect 4",
                              "privacy",
                              "disconnect 11",
                              "command capture_to_file_start",
                              "open",
                              "delete -1",
                              "install",
                          }));
    // The page answered true, so the state went from false to true with one signal.
    EXPECT_TRUE(model.dvrEnabled());
    EXPECT_EQ(enabled.count(), 1);
    // A refused switch leaves the state as the page reports it.
    page.enableResult = true;
    // The page gives the answer the model already holds, so the count stays at 1.
    model.changedDvrEnabled(true);
    EXPECT_EQ(enabled.count(), 1);
    page.enableResult = false;
    // The request is still true but the page answers false. The model follows the answer, and that
    // change is the second signal.
    model.changedDvrEnabled(true);
    EXPECT_FALSE(model.dvrEnabled());
    EXPECT_EQ(enabled.count(), 2);
    // Modifiers of -1 are those held now (none in a test).
    page.calls.clear();
    model.changedDvrHotkeysSettingsModel(1, 0x52, -1, 19, QStringLiteral("R"), 0);
    EXPECT_EQ(page.calls, QStringList{"hotkey 1 82 0 19 R 0"});

    // With a null page the slots must neither crash nor change the state: even a request to enable
    // leaves the model disabled and sends no signal.
    DvrModel alone(nullptr, nullptr, {});
    QSignalSpy any(&alone, &DvrModel::dvrEnabledChanged);
    Drive(alone);
    EXPECT_EQ(any.count(), 0);
    EXPECT_FALSE(alone.dvrEnabled());
}

// Runs one model through the table from top to bottom. Rows build on each other: the signal
// numbers are running totals, and the capture type and screen size carry over, so a row can't be
// moved or run alone without new expected values.
TEST(DvrModel, RecorderStatusFollowsTheSharedBlock) {
    TestApp();
    auto block = std::make_unique<DVRSharedMemoryLayout>();
    bool blockThere = true;
    int gameWidth = -1, gameHeight = -1;
    UI_Dvr::DvrModelFacts facts;
    // The facts read these locals by reference each time the model asks, so the test changes what
    // the host reports without touching the model. The locals are declared ahead of the model and
    // therefore outlive it.
    facts.stateBlock = [&] { return blockThere ? block.get() : nullptr; };
    facts.gameSize = [&](int* w, int* h) {
        *w = gameWidth;
        *h = gameHeight;
        // Reports success even while the size is -1, so the model has to judge the numbers itself.
        return true;
    };
    DvrModel model(nullptr, nullptr, facts);
    QSignalSpy status(&model, &DvrModel::dvrStatusChanged);
    QSignalSpy capture(&model, &DvrModel::dvrPopupCaptureTypeChanged);

    // The first fields are what the host reports, the rest what the model must show afterwards. A
    // row may change several values at once and still cost one status signal: "recording" sets the
    // recording flag, the full-screen flag and the timer, and the total goes from 0 to 1.
    // "streaming only" swaps the source, but the model shows the same values, so the total stays
    // at 1.
    const struct {
        const char* name;
        uint8_t recording, streaming, replay, fullScreen;
        int32_t seconds, request;
        int width, height;
        bool recordingShown, replayShown;
        int timer, captureType, statusSignals, captureSignals;
    } cases[] = {
        {"idle", 0, 0, 0, 0, 0, 0, -1, -1, false, false, 0, 0, 0, 0},
        {"recording", 1, 0, 0, 1, 12, 0, -1, -1, true, false, 12, 0, 1, 0},
        {"streaming only", 0, 5, 0, 1, 12, 0, -1, -1, true, false, 12, 0, 1, 0},
        {"replay alone", 0, 0, 1, 1, 12, 0, -1, -1, false, true, 12, 0, 2, 0},
        {"region request", 0, 0, 1, 1, 12, 2, -1, -1, false, true, 12, 2, 2, 1},
        {"same request again", 0, 0, 1, 1, 12, 2, -1, -1, false, true, 12, 2, 2, 2},
        {"unknown request dropped", 0, 0, 1, 1, 12, 9, -1, -1, false, true, 12, 2, 2, 2},
        {"negative time", 0, 0, 1, 1, -5, 0, -1, -1, false, true, 0, 2, 3, 2},
        {"game size", 0, 0, 1, 1, 0, 0, 1920, 1080, false, true, 0, 2, 4, 2},
        {"half a game size", 0, 0, 1, 1, 0, 0, 800, -1, false, true, 0, 2, 4, 2},
    };
    for (const auto& c : cases) {
        block->recordingActive = c.recording;
        block->streamingActive = c.streaming;
        block->instantReplayActive = c.replay;
        block->exclusiveFullScreen = c.fullScreen;
        block->captureSeconds = c.seconds;
        // Set anew for each row because the model clears it. That is why "same request again"
        // raises the capture total from 1 to 2 although the type stays 2: each valid request
        // signals, not each change of type.
        block->regionCaptureRequest = c.request;
        gameWidth = c.width;
        gameHeight = c.height;
        model.UpdateRecorderStatus();
        EXPECT_EQ(model.dvrIsRecording(), c.recordingShown) << c.name;
        // Replay has a flag of its own: with replay alone, recording is shown as off while the
        // timer still runs at 12.
        EXPECT_EQ(model.dvrIsInstantReplayRecording(), c.replayShown) << c.name;
        // A negative time is shown as 0: the host's -5 gives a timer of 0, not the earlier 12.
        EXPECT_EQ(model.dvrRecordTimer(), c.timer) << c.name;
        EXPECT_EQ(model.dvrPopupCaptureType(), c.captureType) << c.name;
        // The request is taken out of the block even when its value is unknown: 9 leaves the type
        // at 2 but must not stay behind to be read again.
        EXPECT_EQ(block->regionCaptureRequest, 0) << c.name;
        EXPECT_EQ(status.count(), c.statusSignals) << c.name;
        EXPECT_EQ(capture.count(), c.captureSignals) << c.name;
    }
    // The last row reported 800 x -1. A size with one bad side is dropped whole, so the 1920 x
    // 1080 of the row before still stands.
    EXPECT_EQ(model.dvrScreenWidth(), 1920);
    EXPECT_EQ(model.dvrScreenHeight(), 1080);
    EXPECT_TRUE(model.dvrIsFullscreen());

    // Without the block the size still follows.
    blockThere = false;
    gameWidth = 640;
    gameHeight = 480;
    // The block is null now. The size comes from its own source and is still updated, while the
    // recorder flags keep their last values, here replay from the final row.
    model.UpdateRecorderStatus();
    EXPECT_EQ(model.dvrScreenWidth(), 640);
    EXPECT_TRUE(model.dvrIsInstantReplayRecording());
}

// Builds rows with ids counting from 0 in the order of the texts. The parent owns them, so rows
// the model does not keep are freed with it at the latest.
QList<QObject*> Hotkeys(QObject* parent, std::initializer_list<const char*> texts) {
    QList<QObject*> list;
    int id = 0;
    for (const char* text : texts)
        list.append(new UI_Dvr::DvrStringSettingModel(parent, id++, QStringLiteral("Hotkey"), QLatin1String(text)));
    return list;
}

// A list of the same length is written into the rows already held, so their pointers stay valid
// and no list signal is sent. A list of another length replaces the rows and signals.
TEST(DvrModel, HotkeyRowsKeepTheirObjectsWhileTheListKeepsItsLength) {
    TestApp();
    DvrModel model(nullptr, nullptr, {});
    QSignalSpy list(&model, &DvrModel::dvrHotkeysSettingsModelChanged);
    model.SetHotkeysSettingsModel(Hotkeys(&model, {"Ctrl+A", "Ctrl+B"}));
    EXPECT_EQ(list.count(), 1);
    // A copy of the pointers, compared later to show that the model still holds the same objects
    // and not equal new ones.
    const QList<QObject*> held = model.dvrHotkeysSettingsModel();
    auto* first = qobject_cast<UI_Dvr::DvrStringSettingModel*>(held[0]);
    QSignalSpy visible(first, &UI_Dvr::DvrStringSettingModel::visibleChanged);
    QSignalSpy text(first, &UI_Dvr::DvrStringSettingModel::strValueChanged);

    // Both lists have two rows, so the texts go into the held objects. The spied first row gets
    // the text it already had, and still sends each of its two signals once.
    model.SetHotkeysSettingsModel(Hotkeys(&model, {"Ctrl+A", "Ctrl+C"}));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(model.dvrHotkeysSettingsModel(), held);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(text.count(), 1);
    // Read through the old pointer: the second held row has taken the new text.
    EXPECT_EQ(qobject_cast<UI_Dvr::DvrStringSettingModel*>(held[1])->strValue(), QStringLiteral("Ctrl+C"));

    // Becomes null when the object is destroyed, which tells a row that was merely dropped from
    // one that was deleted.
    QPointer<QObject> old = held[0];
    model.SetHotkeysSettingsModel(Hotkeys(&model, {"Ctrl+A"}));
    EXPECT_EQ(list.count(), 2);
    // The old row is still alive here, so the new one can't have been given the same address and
    // the comparison means something.
    EXPECT_NE(model.dvrHotkeysSettingsModel().first(), old.data());
    // Deferred deletion waits for the event loop, which does not run in this test. This call
    // carries it out; without it the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
}

TEST(DvrModel, PageDescriptionsByDriverProductAndState) {
    TestApp();
    int version = 201750;
    int product = 0;
    UI_Dvr::DvrModelFacts facts;
    // Asked again for each description, so changing the local variables is enough to switch driver
    // and product on the same model.
    facts.omnipakVersion = [&] { return version; };
    facts.productType = [&] { return product; };
    DvrModel model(nullptr, nullptr, facts);
    // The text comes back with its %1 still unfilled, so the check includes the placeholder.
    EXPECT_TRUE(model.GetAppDescription(0).startsWith(QStringLiteral("Enable %1 to record or broadcast")));
    product = 2;
    EXPECT_TRUE(model.GetAppDescription(0).startsWith(QStringLiteral("Enable %1 to share your ideas")));
    model.SetDvrEnabled(true);
    EXPECT_TRUE(model.GetAppDescription(0).endsWith(QStringLiteral("during region capture.")));
    EXPECT_TRUE(model.GetAppDescription(1).endsWith(QStringLiteral("to a separate file.")));
    EXPECT_TRUE(model.GetAppDescription(2).contains(QStringLiteral("server URL.\nEnable and customize")));
    EXPECT_TRUE(model.GetAppDescription(3).endsWith(QStringLiteral("camera background")));
    EXPECT_TRUE(model.IsOmnipak1750());
    // 201749 is one below the first version that counts, 201750, and -1 lies below it as well.
    // Both must give the older texts on all four pages.
    for (int older : {201749, -1}) {
        version = older;
        EXPECT_FALSE(model.IsOmnipak1750());
        EXPECT_TRUE(model.GetAppDescription(0).endsWith(QStringLiteral("alt, ctrl or shift.")));
        EXPECT_TRUE(model.GetAppDescription(1).endsWith(QStringLiteral("preset values.")));
        EXPECT_TRUE(model.GetAppDescription(2).contains(QStringLiteral("server URL.\nStreaming Profile")));
        EXPECT_TRUE(model.GetAppDescription(3).endsWith(QStringLiteral("size of your camera.")));
    }
    // Pages run from 0 to 3; the numbers just outside give an empty text instead of reading past
    // the table.
    EXPECT_EQ(model.GetAppDescription(-1), QString());
    EXPECT_EQ(model.GetAppDescription(4), QString());
}

} // namespace
