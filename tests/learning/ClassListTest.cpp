// The class-list reply as the class view reads it, the class menu's size and the installation's tip setting.
#include "learning/model/AppSetSettings.h"
#include "learning/model/ClassListReply.h"
#include "learning/model/ClassMenu.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelo::learning;

namespace {

// Two classes in reply order. The second sends classId as text, classStudentId as null and has no
// classTypeId or cs, so the lenient number reading is exercised.
const char kTwoClasses[]
    = R"({"success":200,"result":{"vipInfo":true,"skuCode":"1","classList":[)"
      R"({"classId":101,"classTypeId":401,"classStudentId":5101,"classNo":"精品班A01","classTypeName":"2027年中级会计职称","cs":"cs101","classSku":1},)"
      R"({"classId":"109","classStudentId":null,"classNo":"冲刺班C09","classTypeName":"2027年税务师","classSku":2}]}})";

// One reply and the outcome the class view should get from it. The fields after changesView are
// checked only when changesView is true.
struct ReplyCase
{
    const char *what;
    const char *body;
    bool showTip;
    bool changesView;
    ClassPanel panel;
    bool more;
    bool tip;
    size_t classes;
    // Whether the view should make the first listed class current, which happens only when a class
    // with a classNo leads to the Content panel.
    bool makesFirstCurrent;
};

} // namespace

TEST(ClassListReply, EachReplyLeadsToOnePanel)
{
    // Cases 500 and "result no object" leave the view as it is, so only changesView is checked. A
    // class with an empty classNo is kept (1 class) but still gives NoClass. The more button needs
    // two classes, and the tip needs both two classes and showTip set.
    const ReplyCase cases[] = {
        {"empty body (failed request)", "", true, true, ClassPanel::NoInternet, false, false, 0, false},
        {"not JSON", "<html>", true, true, ClassPanel::NoInternet, false, false, 0, false},
        {"cut short", R"({"success":200,"res)", true, true, ClassPanel::NoInternet, false, false, 0, false},
        {"other code", R"({"success":500,"message":"x","result":{"vipInfo":true}})", true, false,
         ClassPanel::NoClass, false, false, 0, false},
        {"result no object", R"({"success":200,"result":[1]})", true, false, ClassPanel::NoClass, false, false, 0,
         false},
        {"no network", R"({"success":204,"message":"no"})", true, true, ClassPanel::NoInternet, false, false, 0,
         false},
        {"no VIP", R"({"success":200,"result":{"vipInfo":false,"skuCode":"3"}})", true, true, ClassPanel::VipInfo,
         false, false, 0, false},
        {"no classList", R"({"success":200,"result":{"vipInfo":true}})", true, true, ClassPanel::NoClass, false,
         false, 0, false},
        {"empty classList", R"({"success":200,"result":{"vipInfo":true,"classList":[]}})", true, true,
         ClassPanel::NoClass, false, false, 0, false},
        {"one class without classNo",
         R"({"success":200,"result":{"vipInfo":true,"classList":[{"classId":950,"classStudentId":5950,"classNo":""}]}})",
         true, true, ClassPanel::NoClass, false, false, 1, false},
        {"one class", R"({"success":200,"result":{"vipInfo":true,"classList":[{"classId":1,"classNo":"A"}]}})", true,
         true, ClassPanel::Content, false, false, 1, true},
        {"two classes, fresh installation", kTwoClasses, true, true, ClassPanel::Content, true, true, 2, true},
        {"two classes, tip dismissed", kTwoClasses, false, true, ClassPanel::Content, true, false, 2, true},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        const ClassListOutcome outcome = readClassListReply(c.body, c.showTip);
        EXPECT_EQ(outcome.changesView, c.changesView);
        // A reply that leaves the view unchanged says nothing about panels or classes, so the
        // remaining fields are not compared.
        if (!c.changesView)
            continue;
        EXPECT_EQ(outcome.panel, c.panel);
        EXPECT_EQ(outcome.moreButton, c.more);
        EXPECT_EQ(outcome.tip, c.tip);
        EXPECT_EQ(outcome.classes.size(), c.classes);
        EXPECT_EQ(outcome.makesFirstCurrent, c.makesFirstCurrent);
    }
}

