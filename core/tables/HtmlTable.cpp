// HTML tables through libxml2's HTML parser (no network, errors recovered). Each <table> is a
// table, named by its caption or "Table<n>"; its first row names the columns.
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>

namespace tables {

using namespace detail;

namespace {

// Counts the nodes the parser makes and stops it at the bound: a page of millions of empty
// elements is refused before its tree is built whole.
struct TNodeCount {
    // The most nodes the parse may create. TDocument::Open copies limits.maxNodes in here.
    qint64 bound = 0;
    qint64 nodes = 0;
    const TLimits* limits = nullptr;
    // Set once the bound or a cancellation stopped the parser. Open then reports it and does not
    // use the partial tree.
    bool stopped = false;
};

// Called before each element or comment is built, and false means the node is skipped.
// Cancellation is polled only on every 4096th node (4096, 8192, ...). After the stop, every later
// call returns false without counting.
bool CountNode(void* context)
{
    auto* parser = static_cast<htmlParserCtxtPtr>(context);
    auto* count = static_cast<TNodeCount*>(parser->_private);
    if (count->stopped)
        return false;
    if (++count->nodes > count->bound || ((count->nodes & 4095) == 0 && Cancelled(*count->limits, nullptr))) {
        count->stopped = true;
        xmlStopParser(parser);
        return false;
    }
    return true;
}

// These SAX hooks replace libxml2's defaults: the default handler builds the node only when the
// count allows it.
void StartElement(void* context, const xmlChar* name, const xmlChar** attributes)
{
    if (CountNode(context))
        xmlSAX2StartElement(context, name, attributes);
}

void Comment(void* context, const xmlChar* text)
{
    if (CountNode(context))
        xmlSAX2Comment(context, text);
}

class TDocument {
public:
    ~TDocument()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
    bool Open(const QString& path, const TLimits& limits, QString* error)
    {
        const auto bytes = ReadBounded(path, limits, error);
        if (!bytes)
            return false;
        // A page that names its charset is read by it; otherwise UTF-8 when valid, else code page 936.
        const char* encoding = nullptr;
        // Only the first 4096 bytes are searched, case-insensitively. When a charset is named,
        // encoding stays null so the parser follows the page's own declaration.
        if (!bytes->left(4096).toLower().contains("charset")) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            (void)utf8(*bytes);
            // A page that fails to decode as UTF-8 anywhere in the file is taken as GBK.
            encoding = utf8.hasError() ? "GBK" : "UTF-8";
        }
        htmlParserCtxtPtr parser = htmlNewParserCtxt();
        if (!parser) {
            SetError(error, QStringLiteral("不是可以读取的网页"));
            return false;
        }
        // count lives in this stack frame and parser->_private points at it, so the context must
        // be freed before Open returns, as it is below.
        TNodeCount count{limits.maxNodes, 0, &limits, false};
        parser->_private = &count;
        parser->sax->startElement = StartElement;
        parser->sax->comment = Comment;
        doc = htmlCtxtReadMemory(parser, bytes->constData(), int(bytes->size()), nullptr, encoding,
                                 HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                     HTML_PARSE_NONET);
        // The tree in doc outlives the context. TDocument owns it and frees it in its destructor.
        htmlFreeParserCtxt(parser);
        if (count.stopped) {
            // A cancellation also stops the parser. Cancelled then sets its own error, so the
            // node-limit message is used only when the bound was hit.
            if (!Cancelled(limits, error))
                SetError(error, QStringLiteral("网页的元素超过%1个").arg(limits.maxNodes));
            return false;
        }
        if (!doc)
            SetError(error, QStringLiteral("不是可以读取的网页"));
        return doc != nullptr;
    }
    xmlDocPtr doc = nullptr;
};

bool Is(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Gives the text of the node and all its descendants, with whitespace runs collapsed to single
// spaces. A null content gives an empty string.
QString Text(const xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    const QString text =
        content ? QString::fromUtf8(reinterpret_cast<const char*>(content)).simplified() : QString();
    xmlFree(content);
    return text;
}

// Tables in document order (nested ones after their parent), iteratively.
std::vector<const xmlNode*> FindTables(const xmlDoc* doc)
{
    std::vector<const xmlNode*> out;
    std::vector<const xmlNode*> stack;
    // Nodes are pushed last to first, so the next pop is always the earliest remaining node.
    for (const xmlNode* n = doc->last; n; n = n->prev)
        stack.push_back(n);
    // At most 10000 tables are collected. The explicit stack avoids recursion on deeply nested
    // pages.
    while (!stack.empty() && out.size() < 10000) {
        const xmlNode* node = stack.back();
        stack.pop_back();
        if (Is(node, "table"))
            out.push_back(node);
        for (const xmlNode* c = node->last; c; c = c->prev)
            if (c->type == XML_ELEMENT_NODE)
                stack.push_back(c);
    }
    return out;
}

// The rows of one table, not of the tables inside it.
void CollectRows(const xmlNode* table, std::vector<const xmlNode*>& rows)
{
    // Only tr elements directly under the table, or under its thead, tbody or tfoot, count. A
    // nested table sits inside a cell, and cells are not descended into.
    for (const xmlNode* c = table->children; c; c = c->next) {
        if (Is(c, "tr"))
            rows.push_back(c);
        else if (Is(c, "thead") || Is(c, "tbody") || Is(c, "tfoot"))
            CollectRows(c, rows);
    }
}

QStringList Names(const xmlDoc* doc)
{
    QStringList names;
    int n = 0;
    for (const xmlNode* table : FindTables(doc)) {
        // n counts every table, so a third table without a caption is named Table3 even when the
        // others have captions.
        ++n;
        QString name;
        // With several captions the last one wins. An empty caption falls back to the numbered
        // name.
        for (const xmlNode* c = table->children; c; c = c->next)
            if (Is(c, "caption"))
                name = Text(c);
        names << (name.isEmpty() ? QStringLiteral("Table%1").arg(n) : name);
    }
    return UniqueColumns(names);
}

} // namespace

TKind THtmlReader::Kind() const
{
    return TKind::Html;
}

bool THtmlReader::Accepts(const QString& path) const
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == u"htm" || ext == u"html";
}

