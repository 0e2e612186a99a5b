// Starts as the client does (the Chinese locale from the start, Qt's translations after the
// application is made; linked with the client's libraries, whose loading asks Qt for the locale
// before main), opens the chooser of the import windows' 浏览 and prints what its detail view
// shows of the folder given: the column titles, then one line per entry with its name, size,
// type and date, tab-separated; last the LC_ALL the program's environment holds ("-": none).
#include "platform/ui/QtTranslations.h"
#include "services/imports/ImportService.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

namespace {

// What the view shows: its header's titles, then each row under the folder.
QStringList Shown(const QTreeView& view, const QString& folder, QFileDialog& dialog)
{
    QAbstractItemModel* model = view.model();
    const QModelIndex root = view.rootIndex();
    QStringList lines;
    QStringList titles;
    for (int c = 0; c < model->columnCount(root); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    lines << titles.join(u'\t');
    for (int r = 0; r < model->rowCount(root); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(root); ++c)
            cells << model->index(r, c, root).data().toString();
        lines << cells.join(u'\t');
    }
    if (dialog.directory().absolutePath() != folder)
        lines << QStringLiteral("the chooser shows %1").arg(dialog.directory().absolutePath());
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    qttranslations::UseChineseLocale(); // as the client's main
    QApplication app(argc, argv);
    qttranslations::InstallChinese(app);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int entries = QString::fromLocal8Bit(argv[2]).toInt();

    // The chooser is modal: it is read from inside its own loop, once its folder is listed.
    QDeadlineTimer deadline(60000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (dialog->viewMode() != QFileDialog::Detail || dialog->directory().absolutePath() != folder) {
            dialog->setViewMode(QFileDialog::Detail);
            dialog->setDirectory(folder);
            return;
        }
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view || !view->isVisible())
            return;
        const QModelIndex root = view->rootIndex();
        bool ready = view->model()->rowCount(root) >= entries;
        for (int r = 0; ready && r < view->model()->rowCount(root); ++r)
            ready = !view->model()->index(r, 2, root).data().toString().isEmpty();
        if (!ready && !deadline.hasExpired())
            return;
        std::printf("%s\n", qPrintable(Shown(*view, folder, *dialog).join(u'\n')));
        std::printf("%s\n", qEnvironmentVariableIsSet("LC_ALL") ? qgetenv("LC_ALL").constData() : "-");
        std::fflush(stdout);
        poll.stop();
        dialog->reject();
    });
    poll.start(20);
    int filterIndex = 0;
    TImportHooks::Get().ChooseFile(nullptr, QStringLiteral("选择文件"), QStringLiteral("所有文件|*"),
                                   &filterIndex);
    return 0;
}
