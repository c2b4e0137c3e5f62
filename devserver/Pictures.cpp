/*
 * Renders PNG pictures in memory with Qt. The QR code is drawn from libqrencode's module grid, and
 * the name-based picture takes its two colours from a hash of the name. Both functions paint
 * directly into the scan lines of an RGB32 image. They then pass the image through toPng, which
 * returns the encoded bytes as a std::string.
 */
#include "devserver/Pictures.h"

#include <QBuffer>
#include <QImage>

#include <qrencode.h>

#include <memory>

namespace kelo::devserver::pictures {

namespace {

// The PNG bytes land in `bytes` through the QBuffer and are then copied out as text.
std::string toPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

std::string qrPng(const std::string &text, int width)
{
    // Uses automatic version, medium error correction, 8-bit mode and is case-sensitive. A null
    // result, when the text does not fit, gives the empty answer.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                         &QRcode_free);
    if (!code)
        return {};
    const int modules = code->width + 8; // four modules of quiet zone each side
    QImage image(width, width, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Each pixel maps back to a module of the padded grid, shifted by the four quiet-zone
        // modules. For a 21-module code, modules is 29, and at width 290 each module is 10 pixels,
        // so x 40..49 fall on column 0.
        const int my = y * modules / width - 4;
        for (int x = 0; x < width; ++x) {
            const int mx = x * modules / width - 4;
            // Only the low bit of each libqrencode byte marks a dark module.
            if (mx >= 0 && my >= 0 && mx < code->width && my < code->width && (code->data[my * code->width + mx] & 1))
                line[x] = qRgb(0, 0, 0);
        }
    }
    return toPng(image);
}

std::string patternPng(const std::string &name, int width, int height)
{
    // A byte-wise xor-and-multiply hash, so the same name always yields the same colours.
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : name)
        h = (h ^ c) * 16777619u;
    // The background hue is h mod 360, and the disc's hue is the next part, h/360 mod 360.
    const QColor background = QColor::fromHsv(int(h % 360), 90, 235);
    const QColor mark = QColor::fromHsv(int((h / 360) % 360), 160, 170);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    // a disc in the middle, so that pictures of different names differ visibly
    const int r = std::min(width, height) / 3;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            if (dx * dx + dy * dy <= r * r)
                line[x] = mark.rgb();
        }
    }
    return toPng(image);
}

} // namespace kelo::devserver::pictures