QString THtmlReader::PreferredTable(const QString&) const
{
    return {};
}

bool THtmlReader::TableNames(const QString& path, QStringList& names, QString* error)
{
    names.clear();
    TDocument d;
    if (!d.Open(path, limits, error))
        return false;
    names = Names(d.doc);
    return true;
}

bool THtmlReader::Read(const QString& path, const QString& table, TTable& out, QString* error)
{
    out = {};
    TDocument d;
    if (!d.Open(path, limits, error))
        return false;
    const QStringList names = Names(d.doc);
    const auto tablesFound = FindTables(d.doc);
    // The last case-insensitive match wins. The index is used in tablesFound, so Names must give
    // one name per found table, in the same order.
    qsizetype index = -1;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(table, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0) {
        SetError(error, NoTableText(table));
        return false;
    }
    std::vector<const xmlNode*> rows;
    CollectRows(tablesFound[size_t(index)], rows);
    std::vector<QStringList> cells;
    TCellCount count(limits);
    for (const xmlNode* tr : rows) {
        QStringList row;
        for (const xmlNode* c = tr->children; c; c = c->next) {
            if (!Is(c, "td") && !Is(c, "th"))
                continue;
            // Each cell is cut to maxCellChars before the column bound is checked. th and td cells
            // count alike.
            row << Text(c).left(limits.maxCellChars);
            if (row.size() > limits.maxColumns) {
                SetError(error, TooManyColumnsText(limits));
                return false;
            }
        }
        // A false from AddRow ends the read with the error it set.
        if (!count.AddRow(row.size(), error))
            return false;
        cells.push_back(row);
    }
    if (cells.empty())
        return true;
    // The first row names the columns. It is padded with empty names up to count.Width(), so rows
    // wider than the header still get a column for each cell.
    QStringList header = cells.front();
    while (header.size() < count.Width())
        header << QString();
    out.columns = UniqueColumns(header);
    // Every row after the header becomes data. The result then goes through Normalize, and its
    // failure fails the read.
    out.rows.assign(cells.begin() + 1, cells.end());
    return Normalize(out, limits, error);
}

} // namespace tables
