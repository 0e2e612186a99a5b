// The colleague directory at the scale of a large company: 10 000 colleagues in 500
// departments three levels deep, 5 % of them listed in a second department.
//
// Reports, each against parsing the same organisation document alone (code page 936
// decoded and read token by token, the baseline "x_parse"):
//   - the first load of the list into an empty directory;
//   - the organisation decoder alone;
//   - a reload of the same list, on the bare directory and with the tree view shown, each
//     reload timed next to a bare parse (their ratio pair by pair);
//   - a storm of 10 000 presence pushes: time per push and the worst push, once on the
//     bare directory and once with the tree view shown, expanded and laid out between
//     the pushes as the event loop does.
// Targets: a load within 3x the bare parse, a reload within 1.5x; a presence push under 1 ms
// on the bare directory, 2 ms at worst with the tree shown.
#include "bench/BenchMain.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/uGroupTreeView.h"
#include "platform/Gbk.h"
#include "platform/NetworkEvent.h"
#include "session/commands/Organisation.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

constexpr int Colleagues = 10000;
constexpr int Divisions = 10;  // level 1
constexpr int Departments = 7; // level 2 per division
constexpr int Teams = 7;       // level 3 per department (420 in all; 490 groups hold people)
constexpr int Pushes = 10000;

const QString Surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田"
                                        "董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢");
const QString Given = QStringLiteral(
    "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红建文辉力海云峰鑫波宁晨浩宇欣怡子轩佳琪梓涵");

QString B64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

QString NameOf(int i)
{
    QString n = Surnames.at(i % Surnames.size());
    n += Given.at((i / 7) % Given.size());
    if (i % 3 != 0)
        n += Given.at((i / 13 + 5) % Given.size());
    return n;
}

QString UserXml(int i, int zt)
{
    return QStringLiteral("<user id=\"%1\"><xm>%2</xm><nc>%3</nc><tx>%4</tx><sex>%5</sex><zt>%6</zt>"
                          "<ip>10.1.%7.%8</ip><pt>9051</pt><mobile>%9</mobile><tel>%10</tel><fx>%11</fx>"
                          "<em>%12</em><zw>%13</zw><gip>192.168.0.1:%14x</gip></user>")
        .arg(QString::number(100000 + i), B64(NameOf(i)), B64(NameOf(i + 1)), QString::number(i % 90),
             i % 2 ? QStringLiteral("true") : QStringLiteral("false"), QString::number(zt))
        .arg(i / 250 % 250)
        .arg(i % 250)
        .arg(B64(QStringLiteral("13%1").arg(800000000 + i)), B64(QStringLiteral("010-6%1").arg(1000000 + i)),
             B64(QStringLiteral("010-5%1").arg(1000000 + i)),
             B64(QStringLiteral("user%1@example.com").arg(i)),
             B64(i % 5 ? QStringLiteral("工程师") : QStringLiteral("经理2")))
        .arg(4000 + i % 1000);
}

// The organisation document in code page 936.
QByteArray Organisation()
{
    const int holders = Divisions * Departments + Divisions * Departments * Teams; // groups that hold people
    QList<QStringList> members(holders);
    for (int i = 0; i < Colleagues; ++i) {
        const int zt = i % 4 == 0 ? 1 : (i % 4 == 1 ? 0 : (i % 4 == 2 ? 3 : 5));
        members[i % holders] << UserXml(i, zt);
        if (i % 20 == 0) // 5 % in a second department
            members[(i * 7 + 3) % holders] << UserXml(i, zt);
    }
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root>");
    int holder = 0;
    for (int d = 0; d < Divisions; ++d) {
        xml += QStringLiteral("<group name=\"事业部%1\" id=\"%2\">").arg(d + 1).arg(d + 1);
        for (int p = 0; p < Departments; ++p) {
            xml += QStringLiteral("<group name=\"事业部%1-部门%2\" id=\"%1%2\">").arg(d + 1).arg(p + 1);
            xml += members[holder++].join(QString());
            for (int t = 0; t < Teams; ++t) {
                xml += QStringLiteral("<group name=\"事业部%1-部门%2-小组%3\" id=\"%1%2%3\">")
                           .arg(d + 1)
                           .arg(p + 1)
                           .arg(t + 1);
                xml += members[holder++].join(QString());
                xml += QStringLiteral("</group>");
            }
            xml += QStringLiteral("</group>");
        }
        xml += QStringLiteral("</group>");
    }
    xml += QStringLiteral("</root>");
    return gbk::encode(xml);
}

