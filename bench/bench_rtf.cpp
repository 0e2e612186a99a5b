// Message content: writing and reading a 300 KB message with 20 pictures as RTF, and
// turning the face codes of a plain form with many "/" into faces. The face-code run
// reports microseconds per KB at 10 KB and 100 KB: equal figures mean linear time.
#include "conversations/FaceCodes.h"
#include "conversations/RtfReader.h"
#include "conversations/RtfWriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

// Builds test message content in memory and times how it is written to and read from RTF and how
// face codes in plain text become content. LargeMessage mixes random text, bold runs and small
// generated PNG pictures. It is built once per benchmark, outside the timed loop. PlainWithCodes
// makes seeded text whose size grows with the argument, so the per-KB counter can be compared
// between sizes. The main function sets up a Qt GUI application so images can be made and encoded.
QByteArray PictureBytes(int shade)
{
    QImage image(48, 48, QImage::Format_RGB32);
    // Hue is shade × 17 mod 360, so pictures 0 to 19 get hues 0 to 323, each different.
    image.fill(QColor::fromHsv(shade * 17 % 360, 200, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// About 300 KB of RTF: Chinese and Latin text in a few styles and 20 pictures.
MessageContent LargeMessage()
{
    QRandomGenerator rng(7);
    MessageContent content;
    TextStyle bold;
    bold.bold = true;
    bold.colour = qRgb(200, 0, 0);
    int pictures = 0;
    // Keeps adding until both limits are met: at least 300 KB of RTF and 20 pictures, whichever
    // comes later.
    while (WriteRtf(content).size() < 300 * 1024 || pictures < 20) {
        QString text;
        for (int i = 0; i < 400; ++i)
            text += rng.bounded(3) == 0 ? QChar(u'a' + rng.bounded(26)) : QChar(0x4E00 + rng.bounded(0x3000));
        content.appendText(text, rng.bounded(4) == 0 ? bold : TextStyle());
        if (pictures < 20) {
            MessagePicture picture;
            // Even pictures get their index plus one and odd ones get 0: picture 0 → 1, 1 → 0, 2 →
            // 3.
            picture.userValue = pictures % 2 ? 0 : pictures + 1;
            picture.data = PictureBytes(pictures++);
            content.appendPicture(picture);
        }
        content.appendText(QStringLiteral("\r\n"));
    }
    return content;
}

void BM_WriteRtf300K(benchmark::State& state)
{
    const MessageContent content = LargeMessage();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray rtf = WriteRtf(content);
        bytes = rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.counters["rtf_KB"] = double(bytes) / 1024;
}
BENCHMARK(BM_WriteRtf300K)->Unit(benchmark::kMillisecond);

void BM_ReadRtf300K(benchmark::State& state)
{
    // The RTF is written once before the loop, so only ReadRtf is timed.
    const QByteArray rtf = WriteRtf(LargeMessage());
    for (auto _ : state) {
        const RtfReadResult read = ReadRtf(rtf);
        benchmark::DoNotOptimize(read.content.paragraphs.data());
    }
    state.counters["rtf_KB"] = double(rtf.size()) / 1024;
}
BENCHMARK(BM_ReadRtf300K)->Unit(benchmark::kMillisecond);

// A plain form of `kb` KB with 5 000 "/" per 100 KB, a third of them face codes.
QString PlainWithCodes(int kb)
{
    QRandomGenerator rng(11);
    // 10 KB gives 500 slashes and 100 KB gives 5 000.
    const int slashes = 5000 * kb / 100;
    const int chars = kb * 1024 / 2;
    const int gap = chars / slashes;
    QString text;
    for (int s = 0; s < slashes; ++s) {
        for (int i = 0; i < gap - 10; ++i)
            text += QChar(0x4E00 + rng.bounded(0x3000));
        // Each case is equally likely, so about a third are face codes numbered 1 to 105.
        switch (rng.bounded(3)) {
        case 0:
            text += QStringLiteral("/pjoehds") + QString::number(1 + rng.bounded(105));
            break;
        case 1:
            text += QStringLiteral("/unknown");
            break;
        default:
            text += QStringLiteral("/path");
        }
    }
    return text;
}

void BM_FaceCodesToContent(benchmark::State& state)
{
    const int kb = int(state.range(0));
    const QString plain = PlainWithCodes(kb);
    const QByteArray face = PictureBytes(1);
    // Every face number gets the same 48×48 PNG.
    const FaceLoader loader = [&face](int) { return face; };
    for (auto _ : state) {
        const MessageContent content = FaceCodesToContent(plain, TextStyle(), loader);
        benchmark::DoNotOptimize(content.paragraphs.data());
    }
    // The rate flag divides the KB processed by the run's time, and the invert flag turns that
    // into time per KB.
    state.counters["us_per_KB"] = benchmark::Counter(
        double(kb) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FaceCodesToContent)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen lets the application start without a display; a platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
