// Voice messages against a private sound server (a silent speaker and a microphone hearing a tone) and the
// devserver's broker: a sent voice reaches the peer byte for byte; holding Space records the tone and the
// peer hears it for as long as it was held; the limit and the too-short rule; playback one at a time with the
// bubble's animation and the played mark; the busy refusals; a microphone that stops while recording.
#include "chat/MessageDelegate.h"
#include "chat/VChatUI.h"
#include "chat/voice/VoiceComposer.h"
#include "chat/voice/VoicePlayback.h"
#include "controls/Controls.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Json.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/im/ImTools.h"
#include "platform/base/Paths.h"
#include "platform/ui/Skin.h"
#include "tests/chat/SoundServer.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/support/AdminClient.h"
#include "tests/support/MessageBoxAnswer.h"

#include <QApplication>
#include <QAudioDecoder>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>

#include <cmath>
#include <future>
#include <mutex>

using namespace kelo;
using namespace kelo::chat;

namespace {

// Accounts created on the devserver: A signs in through the app's shared ImClient, and B through a
// second ImClient in the same process.
constexpr char kA[] = "voice_a";
constexpr char kB[] = "voice_b";

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A mono 16-bit WAV file with a 440 Hz tone.
QString writeTone(const QString &path, int ms)
{
    // At 8000 Hz one 16-bit sample per step, so 1500 ms gives 12000 samples, or 24000 data bytes.
    constexpr int kRate = 8000;
    QByteArray samples;
    QDataStream pcm(&samples, QIODevice::WriteOnly);
    pcm.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < kRate * ms / 1000; ++i)
        pcm << qint16(8000 * std::sin(2 * M_PI * 440 * i / kRate));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk,
    // 8 for the data header and then the samples, so 36 plus the data.
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    // fmt chunk: 16-byte body, format 1 (PCM), 1 channel, the sample rate, a byte rate of rate ×
    // 2, a block align of 2 and 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    out.writeRawData(samples.constData(), int(samples.size()));
    return path;
}

// A sound file decoded: the first channel's samples between -1 and 1.
struct Sound
{
    std::vector<float> samples;
    int sampleRate = 0;

    // For example, 24000 samples at 16000 Hz give 1500 ms; the result is 0 until a buffer has set
    // the rate.
    qint64 durationMs() const { return sampleRate ? qint64(samples.size()) * 1000 / sampleRate : 0; }

    // The share of the sound's energy at `hz` (1 for a pure tone of that pitch), over its middle half.
    double shareAt(double hz) const
    {
        // For 16000 samples the window starts at sample 4000 and spans 8000, which leaves out the
        // start and end of the recording.
        const auto first = samples.begin() + std::ptrdiff_t(samples.size() / 4);
        const std::vector<float> middle(first, first + std::ptrdiff_t(samples.size() / 2));
        double re = 0, im = 0, energy = 0;
        for (size_t i = 0; i < middle.size(); ++i) {
            // Correlating with a cosine and a sine at hz gives a single Fourier bin, with no full
            // spectrum needed.
            const double phase = 2 * M_PI * hz * double(i) / sampleRate;
            re += middle[i] * std::cos(phase);
            im += middle[i] * std::sin(phase);
            energy += double(middle[i]) * middle[i];
        }
        // For a pure tone of amplitude A over N samples, re² + im² ≈ (A·N/2)² and energy ≈ A²·N/2,
        // so the ratio is about 1; other pitches or noise push it toward 0. Silence gives 0.
        return energy > 0 ? (re * re + im * im) / (energy * double(middle.size()) / 2) : 0;
    }

    double rms() const
    {
        double energy = 0;
        for (const float s : samples)
            energy += double(s) * s;
        // The RMS covers the whole sound, not just the middle half; empty gives 0.
        return samples.empty() ? 0 : std::sqrt(energy / double(samples.size()));
    }
};