TEST(ClassListReply, NoVipKeepsTheClassListAndNamesTheSku)
{
    // An empty skuCode still names sku "1". replacesClasses is false, so the view keeps the
    // classes it already lists behind the VIP panel.
    const ClassListOutcome noSku = readClassListReply(R"({"success":200,"result":{"vipInfo":false,"skuCode":""}})", true);
    EXPECT_EQ(noSku.vipSkuCode, QStringLiteral("1"));
    EXPECT_FALSE(noSku.replacesClasses);
    // A numeric skuCode of 7 is read as the text "7".
    EXPECT_EQ(readClassListReply(R"({"success":200,"result":{"vipInfo":false,"skuCode":7}})", true).vipSkuCode,
              QStringLiteral("7"));
    // replies that show a panel of their own never leave a class list behind them
    EXPECT_TRUE(readClassListReply(R"({"success":200,"result":{"vipInfo":true}})", true).replacesClasses);
}

TEST(ClassListReply, ClassesInReplyOrderWithTheLenientNumbers)
{
    const ClassListOutcome outcome = readClassListReply(kTwoClasses, true);
    ASSERT_EQ(outcome.classes.size(), 2u);
    const ClassModel &first = outcome.classes[0];
    EXPECT_EQ(first.classId, 101);
    EXPECT_EQ(first.classTypeId, 401);
    EXPECT_EQ(first.classStudentId, 5101);
    EXPECT_EQ(first.cs, "cs101");
    EXPECT_EQ(first.classSku, 1);
    // The display name is classTypeName, one space, then classNo.
    EXPECT_EQ(first.displayName(), QStringLiteral("2027年中级会计职称 精品班A01"));
    const ClassModel &second = outcome.classes[1];
    EXPECT_EQ(second.classId, 109); // a number sent as text
    EXPECT_EQ(second.classStudentId, 0); // null
    EXPECT_EQ(second.classSku, 2);
}

// Each item is 40 pixels. Ten items fill 400; 11 items would need 440 and are cut to 402 with a
// scroll bar, and so is anything longer.
TEST(ClassMenu, CutAt402PixelsWithAScrollBar)
{
    const struct
    {
        int items;
        int height;
        bool scroll;
    } cases[] = {{0, 0, false}, {1, 40, false}, {10, 400, false}, {11, 402, true}, {12, 402, true}};
    for (const auto &c : cases) {
        const ClassMenuGeometry geometry = ClassMenuGeometry::forItems(c.items);
        EXPECT_EQ(geometry.height, c.height) << c.items;
        EXPECT_EQ(geometry.scrollBar, c.scroll) << c.items;
    }
}

// The tip setting lives in the same ini file as the saved accounts. Dismissing it must persist and
// must not disturb the other groups.
TEST(AppSetSettings, TheTipStaysAwayOnceDismissed)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("kelo.ini"));
    {
        QSettings accounts(ini, QSettings::IniFormat);
        accounts.setValue(QStringLiteral("Main/maxUser"), 2); // the saved accounts share the file
    }
    AppSetSettings settings(ini);
    EXPECT_TRUE(settings.showTip()); // a fresh installation
    settings.setShowTip(false);
    // A fresh instance reads the file, which proves the dismissal was written and not just held in
    // memory.
    EXPECT_FALSE(AppSetSettings(ini).showTip());
    QSettings file(ini, QSettings::IniFormat);
    // The dismissal is stored as the text "0" under the AppSet group.
    EXPECT_EQ(file.value(QStringLiteral("AppSet/ShowTip")).toString(), QStringLiteral("0"));
    EXPECT_EQ(file.value(QStringLiteral("Main/maxUser")).toInt(), 2);
}
