// RTF written by the project is read by an independent RTF reader (the npm package
// rtf-parser, installed by scripts/install-deps.sh) with the same text.
#include "conversations/FaceCodes.h"
#include "conversations/RtfWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString ParserDir()
{
    const QString dir = qEnvironmentVariable("TAVIMO_RTF_PARSER_DIR");
    return dir.isEmpty() ? QStringLiteral("/opt/tavimo-testtools/rtf-parser") : dir;
}

// Paragraph texts as the independent reader sees them.
const char* const Script = R"JS(
const parse = require(process.argv[1] + '/node_modules/rtf-parser');
const chunks = [];
process.stdin.on('data', c => chunks.push(c));
process.stdin.on('end', () => {
  parse.string(Buffer.concat(chunks).toString('latin1'), (err, doc) => {
    if (err) { console.error(String(err)); process.exit(2); }
    const text = node => node.value !== undefined ? node.value
                         : (node.content || []).map(text).join('');
    process.stdout.write(JSON.stringify(doc.content.map(text)));
  });
});
)JS";

QStringList ReadIndependently(const QByteArray& rtf)
{
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromLatin1(Script), ParserDir()});
    EXPECT_TRUE(node.waitForStarted(5000)) << "node is missing";
    node.write(rtf);
    node.closeWriteChannel();
    // Node takes seconds to start on a busy machine: wait for its end (the test's own time
    // limit ends a reader that hangs).
    EXPECT_TRUE(node.waitForFinished(-1));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(node.readAllStandardOutput()).toVariant().toStringList();
}

} // namespace

TEST(RtfIndependentReader, ReadsOurTextChineseIncluded)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        << "node is missing: run scripts/install-deps.sh";
    ASSERT_TRUE(QFileInfo(ParserDir() + QStringLiteral("/node_modules/rtf-parser/package.json")).isFile())
        << "rtf-parser is missing from " << ParserDir().toStdString() << ": run scripts/install-deps.sh";

    // That reader neither skips the fallback of \uN nor leaves out \pict data, so the
    // text here stays within code page 936 and holds no picture; our own reader's
    // tests cover both.
    MessageContent content;
    content.appendText(QStringLiteral("你好，世界 Hello {x} \\ €"));
    TextStyle bold;
    bold.bold = true;
    bold.colour = qRgb(200, 0, 0);
    content.appendText(QStringLiteral(" 粗体红字"), bold);
    content.appendText(QStringLiteral("\r\n第二段：标点《》、。"));
    content.setIndent(MessageIndentTwips);

    const QStringList paragraphs = ReadIndependently(WriteRtf(content));
    ASSERT_GE(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[0], QStringLiteral("你好，世界 Hello {x} \\ € 粗体红字"));
    EXPECT_EQ(paragraphs[1], QStringLiteral("第二段：标点《》、。"));
}
