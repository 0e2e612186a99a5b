/*
 * Shares main-window places between the clients on one display, through one small file per keeper
 * in a shared folder. TPeerWindows names its file from the process id and a per-process serial,
 * writes the place into it and reads the other files, removing those whose process has ended. Its
 * destructor removes its own file. TPeerWindowKeeper, a child and event filter of the window,
 * places the window on its first Show, moving it off an exact cover of another client's window. It
 * then republishes the place 300 ms after the last show, move or resize.
 */
#include "platform/ui/PeerWindows.h"

#include "platform/SafeWrite.h"
#include "platform/ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <signal.h>

namespace placement {

namespace {

const QString Suffix = QStringLiteral(".win");

bool ProcessRuns(qint64 pid)
{
    // Signal 0 only checks for the process; EPERM means it exists but belongs to another user.
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// "<pid>-<n>.win": the process and which keeper of it.
qint64 PidOf(const QString& name)
{
    // E.g. "4321-2.win" gives 4321; a name without a leading number gives 0, which counts as not
    // running.
    return name.section(u'-', 0, 0).toLongLong();
}

} // namespace

QString TPeerWindows::DefaultFolder()
{
    const QString set = qEnvironmentVariable("TAVIMO_PEER_WINDOWS");
    if (!set.isEmpty())
        return set;
    const QString platform = QGuiApplication::platformName();
    // Off-screen platforms have no shared screen to keep windows apart on, so nothing is kept.
    if (platform.isEmpty() || platform == u"offscreen" || platform == u"minimal")
        return {};
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    // E.g. platform "xcb" with DISPLAY ":0" gives "<runtime>/tavimouc-windows/xcb-:0"; slashes in
    // a display name become underscores, so the name stays one folder level.
    return base + QStringLiteral("/tavimouc-windows/") + platform + u'-' +
           QString(display).replace(u'/', u'_');
}

TPeerWindows::TPeerWindows(QString folder) : m_folder(std::move(folder))
{
    // Without a usable folder both names stay empty, and Publish and Others then do nothing.
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) {
        m_folder.clear();
        return;
    }
    // The serial gives each keeper in one process its own file: process 4321's first keeper uses
    // "4321-1.win".
    static std::atomic<int> serial{0};
    m_own = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial) + Suffix;
}

TPeerWindows::~TPeerWindows()
{
    if (!m_own.isEmpty())
        QFile::remove(QDir(m_folder).filePath(m_own));
}

void TPeerWindows::Publish(const QRect& place)
{
    if (m_own.isEmpty())
        return;
    // E.g. QRect(10, 20, 800, 600) is stored as "10 20 800 600\n".
    const QByteArray text = QStringLiteral("%1 %2 %3 %4\n")
                                .arg(place.x())
                                .arg(place.y())
                                .arg(place.width())
                                .arg(place.height())
                                .toLatin1();
    safewrite::WriteFile(QDir(m_folder).filePath(m_own), text);
}

QList<QRect> TPeerWindows::Others() const
{
    QList<QRect> frames;
    if (m_folder.isEmpty())
        return frames;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({QStringLiteral("*") + Suffix}, QDir::Files)) {
        if (name == m_own)
            continue;
        if (!ProcessRuns(PidOf(name))) {
            QFile::remove(dir.filePath(name)); // left by a client that ended without tidying
            continue;
        }
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 100 bytes are read; simplified() drops the newline and repeated spaces before
        // the split.
        const QList<QByteArray> parts = file.read(100).simplified().split(' ');
        if (parts.size() != 4)
            continue;
        bool ok[4];
        const QRect frame(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]),
                          parts[3].toInt(&ok[3]));
        // A file with any non-number, or a rectangle without a positive width and height, is
        // passed over.
        if (ok[0] && ok[1] && ok[2] && ok[3] && frame.isValid())
            frames << frame;
    }
    return frames;
}

TPeerWindowKeeper::TPeerWindowKeeper(QWidget* window, QString folder)
    : QObject(window), m_window(window), m_peers(std::move(folder)), m_publish(new QTimer(this))
{
    // Restarting a single-shot timer on each move or resize gives one publish 300 ms after the
    // last event of a burst.
    m_publish->setSingleShot(true);
    m_publish->setInterval(300);
    connect(m_publish, &QTimer::timeout, this, [this] {
        if (m_window->isVisible())
            m_peers.Publish(m_window->geometry());
    });
    window->installEventFilter(this);
}

void TPeerWindowKeeper::Place()
{
    const QMargins margins = FrameMarginsOf(m_window);
    const QRect frame = m_window->geometry().marginsAdded(margins);
    // Falls back to the primary screen, and to an empty area when there is no screen at all.
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The others' client rectangles with this window's margins, so that equal places compare
    // equal whatever each window system told each client of its frame.
    QList<QRect> others;
    for (const QRect& other : m_peers.Others())
        others << other.marginsAdded(margins);
    if (!others.isEmpty()) {
        const QRect placed = AvoidExactCover(frame, others, area);
        // The frame's shift is applied to pos(). E.g. a frame at (100, 80) placed at (130, 110)
        // moves the window by (30, 30).
        if (placed.topLeft() != frame.topLeft())
            m_window->move(m_window->pos() + (placed.topLeft() - frame.topLeft()));
    }
    if (m_window->isVisible())
        m_peers.Publish(m_window->geometry());
}

bool TPeerWindowKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // Returns false on every path, so the window handles all its events as usual.
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Placement runs on the first Show only; later shows only republish.
        if (!m_placed) {
            m_placed = true;
            Place();
        }
        m_publish->start();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        m_publish->start();
        break;
    default:
        break;
    }
    return false;
}

} // namespace placement
