// The client API in the states the client branches on, the version file with its signed installer, and the
// deployment file that points a client at the server.
#include "platform/base/DeploySettings.h"
#include "tests/devserver/HttpSupport.h"

#include <json/writer.h>
#include <openssl/evp.h>

#include <set>

#include <QByteArray>
#include <QRegularExpression>

using namespace kelo::testing;
using kelo::json::intOf;
using kelo::json::textOf;

namespace {

// One server for the suite, without a broker and with a bench class of 120 courses that
// BenchClassHasTheAskedNumberOfCourses counts.
class ClientApi : public DevServerSuite
{
protected:
    static void SetUpTestSuite() { startServer({"--no-broker", "--bench-courses", "120"}); }

    // Asks for user 10001's course list with classStudentId set to 5000 + classId, so class 101
    // sends 5101, and returns result.classChapter.
    Json::Value chapterOf(int classId)
    {
        return api("course/courseList?userId=10001&classId=" + std::to_string(classId) + "&classStudentId="
                   + std::to_string(5000 + classId))["result"]["classChapter"];
    }
    // Flattens the courseList of every chapter into a single vector, in chapter order.
    static std::vector<Json::Value> courses(const Json::Value &chapter)
    {
        std::vector<Json::Value> list;
        for (const Json::Value &ch : chapter["chapterList"])
            for (const Json::Value &c : ch["courseList"])
                list.push_back(c);
        return list;
    }
};

// Checks an Ed25519 signature over the raw data with a raw public key; EVP_DigestVerify runs in
// one-shot form with no digest. The result is false when the key cannot be built or the signature
// does not verify.
bool verifySignature(const std::string &publicKey, const std::string &data, const std::string &signature)
{
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicKey.data()), publicKey.size());
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const bool ok = key && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char *>(data.data()), data.size())
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// The JSON library's styled form, three spaces of indentation, as the client writes the rule-service body.
std::string styled(const Json::Value &value)
{
    // Only the indentation differs from the builder's defaults, so the bytes match the client's
    // and the md5 check below sees the same text.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    return Json::writeString(builder, value);
}

} // namespace

TEST_F(ClientApi, ClassListVariants)
{
    const Json::Value full = api("class/classList?userId=10001");
    EXPECT_EQ(intOf(full, "success"), 200);
    EXPECT_TRUE(full["result"]["vipInfo"].asBool());
    EXPECT_GE(full["result"]["classList"].size(), 9u);
    // Member names beginning with an underscore must not reach the client.
    for (const std::string &name : full["result"]["classList"][0].getMemberNames())
        EXPECT_FALSE(name.starts_with("_")) << name;
    // Users 10006 to 10008 cover the client's branches: 10006 has no VIP and an empty skuCode,
    // 10007 gets 204 from three list endpoints, and 10008 has a single class with an empty
    // classNo.
    const Json::Value novip = api("class/classList?userId=10006");
    EXPECT_FALSE(novip["result"]["vipInfo"].asBool());
    EXPECT_EQ(textOf(novip["result"], "skuCode"), "");
    EXPECT_EQ(intOf(api("class/classList?userId=10007"), "success"), 204);
    EXPECT_EQ(intOf(api("video/videoSkuList?userId=10007"), "success"), 204);
    EXPECT_EQ(intOf(api("note/noteList?userId=10007"), "success"), 204);
    const Json::Value lonely = api("class/classList?userId=10008")["result"]["classList"];
    ASSERT_EQ(lonely.size(), 1u);
    EXPECT_EQ(textOf(lonely[0], "classNo"), "");
}