const QByteArray& Document()
{
    static const QByteArray doc = Organisation();
    return doc;
}

// The baseline: the document decoded and read token by token, every text touched.
qint64 BareParse(const QByteArray& doc)
{
    QXmlStreamReader xml(gbk::decode(doc));
    qint64 chars = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters())
            chars += xml.text().size();
        else if (xml.isStartElement())
            chars += xml.attributes().size();
    }
    return chars;
}

double BaselineMs()
{
    static const double ms = [] {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(BareParse(Document()));
            best = std::min(best, t.nsecsElapsed() / 1e6);
        }
        return best;
    }();
    return ms;
}

struct Setup {
    TDirectoryImages small = BuildSmallImageList();
    TDirectoryImages states = BuildStateImageList();
};
Setup& Images()
{
    static Setup s;
    return s;
}

std::unique_ptr<TUCGroupBar> NewColleagueBar()
{
    auto bar = std::make_unique<TUCGroupBar>();
    ConfigureDirectory(*bar, TDirectoryKind::Colleague, &Images().small, &Images().states);
    bar->SetOwnGateway(QStringLiteral("192.168.0.1"));
    return bar;
}

void ReportRatio(benchmark::State& state, double totalMs)
{
    const double perIteration = totalMs / double(state.iterations());
    state.counters["ms"] = perIteration;
    state.counters["parse_ms"] = BaselineMs();
    state.counters["x_parse"] = perIteration / BaselineMs();
}

void BM_BareParse(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BareParse(Document()));
        const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(d.count() / 1000.0);
        total += d.count();
    }
    ReportRatio(state, total);
    state.counters["doc_MB"] = Document().size() / 1e6;
}

void BM_DomParse(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QDomDocument dom;
        benchmark::DoNotOptimize(bool(dom.setContent(gbk::decode(Document()))));
        const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(d.count() / 1000.0);
        total += d.count();
    }
    ReportRatio(state, total);
}

// The organisation decoder alone (decoded text to records), the part of a load that reads.
void BM_Decode(benchmark::State& state)
{
    double total = 0;
    size_t pieces = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto org = command::DecodeOrganisation(gbk::decode(Document()));
        const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(d.count() / 1000.0);
        total += d.count();
        pieces = org ? org->Pieces.size() : 0;
    }
    ReportRatio(state, total);
    state.counters["copied_texts"] = double(pieces); // texts not viewed in the document
}

void BM_FirstLoad(benchmark::State& state)
{
    double total = 0;
    int nodes = 0;
    for (auto _ : state) {
        auto bar = NewColleagueBar();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = bar->Model()->LoadList(Document(), listkind::Organisation).ok;
        const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(d.count() / 1000.0);
        total += d.count();
        if (!ok)
            state.SkipWithError("load failed");
        TNodeList all;
        bar->GetMemberNodes(all, nullptr, false);
        nodes = int(all.size());
    }
    ReportRatio(state, total);
    state.counters["groups_and_members"] = nodes;
}