Sound decode(const QString &path)
{
    QAudioDecoder decoder;
    QAudioFormat format;
    // The requested format is only a wish: the rate is read back from every buffer and
    // normalizedSampleValue converts whatever sample format arrives.
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(1);
    format.setSampleRate(16000);
    decoder.setAudioFormat(format);
    Sound sound;
    bool done = false;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &decoder, [&] {
        const QAudioBuffer buffer = decoder.read();
        const QAudioFormat format = buffer.format();
        sound.sampleRate = format.sampleRate();
        const auto *frames = buffer.constData<char>();
        // Stepping by bytesPerFrame and reading at each frame's start takes the first channel if
        // more than one is delivered.
        for (qsizetype i = 0; i < buffer.frameCount(); ++i)
            sound.samples.push_back(format.normalizedSampleValue(frames + i * format.bytesPerFrame()));
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &decoder, [&] { done = true; });
    // An error also ends the wait, so a failed decode comes back short or empty instead of
    // stopping here.
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &decoder, [&] {
        qWarning("cannot decode %s: %s", qPrintable(path), qPrintable(decoder.errorString()));
        done = true;
    });
    decoder.setSource(QUrl::fromLocalFile(path));
    decoder.start();
    // The handlers run on this thread while qWaitFor spins the event loop.
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        qWarning("decoding %s does not finish", qPrintable(path));
    return sound;
}

// What the second account's own client has received, on its IM thread.
struct Inbox
{
    // The mutex guards both containers: the IM client's callbacks write them, and find() reads
    // them from the test thread.
    std::mutex mutex;
    std::vector<im::ImMessage> messages;
    std::map<std::string, std::string> files; // client message id → received file

    // Returns a result only when both the message and its downloaded file have arrived under the
    // same client id. Either alone gives nullopt, which lets the QTRY loops poll this.
    std::optional<std::pair<im::ImMessage, std::string>> find(const std::string &id)
    {
        std::lock_guard lock(mutex);
        const auto file = files.find(id);
        for (const im::ImMessage &msg : messages)
            if (msg.clientMsgId == id && file != files.end())
                return std::make_pair(msg, file->second);
        return std::nullopt;
    }
};

} // namespace

class VoiceChatTest : public QObject
{
    Q_OBJECT
    testing::SoundServer &m_sound;
    testing::DevServerProcess m_server;
    // The hub turns A's IM events into signals that initTestCase routes to the chat.
    std::unique_ptr<im::ImEventHub> m_hub;
    im::ImClient m_b;
    Inbox m_inbox;
    std::unique_ptr<VChatUI> m_chat; // A's conversation with B
    QTemporaryDir m_dir;

    // The admin endpoint's reply supplies the appKey, account and token that signIn reads.
    Json::Value credentials(const std::string &account)
    {
        Json::Value body;
        body["account"] = account;
        return testing::AdminClient(m_server).post("/__admin/im/account", body);
    }

    // The callback can fire once per login step, so only a failure or the final login step settles
    // the promise; a second set_value would throw. Shared ownership keeps the promise alive if the
    // callback fires after the 15 s wait has given up with -1.
    static int signIn(im::ImClient &client, const Json::Value &c)
    {
        auto promise = std::make_shared<std::promise<int>>();
        client.login(json::textOf(c, "appKey"), json::textOf(c, "account"), json::textOf(c, "token"),
                     [promise](const im::LoginResult &r) {
                         if (r.code != im::kResSuccess || r.step == im::kStepLogin)
                             promise->set_value(r.code);
                     });
        auto future = promise->get_future();
        return future.wait_for(std::chrono::seconds(15)) == std::future_status::ready ? future.get() : -1;
    }

    void signInB()
    {
        im::ImConfig config;
        config.brokerHost = m_server.host();
        config.brokerPort = m_server.brokerPort();
        // B downloads files from the devserver's store under "im/".
        config.fileStoreUrl = m_server.baseUrl() + "im/";
        config.dataRoot = qEnvironmentVariable("KELO_HOME").toStdString() + "/im-b/";
        // B's data folder is wiped so no message log from an earlier run is loaded.
        QDir(QString::fromStdString(config.dataRoot)).removeRecursively();
        QVERIFY(m_b.init("KeloDataApp", config));
        // The callbacks are registered before signing in, so messages and files that arrive right
        // after login are recorded; failed downloads are not stored.
        m_b.regReceiveCb([this](const im::ImMessage &m) {
            std::lock_guard lock(m_inbox.mutex);
            m_inbox.messages.push_back(m);
        });
        m_b.regMediaReadyCb([this](int code, const std::string &id, const std::string &path) {
            std::lock_guard lock(m_inbox.mutex);
            if (code == im::kResSuccess)
                m_inbox.files[id] = path;
        });
        QCOMPARE(signIn(m_b, credentials(kB)), int(im::kResSuccess));
    }

