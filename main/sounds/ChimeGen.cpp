// Writes the client's two short notification sounds as 16-bit mono WAV files: a soft two-tone chime, rising
// for "connected" (118) and falling for "disconnected" (117). Run at build time; the output goes into the
// main window library's resource.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Tone
{
    double frequency;
    double start; // seconds
    double length;
};

std::vector<std::int16_t> render(const std::vector<Tone> &tones, double total)
{
    std::vector<double> mix(std::size_t(total * kRate), 0.0);
    for (const Tone &tone : tones) {
        const auto first = std::size_t(tone.start * kRate);
        const auto count = std::size_t(tone.length * kRate);
        for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = double(i) / kRate;
            const double attack = std::min(1.0, t / 0.008); // no click at the start
            const double decay = std::exp(-t * 7.0); // a bell-like fade
            const double tail = std::min(1.0, (tone.length - t) / 0.02); // no click at the end
            const double wave
                = std::sin(2 * kPi * tone.frequency * t) + 0.25 * std::sin(4 * kPi * tone.frequency * t);
            mix[first + i] += 0.32 * attack * decay * tail * wave;
        }
    }
    std::vector<std::int16_t> samples;
    samples.reserve(mix.size());
    for (double v : mix)
        samples.push_back(std::int16_t(std::lround(std::max(-1.0, std::min(1.0, v)) * 32767)));
    return samples;
}

void put32(std::ofstream &out, std::uint32_t v)
{
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    out.write(b, 4);
}

void put16(std::ofstream &out, std::uint16_t v)
{
    const char b[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    out.write(b, 2);
}

bool writeWav(const std::string &path, const std::vector<std::int16_t> &samples)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto dataBytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (std::int16_t s : samples)
        put16(out, std::uint16_t(s));
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // A5 then E6 (rising): connected. E6 then A5 (falling): disconnected.
    const bool ok = writeWav(folder + "/118.wav", render({{880.0, 0.0, 0.30}, {1318.5, 0.12, 0.40}}, 0.55))
        && writeWav(folder + "/117.wav", render({{1318.5, 0.0, 0.30}, {880.0, 0.12, 0.40}}, 0.55));
    return ok ? 0 : 1;
}
