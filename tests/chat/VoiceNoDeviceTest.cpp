// Voice on a machine without a sound device (the sound server this process is pointed at is not there): a
// recording or a playback is refused at once with the code 1002 and a message that says why.
#include "chat/voice/VoiceComposer.h"
#include "chat/voice/VoicePlayback.h"
#include "controls/Controls.h"
#include "platform/im/ImTypes.h"
#include "platform/ui/Skin.h"
#include "tests/chat/SoundServer.h"
#include "tests/support/MessageBoxAnswer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelo;
using namespace kelo::chat;

namespace {

// The path is returned even if writing failed.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

class VoiceNoDeviceTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void recordingSaysThereIsNoMicrophone()
    {
        // A plain widget is enough to host the composer, since no conversation is needed.
        QWidget chat;
        auto *voice = new VoiceComposer("peer", "me", &chat);
        chat.show();
        voice->option()->click();
        QVERIFY(voice->isVisible());
        QSignalSpy recorded(voice, &VoiceComposer::recorded);
        QString text;
        // The refusal is a modal box, so its answer and text capture are set before Space is
        // pressed.
        testing::answerNextMessageBox(1, &text);
        QTest::keyPress(voice, Qt::Key_Space);
        // The message must name the recording device and carry the code 1002, and the tip label
        // repeats the same text.
        QVERIFY2(text.contains(QStringLiteral("录音设备")) && text.contains(QStringLiteral("1002")), qPrintable(text));
        QVERIFY(!voice->isRecording());
        QCOMPARE(voice->findChild<QLabel *>(QStringLiteral("lab_audio_tip"))->text(), text);
        QTest::keyRelease(voice, Qt::Key_Space);
        // Releasing Space after the refusal must not produce a recording.
        QCOMPARE(recorded.size(), 0);
    }

    void playingSaysThereIsNoSpeaker()
    {
        im::ImMessage msg;
        msg.clientMsgId = "v1";
        msg.type = im::kMsgAudio;
        // The file exists, so the refusal with kResNoDevice is about the missing speaker, unlike
        // kResLocalError for a missing file.
        msg.localPath = writeFile(m_dir.path() + QStringLiteral("/v1.m4a"), QByteArray(64, 'x')).toStdString();
        QCOMPARE(VoicePlayback::instance().toggle(msg), int(im::kResNoDevice));
        QVERIFY(!VoicePlayback::instance().isPlaying());
    }

    // Only the narrow-band header counts as AMR, even with nothing after it; the wide-band header,
    // an MPEG-4 header and a truncated header do not.
    void amrFilesAreToldByTheirHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("amr");
        QTest::newRow("amr") << QByteArrayLiteral("#!AMR\n\x3c\x48") << true;
        QTest::newRow("header alone") << QByteArrayLiteral("#!AMR\n") << true;
        QTest::newRow("wide band") << QByteArrayLiteral("#!AMR-WB\n") << false;
        QTest::newRow("mpeg-4") << QByteArrayLiteral("\0\0\0\x1c" "ftypM4A ") << false;
        QTest::newRow("short") << QByteArrayLiteral("#!AM") << false;
    }
    void amrFilesAreToldByTheirHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, amr);
        // Each row overwrites the same file before asking.
        QCOMPARE(VoicePlayback::isAmr(writeFile(m_dir.path() + QStringLiteral("/f"), bytes)), amr);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    testing::SoundServer::useNoServer(); // before anything opens an audio device
    VoiceNoDeviceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "VoiceNoDeviceTest.moc"
