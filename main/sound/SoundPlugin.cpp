// The notification sounds on Qt Multimedia, a plugin of its own so that the client loads Qt Multimedia only
// when the first sound plays.
#include "main/SoundOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace {

class SoundPlugin : public QObject, public kelo::SoundOutput
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KeloSoundOutput_iid)
    Q_INTERFACES(kelo::SoundOutput)

public:
    bool hasOutput() override { return !QMediaDevices::defaultAudioOutput().isNull(); }

    void play(const QUrl &source, float volume) override
    {
        auto *effect = new QSoundEffect;
        effect->setSource(source);
        effect->setVolume(volume);
        QTimer::singleShot(10000, effect, &QObject::deleteLater); // however it goes
        QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
            if (!effect->isPlaying())
                effect->deleteLater();
        });
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Error)
                effect->deleteLater();
            else if (effect->status() == QSoundEffect::Ready)
                effect->play();
        });
    }
};

} // namespace

#include "SoundPlugin.moc"