TEST_F(ClientApi, CourseStatesOfTheMainClass)
{
    const Json::Value chapter = chapterOf(101);
    // Counts courses by courseStatus; the assertion before the increment keeps the index within 0
    // to 2.
    int status[3] = {0, 0, 0};
    std::set<int> types;
    bool countdown = false;
    for (const Json::Value &c : courses(chapter)) {
        const int s = intOf(c, "courseStatus");
        ASSERT_TRUE(s >= 0 && s <= 2);
        ++status[s];
        // A finished course with either replay field records its type, and types 0, 1 and 2 must
        // all appear.
        if (s == 2 && (!textOf(c, "liveDownUrl").empty() || !textOf(c, "liveDownId").empty()))
            types.insert(intOf(c, "type"));
        // The countdown case is a status-0 course that has a liveUrl and an entryTime of 60000.
        if (s == 0 && !textOf(c, "liveUrl").empty() && c["entryTime"].asInt64() == 60000)
            countdown = true;
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(QString::fromStdString(textOf(c, "courseDate"))).hasMatch());
    }
    EXPECT_GT(status[0], 0);
    EXPECT_GT(status[1], 0);
    EXPECT_GT(status[2], 0);
    EXPECT_EQ(types, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(countdown);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")
                    .match(QString::fromStdString(textOf(chapter, "currentTime")))
                    .hasMatch());
    // the type-1 replay's address comes as plain text
    const auto cc = post("/NPcClient/course/getCcLiveDownUrl?courseId=101002", "", "application/json");
    // The reply is the bare replay address, not a JSON object.
    EXPECT_EQ(cc->status, 200);
    EXPECT_EQ(cc->body, base() + "/files/replay.ccr");
}

TEST_F(ClientApi, ClassPanels)
{
    struct Case
    {
        int classId;
        bool expire;
        int suspend;
        bool dropOut;
        int fenqi;
    };
    // Each row gives a class id and its expected classExpire, isSuspend, dropOut and
    // classFenqiIndex; 101 is the class with all of them off.
    const Case cases[] = {{102, true, 1, false, 0},    {103, false, 1, false, 0},  {104, false, 0, true, 0},
                          {105, false, 0, false, 300}, {106, false, 0, false, 301}, {107, false, 0, false, 302},
                          {108, false, 0, false, 303}, {101, false, 0, false, 0}};
    for (const Case &c : cases) {
        const Json::Value ch = chapterOf(c.classId);
        EXPECT_EQ(ch["classExpire"].asBool(), c.expire) << c.classId;
        EXPECT_EQ(intOf(ch, "isSuspend"), c.suspend) << c.classId;
        EXPECT_EQ(ch["dropOut"].asBool(), c.dropOut) << c.classId;
        EXPECT_EQ(intOf(ch, "classFenqiIndex"), c.fenqi) << c.classId;
        // A payUrl is present exactly when classFenqiIndex is nonzero, so classes 105 to 108 have
        // one and the others do not.
        EXPECT_EQ(textOf(ch, "payUrl").empty(), c.fenqi == 0) << c.classId;
    }
}

TEST_F(ClientApi, PagingOfMaterialsNoticesAndAnnouncements)
{
    // Returns the size of one page of classDatas for a data type, with a page size of 10.
    auto materials = [&](int type, int page) {
        return api("class/classDataList?userId=10001&classId=101&dataType=" + std::to_string(type) + "&pageNo="
                   + std::to_string(page) + "&pageSize=10")["result"]["classDatas"]
            .size();
    };
    EXPECT_EQ(materials(1, 0), 10u);
    // Pages are numbered from 0, as the announcement check below shows, so 3 items on page 2 mean
    // type 1 holds 23 and type 2 holds exactly 10.
    EXPECT_EQ(materials(1, 2), 3u);
    EXPECT_EQ(materials(2, 0), 10u);
    EXPECT_EQ(materials(2, 1), 0u);
    for (int type = 3; type <= 4; ++type)
        EXPECT_GT(materials(type, 0), 0u);
    // With pages numbered from 0 and 5 notes to a page, 2 notes on page 1 mean class 101 has 7.
    EXPECT_EQ(api("note/classNoteList?userId=10001&classId=101&pageNo=1&pageSize=5")["result"]["noteContentList"].size(), 2u);
    EXPECT_EQ(api("note/classNoteList?userId=10001&classId=-1&pageNo=0&pageSize=5")["result"]["noteContentList"].size(), 12u);
    const Json::Value ann = api("class/getTeamAnnounce?userId=10001&yxTeamId=t109&pageNo=1&pageSize=8");
    // This endpoint returns success as the string "200", while the others return a number.
    EXPECT_TRUE(ann["success"].isString());
    EXPECT_EQ(textOf(ann, "success"), "200");
    EXPECT_EQ(ann["result"]["classAnnouncements"].size(), 0u); // exactly 8: the second page is empty
    Json::Value announce;
    announce["teamId"] = "t101";
    announce["announcement"] = "新公告: 周六直播改到周日";
    ASSERT_EQ(adminPost("/__admin/team/announce", announce)->status, 200);
    // The announcement just posted comes first on page 0 of size 1, so the newest announcement
    // leads the list.
    const Json::Value first = api("class/getTeamAnnounce?userId=10001&yxTeamId=t101&pageNo=0&pageSize=1");
    EXPECT_EQ(textOf(first["result"]["classAnnouncements"][0], "announcement"), "新公告: 周六直播改到周日");
    // classIds is a JSON array written as text; the unknown "nope" gets no entry, which leaves
    // two.
    const Json::Value teams = api("class/getTeamInfo?userId=10001&classIds=[\"t101\",\"t102\",\"nope\"]");
    ASSERT_EQ(teams["result"]["yxTeamParams"].size(), 2u);
    EXPECT_EQ(intOf(teams["result"]["yxTeamParams"][0], "classOpen"), 1);
    EXPECT_EQ(intOf(teams["result"]["yxTeamParams"][1], "classOpen"), 0);
}

