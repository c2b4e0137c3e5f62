/*
 * Qt tests of voice recording and playback on machines without audio devices. Each test skips
 * itself when the device it needs exists, and otherwise checks that start or play refuses with
 * kResNoDevice and leaves nothing running.
 */
#include "platform/im/ImTypes.h"
#include "platform/im/VoicePlayer.h"
#include "platform/im/VoiceRecorder.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelo::im;

class VoiceTest : public QObject
{
    Q_OBJECT
private slots:
    void recordingWithoutMicrophoneIsAClearError()
    {
        if (!QMediaDevices::defaultAudioInput().isNull())
            QSKIP("this machine has a microphone");
        const std::unique_ptr<VoiceRecorder> recorder = VoiceRecorder::create();
        QVERIFY(recorder);
        QTemporaryDir dir;
        bool called = false;
        // When start fails at once, the finish callback must never be called.
        QCOMPARE(recorder->start((dir.path() + "/v.m4a").toStdString(), 60000, nullptr, [&](const VoiceRecorder::Result &) {
            called = true;
        }),
                 int(kResNoDevice));
        QVERIFY(!recorder->isRecording());
        QVERIFY(!called);
        QVERIFY(VoiceRecorder::captureDevices().empty());
    }

    void playingNeedsAFileAndAnOutput()
    {
        const std::unique_ptr<VoicePlayer> player = VoicePlayer::create();
        QVERIFY(player);
        QTemporaryDir dir;
        // A missing file is refused with kResLocalError before any device check, so this part runs
        // on every machine.
        QCOMPARE(player->play((dir.path() + "/missing.m4a").toStdString(), [](int) {}), int(kResLocalError));
        QFile file(dir.path() + "/v.m4a");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A small non-empty file, so the refusal below comes from the missing output and not from
        // the file.
        file.write("#!AMR\n");
        file.close();
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this machine has a speaker");
        QCOMPARE(player->play(file.fileName().toStdString(), [](int) {}), int(kResNoDevice));
        QVERIFY(!player->isPlaying());
    }
};

QTEST_GUILESS_MAIN(VoiceTest)
#include "VoiceTest.moc"