    // Returns nullptr while A's chat does not show the message, which the QTRY polls below rely
    // on.
    const im::ImMessage *shown(const std::string &id) const
    {
        const int row = m_chat->model().rowOf(id);
        return row < 0 ? nullptr : &m_chat->model().entry(row).msg;
    }

    // Scans from the newest row back and returns the first audio message row from sender; it gives
    // an empty string if there is none.
    std::string lastVoiceFrom(const std::string &sender) const
    {
        for (int row = m_chat->model().rowCount() - 1; row >= 0; --row) {
            const auto &e = m_chat->model().entry(row);
            if (e.kind == MessageListModel::Kind::Message && e.msg.type == im::kMsgAudio && e.msg.sender == sender)
                return e.msg.clientMsgId;
        }
        return {};
    }

    // Clicking the option enters voice mode, and the recording panel must then be visible.
    void enterVoiceMode(VChatUI *chat)
    {
        chat->voice()->option()->click();
        QVERIFY(chat->voice()->option()->isChecked());
        QVERIFY(chat->voice()->isVisible());
    }

public:
    explicit VoiceChatTest(testing::SoundServer &sound)
        : m_sound(sound)
    {
    }

private slots:
    void initTestCase()
    {
        // The devserver's deploy file must be in force before A's client is initialised; A's IM
        // data is wiped so the log starts empty.
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        QDir(Paths::imDataRoot()).removeRecursively();
        QVERIFY(im::ImClient::instance().init("KeloDataApp"));
        m_hub = std::make_unique<im::ImEventHub>(im::ImClient::instance());
        QCOMPARE(signIn(im::ImClient::instance(), credentials(kA)), int(im::kResSuccess));
        signInB();
        m_chat = std::make_unique<VChatUI>(kB, false, kA);
        // Messages, send acknowledgements and finished downloads for A reach the chat only through
        // these connections; failed downloads are dropped here.
        connect(m_hub.get(), &im::ImEventHub::messageReceived, m_chat.get(), &VChatUI::addMessage);
        connect(m_hub.get(), &im::ImEventHub::acknowledged, m_chat.get(),
                [this](const im::SendAck &ack) { m_chat->onAcknowledged(ack.clientMsgId, ack.code); });
        connect(m_hub.get(), &im::ImEventHub::mediaReady, m_chat.get(),
                [this](int code, const std::string &id, const std::string &path) {
                    if (code == im::kResSuccess)
                        m_chat->onFileReady(id, path);
                });
        m_chat->resize(600, 700);
        m_chat->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_chat.get()));
        // The first page of history must be loaded before tests look up rows.
        QTRY_VERIFY_WITH_TIMEOUT(m_chat->model().firstPageShown(), 10000);
        enterVoiceMode(m_chat.get());
    }

    void cleanupTestCase()
    {
        // The chat goes before B's client is cleaned up.
        m_chat.reset();
        m_b.cleanup();
    }

    // A voice file sent from the chat reaches B byte for byte, with its duration.
    void aVoiceReachesThePeerByteForByte()
    {
        const QString path = writeTone(m_dir.path() + QStringLiteral("/sent.wav"), 1500);
        QSignalSpy sent(m_chat.get(), &VChatUI::messageSent);
        // messageSent is emitted inside sendVoice, which is why the spy is checked without
        // waiting.
        m_chat->sendVoice(path, 1500);
        QCOMPARE(sent.size(), 1);
        const auto msg = sent.at(0).at(0).value<im::ImMessage>();
        QCOMPARE(msg.type, int(im::kMsgAudio));
        // sendCode becomes success once the broker acknowledges the message.
        QTRY_COMPARE_WITH_TIMEOUT(m_chat->model().entry(m_chat->model().rowOf(msg.clientMsgId)).sendCode,
                                  int(im::kResSuccess), 15000);
        std::optional<std::pair<im::ImMessage, std::string>> received;
        // The assignment inside the condition keeps the last lookup for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT((received = m_inbox.find(msg.clientMsgId)).has_value(), 15000);
        QCOMPARE(received->first.type, int(im::kMsgAudio));
        QCOMPARE(received->first.sender, std::string(kA));
        const auto attach = json::parseObject(received->first.attach);
        QVERIFY(attach);
        QCOMPARE(json::int64Of(*attach, "dur"), std::int64_t(1500));
        // Equal bytes show the voice file reached B without being transcoded on the way.
        QCOMPARE(bytesOf(QString::fromStdString(received->second)), bytesOf(path));
    }

    // Space held until the panel has heard 1.5 s: B receives a voice of that length with the microphone's tone
    // in it, however long the microphone took to start.
    void aHeldSpaceSendsWhatTheMicrophoneHeard()
    {
        VoiceComposer *voice = m_chat->voice();
        QSignalSpy sent(m_chat.get(), &VChatUI::messageSent);
        QTest::keyPress(voice, Qt::Key_Space);
        QVERIFY(voice->isRecording());
        // Waiting on recordedMs rather than wall time means a slow microphone start does not
        // shorten what was heard.
        QTRY_VERIFY_WITH_TIMEOUT(voice->recordedMs() >= 1500, 30000);
        QTest::keyRelease(voice, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 30000);
        const auto msg = sent.at(0).at(0).value<im::ImMessage>();
        QCOMPARE(msg.type, int(im::kMsgAudio));
        const auto attach = json::parseObject(msg.attach);
        QVERIFY(attach);
        const std::int64_t duration = json::int64Of(*attach, "dur");
        // The upper bound allows for the time between the poll seeing 1500 ms and the key release.
        QVERIFY2(duration >= 1500 && duration < 3000, qPrintable(QString::number(duration)));

        std::optional<std::pair<im::ImMessage, std::string>> received;
        QTRY_VERIFY_WITH_TIMEOUT((received = m_inbox.find(msg.clientMsgId)).has_value(), 15000);
        QCOMPARE(json::int64Of(*json::parseObject(received->first.attach), "dur"), duration);
        const Sound sound = decode(QString::fromStdString(received->second));
        QVERIFY2(std::abs(sound.durationMs() - duration) <= 150,
                 qPrintable(QStringLiteral("%1 ms decoded for %2 ms").arg(sound.durationMs()).arg(duration)));
        // The RMS check rules out silence. Most energy at 440 Hz and almost none at 1000 Hz show
        // that the speaker's tone was recorded.
        QVERIFY2(sound.rms() > 0.01, qPrintable(QString::number(sound.rms())));
        QVERIFY2(sound.shareAt(440) > 0.8, qPrintable(QString::number(sound.shareAt(440))));
        QVERIFY2(sound.shareAt(1000) < 0.05, qPrintable(QString::number(sound.shareAt(1000))));
    }

    void aShortPressIsNotSent()
    {
        VoiceComposer *voice = m_chat->voice();
        QSignalSpy sent(m_chat.get(), &VChatUI::messageSent);
        auto *tip = voice->findChild<QLabel *>(QStringLiteral("lab_audio_tip"));
        QTest::keyPress(voice, Qt::Key_Space);
        QVERIFY(voice->isRecording());
        // Releasing at once leaves the recording below the minimum length.
        QTest::keyRelease(voice, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!voice->isRecording(), 10000);
        QTRY_COMPARE(tip->text(), QStringLiteral("录音时间太短"));
        QCOMPARE(sent.size(), 0);
    }

    // Held past the limit, the recording ends by itself, the seconds counting down on the way, and what is sent
    // is as long as the limit.
    void theLimitEndsTheRecording()
    {
        VoiceComposer *voice = m_chat->voice();
        QSignalSpy sent(m_chat.get(), &VChatUI::messageSent);
        // A 2 s limit keeps the test short; the default is restored right after.
        voice->setLimitSeconds(2);
        auto *time = voice->findChild<QLabel *>(QStringLiteral("lab_audio_time"));
        QStringList shownTimes;
        QTest::keyPress(voice, Qt::Key_Space);
        QVERIFY(voice->isRecording());
        // Each poll records the time label whenever it changes, and the loop ends when the
        // recording stops on its own while Space is still held.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (shownTimes.isEmpty() || shownTimes.last() != time->text())
                    shownTimes << time->text();
                return !voice->isRecording();
            }(),
            15000);
        // Releasing after the automatic stop must not add a second message, which the count of
        // exactly one sent message below checks.
        QTest::keyRelease(voice, Qt::Key_Space);
        voice->setLimitSeconds(VoiceComposer::kLimitSeconds);
        // The label counts down the remaining seconds: it starts at [02] and passes [01].
        QVERIFY2(shownTimes.startsWith(QStringLiteral("[02]")) && shownTimes.contains(QStringLiteral("[01]")),
                 qPrintable(shownTimes.join(u' ')));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 30000);
        const std::int64_t duration =
            json::int64Of(*json::parseObject(sent.at(0).at(0).value<im::ImMessage>().attach), "dur");
        QCOMPARE(duration, std::int64_t(2000));
    }

    // B's voice plays in A's chat: the unread dot goes for good, the bubble animates, a second voice stops
    // the first, a click on the playing bubble stops it, and a voice without its file does nothing.
    void playsOneVoiceAtATimeAndMarksItPlayed()
    {
        QTemporaryDir dir;
        const QString source = writeTone(dir.path() + QStringLiteral("/tone.wav"), 1200);
        im::ImMessage msg;
        // B sends its own voice to A with a fresh id and the tone file to upload; dur matches the
        // file's 1200 ms.
        msg.clientMsgId = im::tools::uuid();
        msg.sessionType = im::SessionType::P2P;
        msg.sessionId = msg.receiver = kA;
        msg.sender = kB;
        msg.type = im::kMsgAudio;
        msg.attach = R"({"dur":1200})";
        msg.localPath = source.toStdString();
        msg.time = QDateTime::currentMSecsSinceEpoch();
        m_b.sendMsg(msg);
        // The message must be both shown and downloaded to a file before it can play.
        QTRY_VERIFY_WITH_TIMEOUT(shown(msg.clientMsgId)
                                     && QFileInfo(QString::fromStdString(shown(msg.clientMsgId)->localPath)).isFile(),
                                 15000);
        // subStatus 0 means not played yet, which the bubble shows as the unread dot.
        QCOMPARE(shown(msg.clientMsgId)->subStatus, 0);

        VoicePlayback &playback = VoicePlayback::instance();
        QSignalSpy stopped(&playback, &VoicePlayback::stopped);
        QSignalSpy frames(&playback, &VoicePlayback::frameChanged);
        // Starting playback sets the played mark right away, before the sound ends.
        QCOMPARE(playback.toggle(*shown(msg.clientMsgId)), int(im::kResSuccess));
        QCOMPARE(playback.playingId(), msg.clientMsgId);
        QCOMPARE(shown(msg.clientMsgId)->subStatus, im::kMsgSubStatusPlayed);
        // frameChanged drives the bubble's animation, and at least one frame must come within 5 s.
        QVERIFY(frames.wait(5000));
        QVERIFY(stopped.wait(15000));
        QCOMPARE(stopped.takeFirst().at(1).toInt(), int(im::kResSuccess)); // played to its end
        QVERIFY(!playback.isPlaying());

        // A's own voice from the earlier tests, copied so later toggles use a fixed message.
        const im::ImMessage mine = *shown(lastVoiceFrom(kA));
        // takeFirst emptied the spy, so the single stop counted below is the first voice being
        // cancelled when the second one starts.
        QCOMPARE(playback.toggle(*shown(msg.clientMsgId)), int(im::kResSuccess));
        QCOMPARE(playback.toggle(mine), int(im::kResSuccess));
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.at(0).at(0).value<std::string>(), msg.clientMsgId);
        QCOMPARE(stopped.at(0).at(1).toInt(), int(im::kResCancelled));
        // Toggling the voice that is playing stops it and returns kResCancelled.
        QCOMPARE(playback.toggle(mine), int(im::kResCancelled));
        QVERIFY(!playback.isPlaying());

        im::ImMessage gone = mine;
        gone.clientMsgId = "gone";
        gone.localPath = (dir.path() + QStringLiteral("/missing.wav")).toStdString();
        // A voice whose file is missing is refused with kResLocalError and nothing starts.
        QCOMPARE(playback.toggle(gone), int(im::kResLocalError));
        QVERIFY(!playback.isPlaying());

        // The mark is in the log: a reloaded conversation shows the message played.
        VChatUI again(kB, false, kA);
        QTRY_VERIFY_WITH_TIMEOUT(again.model().rowOf(msg.clientMsgId) >= 0, 10000);
        QCOMPARE(again.model().entry(again.model().rowOf(msg.clientMsgId)).msg.subStatus, im::kMsgSubStatusPlayed);
    }

    void anotherChatCannotTakeTheMicrophoneOrInterruptPlayback()
    {
        // A second chat in the same process competes for the same microphone and player.
        VChatUI other("t-other", true, kA);
        other.show();
        VoiceComposer *voice = m_chat->voice();
        QTest::keyPress(voice, Qt::Key_Space);
        QVERIFY(voice->isRecording());
        QString text;
        // The refusal is a modal box, so its answer and text capture must be set before the click
        // that shows it.
        testing::answerNextMessageBox(1, &text);
        other.voice()->option()->click();
        QCOMPARE(text, QStringLiteral("录音设备正在被占用..."));
        // The refusal leaves the other chat out of voice mode.
        QVERIFY(!other.voice()->option()->isChecked());
        QVERIFY(other.voice()->isHidden());
        QTest::keyRelease(voice, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!voice->isRecording(), 10000);

        // Now playback, not recording, is busy, and the other chat is refused with a different
        // message.
        QCOMPARE(VoicePlayback::instance().toggle(*shown(lastVoiceFrom(kA))), int(im::kResSuccess));
        testing::answerNextMessageBox(1, &text);
        other.voice()->option()->click();
        QCOMPARE(text, QStringLiteral("正在播放音频..."));
        QVERIFY(!other.voice()->option()->isChecked());
        // Stopping here leaves playback idle for the next test.
        VoicePlayback::instance().stop();
    }

    // Space in voice mode stops playback; leaving voice mode ends a recording and gives the text box the focus.
    void spaceStopsPlaybackAndLeavingEndsTheRecording()
    {
        VoicePlayback &playback = VoicePlayback::instance();
        QCOMPARE(playback.toggle(*shown(lastVoiceFrom(kA))), int(im::kResSuccess));
        VoiceComposer *voice = m_chat->voice();
        QTest::keyPress(voice, Qt::Key_Space);
        // Pressing Space stops the playback before the recording starts.
        QVERIFY(!playback.isPlaying());
        QVERIFY(voice->isRecording());
        // Clicking the option while recording leaves voice mode.
        voice->option()->click();
        QVERIFY(voice->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!voice->isRecording(), 10000);
        QCOMPARE(m_chat->focusWidget(), m_chat->input());
        // Releasing Space after leaving voice mode must not send anything; voice mode is entered
        // again for the next test.
        QTest::keyRelease(voice, Qt::Key_Space);
        enterVoiceMode(m_chat.get());
    }

    // The sound server dies while Space is held (the microphone is gone): the recording fails at once with a
    // message that says so, nothing is sent, and letting go of Space changes nothing. The last test: no sound
    // server after it.
    void aMicrophoneThatStopsEndsTheRecordingWithAMessage()
    {
        VoiceComposer *voice = m_chat->voice();
        QSignalSpy sent(m_chat.get(), &VChatUI::messageSent);
        auto *tip = voice->findChild<QLabel *>(QStringLiteral("lab_audio_tip"));
        const QString stopped = QStringLiteral("录音中断:麦克风停止了工作,请检查录音设备后重试");
        QTest::keyPress(voice, Qt::Key_Space);
        QVERIFY(voice->isRecording());
        // 300 ms recorded shows the microphone is really running before the server goes away.
        QTRY_VERIFY_WITH_TIMEOUT(voice->recordedMs() >= 300, 30000);
        // The server is not restarted, so this test must stay last in the class.
        m_sound.kill();
        QTRY_COMPARE_WITH_TIMEOUT(tip->text(), stopped, 15000);
        QVERIFY(!voice->isRecording());
        QTest::keyRelease(voice, Qt::Key_Space);
        // Letting the release be handled before re-reading the tip shows that the release does not
        // overwrite the failure message.
        QCoreApplication::processEvents();
        QCOMPARE(tip->text(), stopped);
        QCOMPARE(sent.size(), 0);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    testing::SoundServer sound; // before anything opens an audio device
    if (!sound.start()) {
        qCritical("%s", qPrintable(sound.error()));
        return 1;
    }
    // The test keeps a reference so its last test can kill the daemon; sound is declared first, so
    // it outlives the test.
    VoiceChatTest test(sound);
    // QtTest runs the slots in declaration order, and later tests depend on voices sent by earlier
    // ones through lastVoiceFrom(kA).
    return QTest::qExec(&test, argc, argv);
}

#include "VoiceChatTest.moc"
