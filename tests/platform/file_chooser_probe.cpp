// Starts as every program of the client does (the Chinese locale before the application, Qt's
// translations after it) and prints what Qt's file chooser shows of the folder given: its
// column titles, then one line per entry with its name, size, type and date, tab-separated.
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    qttranslations::UseChineseLocale();
    QApplication app(argc, argv);
    qttranslations::InstallChinese(app);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The model of the file chooser's views (QFileDialog shows a QFileSystemModel).
    QFileSystemModel model;
    const auto print = [&] {
        QStringList titles;
        for (int c = 0; c < 4; ++c)
            titles << model.headerData(c, Qt::Horizontal).toString();
        std::printf("%s\n", qPrintable(titles.join(u'\t')));
        const QModelIndex root = model.index(folder);
        for (int r = 0; r < model.rowCount(root); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << model.data(model.index(r, c, root)).toString();
            std::printf("%s\n", qPrintable(cells.join(u'\t')));
        }
        app.quit();
    };
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, &app, [&](const QString& loaded) {
        if (loaded == folder)
            QTimer::singleShot(0, &app, print);
    });
    model.setRootPath(folder);
    return app.exec();
}
