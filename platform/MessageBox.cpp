#include "platform/MessageBox.h"

#include <QApplication>
#include <QPushButton>
#include <QMessageBox>
#include <cstdio>

namespace {
TMessageResponder g_responder;
} // namespace

void TSkinMessage::SetResponder(TMessageResponder responder) { g_responder = std::move(responder); }

int TSkinMessage::Show(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption)
{
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
    if (g_responder)
        return g_responder(kind, text);
    bool ok = false;
    const int preset = qEnvironmentVariableIntValue("TAVIMO_AUTO_ANSWER", &ok);
    if (ok)
        return preset;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return kind == TMessageKind::Question ? mrNo : mrOk;

    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
    case TMessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMessageKind::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (kind == TMessageKind::Question) {
        QAbstractButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.exec();
        return box.clickedButton() == yes ? mrYes : mrNo;
    }
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
    return mrOk;
}
