#pragma once
// Documents on fax pages: a document is turned into pages only where a converter is
// installed (an office suite that prints to PDF without a window, and a PDF renderer).
// Neither is required; without them the send window offers pictures only and says why.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace fax {

struct TConverter {
    QString Office;   // soffice / libreoffice: documents to PDF
    QString Renderer; // pdftoppm: PDF pages to pictures
    // Which kinds can be converted: documents need both programs, PDF the renderer alone.
    bool Documents() const { return !Office.isEmpty() && !Renderer.isEmpty(); }
    bool Pdf() const { return !Renderer.isEmpty(); }
};

// The programs found on the search path.
TConverter FindConverter();

// Lower-case suffixes of the files handled as documents ("doc", "docx", ..., "pdf").
const QStringList& DocumentSuffixes();
bool IsDocument(const QString& path);
// Whether the converter can take this document.
bool CanConvert(const TConverter& converter, const QString& path);

// The pages of a document at fax resolution. The file is copied into a folder of its own
// under a fixed name first, so that its name never reaches a command line. Each program
// gets timeoutMs. No pages, with an error text, when a step fails. When cancelled() turns
// true the running program is ended and no pages come back.
inline constexpr int DefaultConvertTimeoutMs = 120000;
QList<QImage> ConvertDocument(const TConverter& converter, const QString& path, QString* error = nullptr,
                              int timeoutMs = DefaultConvertTimeoutMs,
                              const std::function<bool()>& cancelled = {});

} // namespace fax
