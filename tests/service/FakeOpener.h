#pragma once

#include "platform/desktop/DesktopOpener.h"

#include <vector>

namespace kelo::testing {

// Records what would have been opened or started, and opens nothing.
class FakeOpener : public DesktopOpener
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
    };

    bool openUrl(const QUrl &url) override
    {
        urls.push_back(url);
        return true;
    }
    bool startDetached(const QString &program, const QStringList &arguments, qint64 *pid) override
    {
        starts.push_back({program, arguments});
        if (pid)
            *pid = 4242;
        return true;
    }

    std::vector<QUrl> urls;
    std::vector<Start> starts;
};

} // namespace kelo::testing
