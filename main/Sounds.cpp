#include "main/Sounds.h"

#include "download/UserSettings.h"
#include "platform/base/Log.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

static void initSoundResource()
{
    Q_INIT_RESOURCE(kelo_sounds);
}

namespace kelo {

namespace {

QString resourcePath(Sounds::Sound sound)
{
    static const bool initialised = (initSoundResource(), true);
    Q_UNUSED(initialised);
    return QStringLiteral(":/sounds/%1.wav").arg(int(sound));
}

} // namespace

bool Sounds::available(Sound sound)
{
    return QFile::exists(resourcePath(sound));
}

void Sounds::play(Sound sound)
{
    if (!UserSettings::instance().soundOn())
        return;
    if (!available(sound) || QMediaDevices::defaultAudioOutput().isNull()) {
        KLOG_DEBUG << "sound not played, no output:[" << int(sound) << "]";
        return;
    }
    auto *effect = new QSoundEffect;
    effect->setSource(QUrl(QStringLiteral("qrc") + resourcePath(sound)));
    effect->setVolume(0.6f);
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

} // namespace kelo
