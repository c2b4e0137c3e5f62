/*
 * Plays the two notification sounds from compiled-in resources through an output plugin loaded on
 * first use. It returns silently when sound is switched off, the resource is missing or there is
 * no audio output.
 */
#include "main/Sounds.h"

#include "download/UserSettings.h"
#include "main/SoundOutput.h"
#include "platform/base/Log.h"
#include "platform/base/Plugins.h"

#include <QFile>
#include <QUrl>

static void initSoundResource()
{
    Q_INIT_RESOURCE(kelo_sounds);
}

namespace kelo {

namespace {

QString resourcePath(Sounds::Sound sound)
{
    // The static initialiser runs Q_INIT_RESOURCE once, before the first path is built. Online,
    // for instance, maps to ":/sounds/118.wav".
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
    SoundOutput *output = available(sound) ? plugin<SoundOutput>(QStringLiteral("kelo_sound")) : nullptr;
    if (!output || !output->hasOutput()) {
        KLOG_DEBUG << "sound not played, no output:[" << int(sound) << "]";
        return;
    }
    // Prefixing "qrc" turns the resource path into a qrc:/ URL.
    output->play(QUrl(QStringLiteral("qrc") + resourcePath(sound)), 0.6f);
}

} // namespace kelo