// A reload of the same list, each timed next to a bare parse of the document: whatever else
// runs on the core (the machine is shared) slows a pair alike, where it would move a reload
// against a parse timed once before all runs. x_parse is the median of the pairs' ratios,
// x_parse_worst the largest (the first reload after the load included: nothing is warmed).
// withView: the tree is shown, fully expanded, and the event loop runs after each reload
// (the view shows what changed).
void Reload(benchmark::State& state, bool withView)
{
    auto bar = NewColleagueBar();
    bar->Model()->LoadList(Document(), listkind::Organisation);
    if (withView) {
        bar->resize(260, 700);
        bar->FullExpand();
        bar->show();
        QApplication::processEvents();
    }
    double total = 0, parseTotal = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BareParse(Document()));
        const std::chrono::duration<double, std::milli> parse = std::chrono::steady_clock::now() - t0;
        t0 = std::chrono::steady_clock::now();
        const bool ok = bar->Model()->LoadList(Document(), listkind::Organisation).ok;
        if (withView)
            QApplication::processEvents();
        const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
        if (!ok)
            state.SkipWithError("reload failed");
        state.SetIterationTime(d.count() / 1000.0);
        total += d.count();
        parseTotal += parse.count();
        ratios.push_back(d.count() / parse.count());
    }
    std::sort(ratios.begin(), ratios.end());
    const double iterations = double(state.iterations());
    state.counters["ms"] = total / iterations;
    state.counters["parse_ms"] = parseTotal / iterations;
    state.counters["x_parse"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["x_parse_worst"] = ratios.empty() ? 0.0 : ratios.back();
}

void BM_Reload(benchmark::State& state)
{
    Reload(state, false);
}

void BM_ReloadWithView(benchmark::State& state)
{
    Reload(state, true);
}

QStringList PresenceTexts()
{
    QStringList texts;
    QRandomGenerator rng(12345);
    const int codes[] = {0, 1, 3, 5};
    for (int i = 0; i < Pushes; ++i) {
        const int who = int(rng.bounded(Colleagues));
        texts
            << QStringLiteral(
                   "<本人id>%1</本人id><zt>%2</zt><ip>10.2.%3.%4</ip><pt>9052</pt><gip>192.168.0.1:77x</gip>")
                   .arg(100000 + who)
                   .arg(codes[rng.bounded(4)])
                   .arg(who / 250 % 250)
                   .arg(who % 250);
    }
    return texts;
}

// withView: the tree is shown, fully expanded, and the event loop runs between pushes
// (the view lays out and repaints what changed). Goal with the tree shown: at most 2 ms for
// the slowest push and 50 µs a push on average.
void PresenceStorm(benchmark::State& state, bool withView)
{
    const QStringList texts = PresenceTexts();
    auto bar = NewColleagueBar();
    bar->Model()->LoadList(Document(), listkind::Organisation);
    if (withView) {
        bar->resize(260, 700);
        bar->FullExpand();
        bar->show();
        QApplication::processEvents();
    }
    double total = 0, worst = 0, sortMs = 0;
    qint64 pushes = 0;
    std::vector<double> each;
    each.reserve(size_t(texts.size()));
    for (auto _ : state) {
        double storm = 0;
        for (const QString& text : texts) {
            const auto t0 = std::chrono::steady_clock::now();
            {
                // A push is a network event: what the control does once per turn follows it.
                networkevent::TScope push;
                bar->Model()->UpdateMemberStatus(text);
            }
            if (withView)
                QApplication::processEvents();
            const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
            storm += d.count();
            worst = std::max(worst, d.count());
            each.push_back(d.count());
        }
        // The groups the storm changed are sorted shortly after; that work counts too.
        const auto t0 = std::chrono::steady_clock::now();
        bar->SortPending();
        if (withView)
            QApplication::processEvents();
        const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
        storm += d.count();
        sortMs = d.count();
        pushes += texts.size();
        state.SetIterationTime(storm / 1000.0);
        total += storm;
    }
    ReportRatio(state, total);
    state.counters["us_per_push"] = total * 1000.0 / double(pushes);
    state.counters["worst_push_ms"] = worst;
    std::sort(each.begin(), each.end());
    if (!each.empty())
        state.counters["p99_push_ms"] = each[each.size() * 99 / 100];
    state.counters["final_sort_ms"] = sortMs;
    if (withView) { // the limits a push with the tree shown keeps to
        state.counters["goal_worst_push_ms"] = 2;
        state.counters["goal_us_per_push"] = 50;
    }
}

void BM_PresenceStorm(benchmark::State& state)
{
    PresenceStorm(state, false);
}

void BM_PresenceStormWithView(benchmark::State& state)
{
    PresenceStorm(state, true);
}

} // namespace

BENCHMARK(BM_BareParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DomParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Decode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ReloadWithView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_PresenceStorm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PresenceStormWithView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { BaselineMs(); });
}
