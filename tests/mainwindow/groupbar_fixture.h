#pragma once
// Shared helpers of the directory tests: a model, or a bar, checked by
// QAbstractItemModelTester for the whole test, and builders of list documents.
#include "mainwindow/uUCGroupBar.h"
#include "platform/Gbk.h"
#include "session/directory/GroupBarModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// A received message as the tests queue it.
struct TTestMessage {
    int number = 0;
};

// Collects the reports of QAbstractItemModelTester for the running test; a test fails
// when any came.
class ModelTesterReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        Failures().clear();
        s_previous = qInstallMessageHandler(&ModelTesterReports::Handler);
    }
    void TearDown() override
    {
        qInstallMessageHandler(s_previous);
        EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
    }

    static QStringList Captions(TBarNode* parent)
    {
        QStringList out;
        for (int i = 0; i < parent->ChildCount(); ++i)
            out << parent->Child(i)->Data.Caption;
        return out;
    }

    // A colleague's record on a member node made by the caller.
    static void MakeColleague(TBarNode* n, const QString& name, int status, const QString& sex)
    {
        auto user = std::make_shared<TFriendUser>();
        user->ID = n->Data.ID().toLongLong();
        user->Name = name;
        user->Status = status;
        user->Sex = sex;
        n->Data.ItemKind = itemkind::Colleague;
        n->Data.ItemData = user;
        n->Data.ImageIndex = StatusImageIndex(*user);
    }

private:
    static QStringList& Failures()
    {
        static QStringList list;
        return list;
    }
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "qt.modeltest")
            Failures() << message;
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// The directory model alone, without the control that shows it.
class DirectoryModelTest : public ModelTesterReports {
protected:
    void SetUp() override
    {
        ModelTesterReports::SetUp();
        model = std::make_unique<TGroupBarModel>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override
    {
        tester.reset();
        model.reset();
        ModelTesterReports::TearDown();
    }

    TBarNode* AddColleague(TBarNode* group, const QString& id, const QString& name, int status = 0,
                           const QString& sex = QStringLiteral("true"))
    {
        TBarNode* n = model->AddMember(group, name);
        model->SetID(n, id);
        MakeColleague(n, name, status, sex);
        return n;
    }

    std::unique_ptr<TGroupBarModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// A whole directory control, its model checked for the whole test.
class GroupBarTest : public ModelTesterReports {
protected:
    void SetUp() override
    {
        ModelTesterReports::SetUp();
        bar = std::make_unique<TUCGroupBar>();
        bar->show(); // on screen, where its rows flash
        tester = std::make_unique<QAbstractItemModelTester>(
            bar->Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override
    {
        tester.reset();
        bar.reset();
        ModelTesterReports::TearDown();
    }

    // A colleague node with its own record.
    TBarNode* AddColleague(TBarNode* group, const QString& id, const QString& name, int status = 0,
                           const QString& sex = QStringLiteral("true"))
    {
        TBarNode* n = bar->AddMember(group, name);
        bar->SetNodeID(n, id);
        MakeColleague(n, name, status, sex);
        return n;
    }

    std::unique_ptr<TUCGroupBar> bar;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Base64 of code-page-936 text, as the server writes free text.
inline QString B64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

// One user element of an organisation list.
inline QString UserXml(const QString& id, const QString& name, const QString& zt = QStringLiteral("0"),
                       const QString& sex = QStringLiteral("true"), const QString& extra = {})
{
    return QStringLiteral("<user id=\"%1\"><xm>%2</xm><zt>%3</zt><sex>%4</sex>%5</user>")
        .arg(id, B64(name), zt, sex, extra);
}
