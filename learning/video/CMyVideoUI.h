#pragma once

#include "learning/video/VideoModel.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

// The video courses of the class window ("ui_video"): the user's skus, the videos of one sku as a grid of
// cover tiles (covers cached in the user's data folder, the default picture until a cover is there), the sku
// menu and the refresh button; a click on a tile opens the play page, or says why the video is locked.
class CMyVideoUI : public QWidget
{
    Q_OBJECT
public:
    explicit CMyVideoUI(QWidget *parent = nullptr, bool loadAtOnce = true);

    void LoadVideoSkus();
    void LoadVideosBySku(int sku);
    // The replies' bodies on the UI thread (empty: the request failed).
    void OnPostLoadSkuListHandle(const std::string &body);
    void OnPostLoadVideoListHandle(const std::string &body);
    // Shows the videos as tiles, in order; covers come from the cache or are fetched.
    void showVideos(std::vector<kelo::learning::VideoRecord> videos);
    // What a click on a tile does (the tile's row).
    void play(int row);
    // The folder the covers are cached in ("res/" below it); by default the user's data folder.
    void setCoverFolder(const QString &folder) { m_coverFolder = folder; }

    const std::vector<kelo::learning::SkuEntry> &skus() const { return m_skus; }
    int currentSku() const { return m_currentSku; }
    QListWidget *grid() const { return m_grid; }
    // The cover a tile shows: a cached file, or empty for the default picture.
    QString coverOf(int row) const;
    QMenu *skuMenu() const { return m_menu; }

signals:
    void videosShown(int count);
    void coverArrived(const QString &path);

private:
    QWidget *buildHeader();
    void showPanel(kelo::learning::VideoPanel panel);
    void setRefreshing(bool refreshing);
    void openSkuMenu();
    void fetchCover(const std::string &url, const QString &path);
    void setCover(const QString &path);
    void send(const std::string &path, std::function<void(const std::string &)> handler);

    QWidget *m_videos = nullptr; // "ver_video"
    QWidget *m_noSku = nullptr; // "ver_norclass"
    QWidget *m_noInternet = nullptr; // "ver_no_internet"
    QLabel *m_skuName = nullptr;
    QPushButton *m_moreSku = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_refreshing = nullptr; // "nor_gif_refsku"
    QListWidget *m_grid = nullptr;
    QMenu *m_menu = nullptr;
    std::vector<kelo::learning::SkuEntry> m_skus;
    std::vector<kelo::learning::VideoRecord> m_videoRecords;
    int m_currentSku = 0;
    QString m_coverFolder;
    QSet<QString> m_fetching; // one cover download per file
};
