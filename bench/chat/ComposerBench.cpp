// Typing into the composer's input box holding 2,000 characters and 100 emoticons (a team chat, so every
// keystroke also looks for an "@" to filter the picker): the time of one keystroke from the key event to the
// box painted again, against the same keystroke in a bare QTextEdit holding the same 2,100 characters as plain
// text (the anchor, measured in the same run). Goal: under 5 ms per keystroke. The product's box stops at 500
// characters; this one's limit is raised so that it holds the text measured.
#include "chat/Emoticons.h"
#include "chat/composer/CKeloRichEdit.h"
#include "controls/Controls.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelo;

namespace {

constexpr int kChars = 2000;
constexpr int kEmoticons = 100;
constexpr int kKeystrokes = 400;

struct Figures
{
    double median = 0;
    double worst = 0;
};

// Each keystroke: a key press with its text, then the event loop until the box has painted.
Figures typeInto(QTextEdit *edit)
{
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < kKeystrokes; ++i) {
        const QString text(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, text);
        clock.start();
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
        edit->viewport()->repaint();
        QApplication::processEvents();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

template<typename Fill>
Figures measure(QTextEdit *edit, Fill fill)
{
    edit->resize(560, 90);
    edit->show();
    fill();
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    QApplication::processEvents();
    return typeInto(edit);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    const QString tag = chat::Emoticons::catalogue().front().tag;
    const QString words = QStringLiteral("今天的作业请在周五前提交谢谢老师abc ");

    chat::CKeloRichEdit composer;
    composer.setMaxChars(kChars + kEmoticons + kKeystrokes + 100); // the product's box stops at 500
    composer.setMentionSource([] { return std::vector<chat::MentionCandidate> {{QStringLiteral("陈老师"), "t1"}}; });
    QString plain;
    const Figures mine = measure(&composer, [&] {
        for (int i = 0; i < kEmoticons; ++i) {
            const QString run = words.repeated(4).left(kChars / kEmoticons);
            composer.insertTextAtCaret(run);
            plain += run + QLatin1Char('x');
            composer.insertEmoticon(tag);
        }
    });
    if (composer.length() < kChars) {
        std::printf("the composer did not take the text (%d characters)\n", composer.length());
        return 1;
    }

    QTextEdit anchor;
    anchor.setAcceptRichText(false);
    const Figures bare = measure(&anchor, [&] { anchor.setPlainText(plain); });

    std::printf("composer typing, %d characters + %d emoticons: median %.3f ms, worst %.3f ms per keystroke "
                "(goal < 5 ms)\n",
                kChars, kEmoticons, mine.median, mine.worst);
    std::printf("anchor bare QTextEdit with %lld plain characters: median %.3f ms, worst %.3f ms\n",
                static_cast<long long>(plain.size()), bare.median, bare.worst);
    std::printf("ratio composer / anchor (median): %.2f\n", bare.median > 0 ? mine.median / bare.median : 0.0);
    return mine.median < 5.0 ? 0 : 2;
}