TEST_F(ClientApi, CalendarAndDayCourses)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    // The current local month is asked for, with tm_year offset by 1900 and tm_mon by 1, so a
    // tm_mon of 0 asks for month 1.
    const Json::Value month = api("course/mouthCourseList?userId=10001&year=" + std::to_string(tm.tm_year + 1900)
                                  + "&mouth=" + std::to_string(tm.tm_mon + 1))["result"]["dateCourseList"];
    ASSERT_GE(month.size(), 2u);
    Json::Value query;
    // The first day's courseList is sent back as {"courses": [...]} in the json parameter, and one
    // day entry is expected for each course sent.
    query["courses"] = month[0]["courseList"];
    const std::string json = kelo::json::write(query);
    const std::string escaped = percentEncodeExcept(json, "%&-./:=_"); // Escape query
    const Json::Value day = api("course/dayCourseList?userId=10001&json=" + escaped)["result"]["classInfoCourses"];
    ASSERT_EQ(day.size(), month[0]["courseList"].size());
    EXPECT_FALSE(textOf(day[0]["classPcCourse"], "chapterName").empty());
}

TEST_F(ClientApi, FeedbackChecksTheMobileNumber)
{
    // Content with an empty number is accepted. A number starting with 138 passes and one starting
    // with 128 gets 400. Empty content gets 400 whatever the number.
    EXPECT_EQ(intOf(api("util/feedback?userId=10001&feedBackContent=%E5%BE%88%E5%A5%BD&communiNumType=1&communiNum="), "success"), 200);
    EXPECT_EQ(intOf(api("util/feedback?userId=10001&feedBackContent=ok&communiNumType=1&communiNum=13812345678"), "success"), 200);
    EXPECT_EQ(intOf(api("util/feedback?userId=10001&feedBackContent=ok&communiNumType=1&communiNum=12812345678"), "success"), 400);
    EXPECT_EQ(intOf(api("util/feedback?userId=10001&feedBackContent=&communiNumType=1&communiNum="), "success"), 400);
}

TEST_F(ClientApi, BenchClassHasTheAskedNumberOfCourses)
{
    const Json::Value ch = api("course/courseList?userId=10009&classId=900&classStudentId=5900")["result"]["classChapter"];
    // 120 is the value passed to --bench-courses when the suite starts.
    EXPECT_EQ(courses(ch).size(), 120u);
}

TEST_F(ClientApi, VersionFileNamesASignedInstaller)
{
    const Json::Value version = api("getServerVersion");
    // The version file's address lies on this server, so its path is what follows base().
    const std::string address = textOf(version["result"], "versionAppDomain");
    ASSERT_TRUE(address.starts_with(base()));
    // The file starts with the version and "#"; after a newer version is posted, the same address
    // serves the new line.
    EXPECT_EQ(get(address.substr(base().size()))->body.substr(0, 8), "1.0.0.1#");
    Json::Value newer;
    newer["version"] = "9.9.9.9";
    ASSERT_EQ(adminPost("/__admin/version", newer)->status, 200);
    const std::string file = get(address.substr(base().size()))->body;
    ASSERT_TRUE(file.starts_with("9.9.9.9#")) << file;
    const std::string url = file.substr(8, file.find_first_of("\r\n") - 8);
    const auto installer = get(url.substr(base().size()));
    // The signature is served beside the installer, at the same path with ".sig" appended.
    const auto signature = get(url.substr(base().size()) + ".sig");
    ASSERT_EQ(installer->status, 200);
    EXPECT_GE(installer->body.size(), 10241u);
    ASSERT_EQ(signature->status, 200);
    const kelo::DeploySettings deploy = kelo::DeploySettings::fromFile(QString::fromStdString(s_server->deployFile()));
    // The deploy file holds the public key in base64, and decoded it must be 32 bytes long.
    const std::string publicKey = QByteArray::fromBase64(QByteArray::fromStdString(deploy.updatePublicKey())).toStdString();
    ASSERT_EQ(publicKey.size(), 32u);
    EXPECT_TRUE(verifySignature(publicKey, installer->body, signature->body));
    // Appending one byte to the installer must make verification fail.
    EXPECT_FALSE(verifySignature(publicKey, installer->body + "x", signature->body));
}

