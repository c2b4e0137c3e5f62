// The floor of the start-up benchmark: the least any client can do before its first window when it keeps the
// client's start-up order. libcurl is loaded and initialised and the two version requests are answered (the
// first window waits for the version check) while a form of the login window's size with text in it (a label,
// two fields and a button, so the fonts are loaded) is built; then the form is shown. Prints the moment the window was shown (milliseconds since the
// epoch) and the main thread's CPU time until then (milliseconds), and ends.
// Argument: the address the version requests go to (the devserver's client API).
#include "ShownReport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <curl/curl.h>

#include <string>
#include <thread>

namespace {

size_t keep(char *data, size_t size, size_t count, void *body)
{
    static_cast<std::string *>(body)->append(data, size * count);
    return size * count;
}

// One GET on a handle kept for the next request, as the client's HTTP tool keeps its connections.
std::string get(CURL *handle, const std::string &url)
{
    std::string body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_perform(handle);
    return body;
}

// The version file's address in the first reply ("versionAppDomain"), found without a JSON reader.
std::string versionFileAddress(const std::string &reply)
{
    const std::string key = "\"versionAppDomain\":\"";
    const size_t from = reply.find(key);
    if (from == std::string::npos)
        return {};
    const size_t begin = from + key.size();
    const size_t end = reply.find('"', begin);
    return end == std::string::npos ? std::string() : reply.substr(begin, end - begin);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string service = argc > 1 ? argv[1] : "http://127.0.0.1:1/";
    // the version check on a thread of its own while the window is built, as the client does; the window shows
    // when both are done
    std::thread versionCheck([&service] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        CURL *handle = curl_easy_init();
        const std::string versionFile = versionFileAddress(get(handle, service + "getServerVersion"));
        if (!versionFile.empty())
            get(handle, versionFile);
        curl_easy_cleanup(handle);
    });

    QWidget window;
    window.resize(350, 410);
    window.setWindowTitle(QStringLiteral("青禾直播课堂"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("青禾直播课堂")));
    layout->addWidget(new QLineEdit(QStringLiteral("account")));
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    layout->addWidget(new QPushButton(QStringLiteral("登录")));
    versionCheck.join();
    window.show();
    printShown();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int code = app.exec();
    curl_global_cleanup();
    return code;
}
