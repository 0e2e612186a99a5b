#pragma once
// "Pelgram数据导入": finds the older program's user databases and copies the chosen one's
// address book (TPelgramImport does the work).
#include "services/imports/PelgramImport.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QListWidget;
class QProgressBar;
class TQvDatabase;

class TForm_pelgramimport : public QWidget {
    Q_OBJECT
public:
    static inline const QString NoFolder = QStringLiteral("目录不存在请手动选择安装路径");
    static inline const QString NoChoice = QStringLiteral("请选择需要导入的文件");

    TForm_pelgramimport(TQvDatabase& db, QString connection, QWidget* owner);

    void Search();
    void OkClick();

    std::function<void()> Reload;
    // The bounds the older database is read within.
    tables::TLimits ReadLimits = TPelgramImport::ReadLimits();
    QLineEdit* Edit1;
    QListWidget* ListBox1;
    QProgressBar* spSkinGauge1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TQvDatabase& m_db;
    QString m_conn;
    bool m_shown = false;
};
