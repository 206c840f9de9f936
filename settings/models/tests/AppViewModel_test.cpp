// The application tiles of a shell: their fixed order, the extra tile of the
// older control software on workstation products, and the rebuild that
// replaces the list with one signal each.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <windows.h>

#include <memory>
#include <vector>

#include "AppItemModel.h"
#include "AppViewModel.h"
#include "ComponentId.h"
#include "IApplication.h"
#include "TestApp.h"

namespace {

using UI_Common::AppItemModel;
using UI_Common::AppViewModel;

class FakeApplication : public Foundations::IApplication {
public:
    explicit FakeApplication(int id) : id_(id) {}
    bool IsSupported() override { return true; }
    QString GetIconUrl() override { return QStringLiteral("qrc:/img/%1.png").arg(id_); }
    QString GetTitle() override { return QStringLiteral("App %1").arg(id_); }
    int GetApplicationId() override { return id_; }
    QString GetDescription() override { return QStringLiteral("About %1").arg(id_); }

private:
    int id_;
};

std::vector<int> Ids(const QList<QObject*>& list) {
    std::vector<int> ids;
    for (QObject* item : list) ids.push_back(static_cast<AppItemModel*>(item)->id());
    return ids;
}

struct Source {
    std::vector<std::unique_ptr<FakeApplication>> applications;
    std::vector<bool> rebuilds;
    AppViewModel::ApplicationSource Get() {
        return [this](int, bool rebuild) {
            rebuilds.push_back(rebuild);
            std::vector<Foundations::IApplication*> out;
            for (auto& application : applications) out.push_back(application.get());
            return out;
        };
    }
    void Add(std::initializer_list<int> ids) {
        for (int id : ids) applications.push_back(std::make_unique<FakeApplication>(id));
    }
};

void SetWorkstation() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\Qk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    RegSetValueExW(key, u"OverrideIsWS", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
}

struct OrderCase {
    const char* name;
    std::vector<int> given;
    std::vector<int> listed;
};

class AppViewModelOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AppViewModelOrder, TilesFollowTheFixedOrder) {
    TestApp();
    Source source;
    for (int id : GetParam().given) source.Add({id});
    AppViewModel model(Core::launcher_ui_component, source.Get());
    EXPECT_EQ(Ids(model.appList()), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppViewModelOrder,
                         ::testing::Values(OrderCase{"LaterIdFirstGiven", {77, 13}, {13, 77}},
                                           OrderCase{"UnknownIdBeforeEveryListedOne", {77, 13, 61}, {61, 13, 77}},
                                           OrderCase{"WholeOrder",
                                                     {65, 77, 73, 70, 74, 40, 17, 16, 15, 47, 66, 52, 14, 13},
                                                     {13, 14, 52, 66, 47, 15, 16, 17, 40, 74, 70, 73, 77, 65}},
                                           OrderCase{"UnknownIdsKeepTheirOrder", {90, 13, 61}, {90, 61, 13}}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(AppViewModel, FirstReadUsesTheKeptListAndAnUpdateRebuildsIt) {
    TestApp();
    Source source;
    source.Add({14, 13});
    AppViewModel model(Core::launcher_ui_component, source.Get());
    QSignalSpy listSpy(&model, &AppViewModel::AppListChanged);
    QSignalSpy countSpy(&model, &AppViewModel::AppCountChanged);
    EXPECT_EQ(model.appCount(), 2);
    EXPECT_EQ(model.appList().size(), 2);
    EXPECT_EQ(source.rebuilds, std::vector<bool>{false});
    QObject* first = model.appList().at(0);

    source.Add({47});
    model.UpdateAppList();
    EXPECT_EQ(source.rebuilds, (std::vector<bool>{false, true}));
    EXPECT_EQ(listSpy.count(), 1);
    EXPECT_EQ(countSpy.count(), 1);
    EXPECT_EQ(Ids(model.appList()), (std::vector<int>{13, 14, 47}));
    // The replaced item stays alive for QML that still refers to it.
    EXPECT_EQ(first->parent(), &model);
    auto* item = static_cast<AppItemModel*>(model.appList().at(0));
    EXPECT_EQ(item->title(), QStringLiteral("App 13"));
    EXPECT_EQ(item->titlePopup(), QStringLiteral("App 13"));
    EXPECT_EQ(item->image(), QStringLiteral("qrc:/img/13.png"));
    EXPECT_EQ(item->description(), QStringLiteral("About 13"));
    EXPECT_EQ(item->shellId(), Core::launcher_ui_component);
}

TEST(AppViewModel, AWorkstationGetsTheControlSoftwareTile) {
    TestApp();
    SetWorkstation();
    Source source;
    source.Add({13});
    AppViewModel launcher(Core::launcher_ui_component, source.Get());
    EXPECT_EQ(Ids(launcher.appList()), (std::vector<int>{13, 40}));
    auto* tile = static_cast<AppItemModel*>(launcher.appList().at(1));
    EXPECT_EQ(tile->title(), QStringLiteral("CORVASK"));
    EXPECT_EQ(tile->image(), QStringLiteral("qrc:/img/advance-icon.png"));
    EXPECT_TRUE(tile->description().isEmpty());
    launcher.UpdateAppList();
    EXPECT_EQ(Ids(launcher.appList()), (std::vector<int>{13, 40}));

    // The popup's first read has it too, its rebuild does not.
    AppViewModel popup(Core::popup_ui_component, source.Get());
    EXPECT_EQ(Ids(popup.appList()), (std::vector<int>{13, 40}));
    popup.UpdateAppList();
    EXPECT_EQ(Ids(popup.appList()), (std::vector<int>{13}));
}

TEST(AppViewModel, AConsumerProductHasNoControlSoftwareTile) {
    TestApp();
    Source source;
    source.Add({13});
    AppViewModel model(Core::launcher_ui_component, source.Get());
    EXPECT_EQ(Ids(model.appList()), std::vector<int>{13});
}

} // namespace