TEST_F(ClientApi, DeployFileRoundTripsThroughTheClientsReader)
{
    const kelo::DeploySettings d = kelo::DeploySettings::fromFile(QString::fromStdString(s_server->deployFile()));
    EXPECT_EQ(d.clientApiBase(), base() + "/NPcClient/");
    EXPECT_EQ(d.signOnBase(), base() + "/sso/");
    EXPECT_EQ(d.registerPage(), base() + "/sso/g-p/web/register");
    EXPECT_EQ(d.replayDomain(), base() + "/replay/");
    // The signing key in the file matches the tests' key and the client's default, and the
    // database passphrase stays the client's default.
    EXPECT_EQ(d.signingKey(), kSigningKey); // holds "#", "!" and "&"
    EXPECT_EQ(d.dbPassphrase(), kelo::DeploySettings().dbPassphrase());
    EXPECT_EQ(d.signingKey(), kelo::DeploySettings().signingKey());
    EXPECT_EQ(d.brokerHost(), "127.0.0.1");
    // This suite starts the server with --no-broker, and the file gives broker port 0.
    EXPECT_EQ(d.brokerPort(), 0);
    // every host answers on the one port
    for (const std::string &page : {d.homePage(), d.helpPage(), d.registerPage()})
        EXPECT_EQ(get(page.substr(base().size()))->status, 200) << page;
}

TEST_F(ClientApi, TrackingAndRuleServiceCheckSignatures)
{
    // The signature tail from "&signature" onward is cut from a query for user 10001 and joined to
    // one for 10002, so the check must refuse it with 403.
    const std::string signedQuery = signQuery("userId=10001&source=PC&appType=0&platform=3");
    EXPECT_EQ(post("/track/trackLogin/add?" + signedQuery, "")->status, 200);
    EXPECT_EQ(post("/track/trackLogin/add?userId=10002&source=PC&appType=0&platform=3"
                   + signedQuery.substr(signedQuery.find("&signature")),
                   "")
                  ->status,
              403);
    // This tracking call carries no signature fields and is still accepted.
    EXPECT_EQ(post("/track/trackClassCoursePptDownload/add?userId=10001&classId=101&pptName=1.1%20%E4%BC%9A&courseId=101001&source=PC", "")
                  ->status,
              200);
    // All three /track/ calls are recorded, including the refused one.
    const auto recorded = adminJson("/__admin/requests?path=/track/");
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(textOf(recorded[2], "method"), "POST");

    Json::Value inner;
    inner["scheduleSerialNum"] = "SS101001";
    inner["lectureSerialNum"] = "LS101001";
    inner["currentScheduleId"] = Json::Int64(9000101001LL);
    inner["isStandardClass"] = 1;
    inner["userId"] = "10001";
    // The signature is md5 over the fields sorted by name as k=v joined with &, with the signing
    // key appended directly. Changing userId below without signing again makes the check fail.
    inner["signature"] = md5("currentScheduleId=9000101001&isStandardClass=1&lectureSerialNum=LS101001&scheduleSerialNum="
                             "SS101001&userId=10001"
                             + kSigningKey);
    Json::Value outer;
    // The inner object is written in styled form, then base64-encoded into track; the outer body
    // is written in styled form too.
    outer["track"] = QByteArray::fromStdString(styled(inner)).toBase64().toStdString();
    EXPECT_EQ(post("/ai/rule/api/downloadCourseware/000000001", styled(outer), "application/json")->status, 200);
    inner["userId"] = "10002";
    outer["track"] = QByteArray::fromStdString(styled(inner)).toBase64().toStdString();
    EXPECT_EQ(post("/ai/rule/api/downloadCourseware/000000001", styled(outer), "application/json")->status, 403);
}
