#pragma once

#include <QObject>
#include <QString>

namespace kelo::learning {

// The section "AppSet" of this installation's "kelo.ini": whether the class view still shows its tip
// overlay ("ShowTip", 1 until the user dismissed it). The class view reads and writes it only here.
// UI thread.
class AppSetSettings : public QObject
{
    Q_OBJECT
public:
    explicit AppSetSettings(QString iniPath, QObject *parent = nullptr);
    // The settings of CSessionManager::settingsFile().
    static AppSetSettings &instance();

    bool showTip() const;
    void setShowTip(bool show);

signals:
    void changed();

private:
    QString m_iniPath;
};

} // namespace kelo::learning
