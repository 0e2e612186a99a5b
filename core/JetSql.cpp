// Tokenizer and statement rewriter of the Jet-dialect adapter.
#include "core/JetSql.h"

#include "core/JetSqlDates.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace jetsql {

// ---------------------------------------------------------------- tokens

namespace {

// Any character above 0x7F counts as part of a name, so names in other scripts become one Word.
// Digits cannot start a name here; digit-led names are handled in the number branch of Tokenize.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isWordChar(QChar c)
{
    // '$' may appear inside a name but cannot start one.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

QString quoteSqlString(const QString& value)
{
    QString out;
    // Doubles each single quote, so it's becomes 'it''s'. Every closed text literal is re-emitted
    // through this, so double-quoted Jet text comes out as single-quoted SQLite text.
    out.reserve(value.size() + 2);
    out += u'\'';
    for (QChar c : value) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

QString quoteIdent(const QString& name)
{
    QString v = name;
    // Doubling embedded double quotes and wrapping the name in them gives an SQLite quoted
    // identifier.
    v.replace(u'"', QStringLiteral("\"\""));
    return u'"' + v + u'"';
}

// A #...# date literal: the closing # must follow within the same line and the content
// must look like a date or time.
int dateLiteralEnd(const QString& s, int start)
{
    static const QRegularExpression kDateText(QStringLiteral("^[0-9][0-9A-Za-z/:\\-. ]*$"));
    // Returns the index of the closing '#', or -1 when the text is not a date literal.
    const int end = s.indexOf(u'#', start + 1);
    // The 40-character cap keeps a much later, unrelated '#' from being paired with this one.
    if (end < 0 || end - start > 40)
        return -1;
    const QString inside = s.mid(start + 1, end - start - 1).trimmed();
    // The content must start with a digit. #2024-01-05# passes, but #abc# does not, so that '#'
    // falls through to the operator branch.
    if (!kDateText.match(inside).hasMatch())
        return -1;
    return end;
}

} // namespace

std::vector<TToken> Tokenize(const QString& s)
{
    // The concatenated text fields of the tokens form the SQLite version of the statement, while
    // value holds the decoded content: the text of a string, the inside of a bracket, a
    // lower-cased word. Each branch moves i past at least one character, so the loop ends.
    std::vector<TToken> out;
    out.reserve(s.size() / 3 + 4);
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        TToken t;
        const int start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            t.kind = TToken::Space;
            t.text = s.mid(start, i - start);
        } else if (c == u'\'' || c == u'"') {
            // Jet takes both quote characters for text; a doubled quote stands for itself.
            QString value;
            bool closed = false;
            ++i;
            while (i < n) {
                if (s[i] == c) {
                    // A doubled quote inside the literal is one literal quote, and the scan
                    // continues after the pair.
                    if (i + 1 < n && s[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            t.kind = TToken::String;
            t.value = value;
            // An unterminated text stays as written, so that SQLite reports it.
            t.text = closed ? quoteSqlString(value) : s.mid(start);
        } else if (c == u'[') {
            // An unclosed '[' takes the rest of the text as its name. The token text keeps the
            // brackets as written.
            const int end = s.indexOf(u']', i + 1);
            i = end < 0 ? n : end + 1;
            t.kind = TToken::Bracket;
            t.value = s.mid(start + 1, (end < 0 ? n : end) - start - 1);
            t.text = s.mid(start, i - start);
        } else if (c == u'#' && dateLiteralEnd(s, i) > 0) {
            const int end = dateLiteralEnd(s, i);
            t.kind = TToken::Date;
            t.value = s.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
            const TJetDate d = ParseJetDate(t.value, true);
            t.text = d.isValid() ? quoteSqlString(FormatJetDate(d)) : s.mid(start, i - start);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            // An exponent is taken only when digits follow the optional sign. In "1e" the 'e' is
            // left, and the name check below then makes the whole token a name.
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                int k = i + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    i = k;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
            }
            t.kind = TToken::Number;
            t.text = s.mid(start, i - start);
            // Only dot-free digit runs turn into names. 12abc becomes the quoted name "12abc",
            // while 1.5x stays the number 1.5 followed by the word x.
            if (i < n && isWordChar(s[i]) && !t.text.contains(u'.')) {
                // A name that starts with digits ("20240101120000_temp2"), which Jet takes
                // bare; SQLite needs it quoted.
                while (i < n && isWordChar(s[i]))
                    ++i;
                t.kind = TToken::Word;
                t.value = s.mid(start, i - start).toLower();
                t.text = quoteIdent(s.mid(start, i - start));
            }
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            t.kind = TToken::Word;
            t.text = s.mid(start, i - start);
            t.value = t.text.toLower();
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // A -- comment stops before the newline, which then starts the next Space token.
            while (i < n && s[i] != u'\n')
                ++i;
            t.kind = TToken::Comment;
            t.text = s.mid(start, i - start);
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const int end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            t.kind = TToken::Comment;
            t.text = s.mid(start, i - start);
        } else if (c == u'?') {
            ++i;
            t.kind = TToken::Param;
            t.text = QStringLiteral("?");
        } else {
            // Two-character operators are tried first. Any other character, including ( ) , ; &
            // and +, becomes a one-character Op whose value equals its text.
            static const char* const kTwo[] = {"<>", "<=", ">=", "!=", "||", "==", "<<", ">>"};
            t.kind = TToken::Op;
            int len = 1;
            for (const char* two : kTwo)
                if (i + 1 < n && s[i] == QLatin1Char(two[0]) && s[i + 1] == QLatin1Char(two[1]))
                    len = 2;
            t.text = s.mid(i, len);
            t.value = t.text;
            i += len;
        }
        out.push_back(std::move(t));
    }
    return out;
}

// ---------------------------------------------------------------- external sources

bool IsExternalSourceText(const QString& text)
{
    // A bracketed name counts as another database when it looks like a connection text (holds
    // ';'), ends in .mdb or .accdb, or holds a path separator.
    if (text.contains(u';'))
        return true;
    const QString lower = text.toLower();
    return lower.endsWith(QStringLiteral(".mdb")) || lower.endsWith(QStringLiteral(".accdb")) ||
           text.contains(u'/') || text.contains(u'\\');
}

TExternalRef ParseExternalRef(const QString& first, const QString& table)
{
    TExternalRef ref;
    ref.raw = first;
    ref.table = table;
    // Without ';' the whole text is the database path. For "Prov;Database=d/a.mdb;Opt=1" the
    // result is provider "Prov", database "d/a.mdb" and options ["Opt=1"].
    if (!first.contains(u';')) {
        ref.database = first;
        return ref;
    }
    const QStringList items = first.split(u';');
    for (int k = 0; k < items.size(); ++k) {
        const QString item = items[k].trimmed();
        if (item.isEmpty())
            continue;
        const int eq = item.indexOf(u'=');
        // Only the first item can be the provider, and only when it has no '='.
        if (k == 0 && eq < 0) {
            ref.provider = item;
        } else if (eq > 0 && item.left(eq).trimmed().compare(u"Database", Qt::CaseInsensitive) == 0) {
            ref.database = item.mid(eq + 1).trimmed();
        } else {
            ref.options << item;
        }
    }
    return ref;
}

// ---------------------------------------------------------------- the rewriter

namespace {

// Functions renamed to their SQLite or registered counterparts (calls only, never names
// of columns or tables).
const QHash<QString, QString>& functionMap()
{
    // Keys are lower case, as Tokenize stores word values. Several Jet names share one target:
    // csng and ccur map to jet_cdbl, and cvdate maps to jet_cdate.
    static const QHash<QString, QString> map = {
        {QStringLiteral("cstr"), QStringLiteral("jet_cstr")},
        {QStringLiteral("cint"), QStringLiteral("jet_cint")},
        {QStringLiteral("clng"), QStringLiteral("jet_clng")},
        {QStringLiteral("cdbl"), QStringLiteral("jet_cdbl")},
        {QStringLiteral("csng"), QStringLiteral("jet_cdbl")},
        {QStringLiteral("ccur"), QStringLiteral("jet_cdbl")},
        {QStringLiteral("cdate"), QStringLiteral("jet_cdate")},
        {QStringLiteral("cvdate"), QStringLiteral("jet_cdate")},
        {QStringLiteral("cbool"), QStringLiteral("jet_cbool")},
        {QStringLiteral("format"), QStringLiteral("jet_format")},
        {QStringLiteral("dateadd"), QStringLiteral("jet_dateadd")},
        {QStringLiteral("datediff"), QStringLiteral("jet_datediff")},
        {QStringLiteral("datepart"), QStringLiteral("jet_datepart")},
        {QStringLiteral("dateserial"), QStringLiteral("jet_dateserial")},
        {QStringLiteral("datevalue"), QStringLiteral("jet_datevalue")},
        {QStringLiteral("year"), QStringLiteral("jet_year")},
        {QStringLiteral("month"), QStringLiteral("jet_month")},
        {QStringLiteral("day"), QStringLiteral("jet_day")},
        {QStringLiteral("hour"), QStringLiteral("jet_hour")},
        {QStringLiteral("minute"), QStringLiteral("jet_minute")},
        {QStringLiteral("second"), QStringLiteral("jet_second")},
        {QStringLiteral("weekday"), QStringLiteral("jet_weekday")},
        {QStringLiteral("now"), QStringLiteral("jet_now")},
        {QStringLiteral("isnumeric"), QStringLiteral("jet_isnumeric")},
        {QStringLiteral("isdate"), QStringLiteral("jet_isdate")},
        {QStringLiteral("nz"), QStringLiteral("jet_nz")},
        {QStringLiteral("val"), QStringLiteral("jet_val")},
        {QStringLiteral("int"), QStringLiteral("jet_int")},
        {QStringLiteral("fix"), QStringLiteral("jet_fix")},
        {QStringLiteral("round"), QStringLiteral("jet_round")},
        {QStringLiteral("left"), QStringLiteral("jet_left")},
        {QStringLiteral("right"), QStringLiteral("jet_right")},
        {QStringLiteral("mid"), QStringLiteral("substr")},
        {QStringLiteral("len"), QStringLiteral("length")},
        {QStringLiteral("ucase"), QStringLiteral("upper")},
        {QStringLiteral("lcase"), QStringLiteral("lower")},
        {QStringLiteral("instr"), QStringLiteral("jet_instr")},
        {QStringLiteral("space"), QStringLiteral("jet_space")},
        {QStringLiteral("chr"), QStringLiteral("char")},
        {QStringLiteral("asc"), QStringLiteral("unicode")},
        {QStringLiteral("sgn"), QStringLiteral("sign")},
    };
    return map;
}

// Calls whose result is text: a '+' next to one of them joins texts.
bool isTextFunction(const QString& sqliteName)
{
    // The callers lower-case a token's output text, which functions() has already renamed, so this
    // list holds the SQLite-side names. trim, ltrim, rtrim and replace are not in the map and
    // reach it unchanged.
    static const QStringList names = {
        QStringLiteral("jet_cstr"),   QStringLiteral("jet_format"), QStringLiteral("jet_left"),
        QStringLiteral("jet_right"),  QStringLiteral("substr"),     QStringLiteral("trim"),
        QStringLiteral("ltrim"),      QStringLiteral("rtrim"),      QStringLiteral("upper"),
        QStringLiteral("lower"),      QStringLiteral("jet_space"),  QStringLiteral("char"),
        QStringLiteral("replace"),    QStringLiteral("jet_concat"), QStringLiteral("jet_cdate"),
        QStringLiteral("jet_now"),    QStringLiteral("jet_date"),   QStringLiteral("jet_time"),
        QStringLiteral("jet_dateadd")};
    return names.contains(sqliteName);
}

// Words that end an operand of '&' (clause words, logical and comparison words).
bool isOperandBoundaryWord(const QString& w)
{
    static const QStringList words = {
        QStringLiteral("select"),   QStringLiteral("from"),   QStringLiteral("where"),
        QStringLiteral("as"),       QStringLiteral("and"),    QStringLiteral("or"),
        QStringLiteral("not"),      QStringLiteral("xor"),    QStringLiteral("like"),
        QStringLiteral("is"),       QStringLiteral("in"),     QStringLiteral("between"),
        QStringLiteral("then"),     QStringLiteral("else"),   QStringLiteral("when"),
        QStringLiteral("end"),      QStringLiteral("case"),   QStringLiteral("set"),
        QStringLiteral("values"),   QStringLiteral("on"),     QStringLiteral("by"),
        QStringLiteral("having"),   QStringLiteral("order"),  QStringLiteral("group"),
        QStringLiteral("distinct"), QStringLiteral("into"),   QStringLiteral("limit"),
        QStringLiteral("union"),    QStringLiteral("all"),    QStringLiteral("top"),
        QStringLiteral("asc"),      QStringLiteral("desc"),   QStringLiteral("escape"),
        QStringLiteral("join"),     QStringLiteral("default")};
    return words.contains(w);
}

bool isComparisonOp(const QString& op)
{
    return op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=" ||
           op == u"!=" || op == u"==";
}

// Rewrites one statement in place. Each pass edits the text, prefix or suffix of tokens found by
// significant position (tokens that are not spaces or comments), and joined() concatenates the
// result. No pass adds or removes tokens, so the positions and the parenthesis tables stay valid
// from pass to pass.
class TRewriter {
public:
    explicit TRewriter(const QString& sql) : m_tok(Tokenize(sql))
    {
        for (int i = 0; i < int(m_tok.size()); ++i)
            if (m_tok[i].kind != TToken::Space && m_tok[i].kind != TToken::Comment)
                m_sig.push_back(i);
        // Must run before any pass, since the passes read m_match and m_depth.
        matchParens();
    }

    TTranslation run();
    QString expression(); // rewrite as a plain expression

private:
    // Access by significant position.
    int count() const { return int(m_sig.size()); }
    TToken& at(int p) { return m_tok[m_sig[p]]; }
    bool isWord(int p, const char* w) const
    {
        return p >= 0 && p < count() && m_tok[m_sig[p]].kind == TToken::Word &&
               m_tok[m_sig[p]].value == QLatin1String(w);
    }
    bool isOp(int p, const char* op) const
    {
        return p >= 0 && p < count() && m_tok[m_sig[p]].kind == TToken::Op &&
               m_tok[m_sig[p]].text == QLatin1String(op);
    }
    // Clears only the output text. Kind and value stay, so isWord still sees a blanked word.
    void blank(int p) { at(p).text.clear(); }
    QString joined(int from, int to) const; // output text of significant range [from, to)
    QString original(int from, int to) const;
    void matchParens();

    void externalSources(TTranslation& tr);
    void selectInto(TTranslation& tr);
    void deleteStar();
    void topToLimit();
    void functions();
    void ampersands();
    void plusSigns();
    void misc();
    void dmlPasses(TTranslation& tr);

    TTranslation createTable();
    TTranslation alterTable();
    TTranslation createIndex();
    TTranslation dropIndex();

    // All tokens, including spaces and comments, whose whitespace joined() reproduces.
    std::vector<TToken> m_tok;
    // m_tok indexes of the significant tokens in order: position p is m_tok[m_sig[p]].
    std::vector<int> m_sig;
    std::vector<int> m_match;     // significant position of the matching parenthesis, or -1
    std::vector<int> m_depth;     // parenthesis depth of each significant position
    QHash<int, int> m_externalAt; // significant position -> index in sources
};

void TRewriter::matchParens()
{
    // A ')' gets the depth outside its pair, the same as its '('. In f(a), '(' and ')' are at
    // depth 0 and a is at depth 1. A stray ')' pops nothing and, like an unclosed '(', keeps -1.
    m_match.assign(count(), -1);
    m_depth.assign(count(), 0);
    std::vector<int> stack;
    for (int p = 0; p < count(); ++p) {
        const TToken& t = m_tok[m_sig[p]];
        m_depth[p] = int(stack.size());
        if (t.kind != TToken::Op)
            continue;
        if (t.text == u"(") {
            stack.push_back(p);
        } else if (t.text == u")" && !stack.empty()) {
            m_match[p] = stack.back();
            m_match[stack.back()] = p;
            stack.pop_back();
            m_depth[p] = int(stack.size());
        }
    }
}

QString TRewriter::joined(int from, int to) const
{
    QString out;
    if (from >= to)
        return out;
    // Walks the raw tokens from the first to the last significant token of the range, so spaces
    // and comments between them are kept and those outside are not. Each token contributes prefix
    // + text + suffix.
    for (int i = m_sig[from]; i <= m_sig[to - 1]; ++i)
        out += m_tok[i].prefix + m_tok[i].text + m_tok[i].suffix;
    return out;
}

QString TRewriter::original(int from, int to) const
{
    QString out;
    // Joins the current texts of the significant tokens with single spaces and drops comments.
    // Literals therefore appear in their tokenized form, with strings single-quoted and dates
    // converted.
    for (int p = from; p < to; ++p) {
        const TToken& t = m_tok[m_sig[p]];
        if (p > from)
            out += u' ';
        out += t.kind == TToken::String ? t.text : t.text;
    }
    return out;
}

void TRewriter::externalSources(TTranslation& tr)
{
    for (int p = 0; p + 2 < count(); ++p) {
        // Finds [source].[table] pairs whose first bracket names another database. The pair
        // becomes an alias, jet_out_N after INTO and jet_src_N elsewhere. N counts sources and
        // targets together, so INSERT INTO [a.mdb].[t] SELECT * FROM [b.mdb].[u] yields jet_out_0
        // and jet_src_1.
        if (at(p).kind != TToken::Bracket || !isOp(p + 1, ".") || at(p + 2).kind != TToken::Bracket)
            continue;
        if (!IsExternalSourceText(at(p).value))
            continue;
        TExternalRef ref = ParseExternalRef(at(p).value, at(p + 2).value);
        const bool isTarget = isWord(p - 1, "into");
        ref.alias = QStringLiteral("jet_%1_%2")
                        .arg(isTarget ? QStringLiteral("out") : QStringLiteral("src"))
                        .arg(tr.sources.size() + tr.targets.size());
        at(p).text = ref.alias;
        blank(p + 1);
        blank(p + 2);
        if (isTarget) {
            tr.targets.push_back(ref);
        } else {
            m_externalAt.insert(p, int(tr.sources.size()));
            tr.sources.push_back(ref);
        }
        // Skips the '.' and table bracket just blanked.
        p += 2;
    }
}

void TRewriter::selectInto(TTranslation& tr)
{
    if (!isWord(0, "select"))
        return;
    // Only an INTO at depth 0 that comes before the depth-0 FROM counts, so INTO inside a subquery
    // is ignored.
    for (int p = 1; p < count(); ++p) {
        if (m_depth[p] != 0)
            continue;
        if (isWord(p, "from"))
            return;
        if (!isWord(p, "into"))
            continue;
        // The target: a name, possibly qualified (a.b), or an outside table (already an alias).
        int end = p + 1;
        // The target span takes words, brackets, dots and already-blanked tokens, such as the
        // parts of an outside pair, and stops at FROM.
        while (end < count() && (at(end).kind == TToken::Word || at(end).kind == TToken::Bracket ||
                                 at(end).text.isEmpty() || isOp(end, "."))) {
            if (at(end).kind == TToken::Word && at(end).value == u"from")
                break;
            ++end;
        }
        const QString target = joined(p + 1, end).trimmed();
        bool external = false;
        for (const TExternalRef& ref : tr.targets)
            if (ref.alias == target)
                external = true;
        // SELECT cols INTO t FROM x becomes CREATE TABLE t AS SELECT cols FROM x. The text goes in
        // the prefix of SELECT and the INTO span is blanked. An outside target becomes a temp
        // table under its alias.
        at(0).prefix = (external ? QStringLiteral("CREATE TEMP TABLE ") : QStringLiteral("CREATE TABLE ")) +
                       target + QStringLiteral(" AS ");
        for (int k = p; k < end; ++k)
            blank(k);
        tr.countTable = target;
        return;
    }
}

void TRewriter::deleteStar()
{
    if (!isWord(0, "delete"))
        return;
    int p = 1;
    // DELETE * FROM t and DELETE t.* FROM t both become DELETE FROM t by blanking the star forms,
    // and p then points at FROM.
    if (isOp(1, "*")) {
        blank(1);
        p = 2;
    } else if (count() > 4 && (at(1).kind == TToken::Word || at(1).kind == TToken::Bracket) && isOp(2, ".") &&
               isOp(3, "*") && isWord(4, "from")) {
        blank(1), blank(2), blank(3);
        p = 4;
    }
    // "delete from T src where ...": SQLite wants AS before the alias.
    if (isWord(p, "from") && p + 2 < count() && at(p + 2).kind == TToken::Word) {
        const QString& w = at(p + 2).value;
        // The word after the table is taken as an alias unless it is one of these clause words.
        // DELETE FROM t x WHERE ... gets AS before x, while DELETE FROM t WHERE ... is left alone.
        if (w != u"where" && w != u"as" && w != u"indexed" && w != u"not" && w != u"order" && w != u"limit" &&
            w != u"returning")
            at(p + 2).prefix = QStringLiteral("AS ");
    }
}

void TRewriter::topToLimit()
{
    // Handles every SELECT, subqueries included. SELECT TOP 5 ... becomes SELECT ... LIMIT 5: TOP
    // and its count are blanked and LIMIT is appended after the select's last text. Only a TOP
    // followed by a Number token is moved.
    for (int p = 0; p + 2 < count(); ++p) {
        if (!isWord(p, "select"))
            continue;
        int q = p + 1;
        if (isWord(q, "distinct") || isWord(q, "all") || isWord(q, "distinctrow"))
            ++q;
        if (!isWord(q, "top") || q + 1 >= count() || at(q + 1).kind != TToken::Number)
            continue;
        const QString n = at(q + 1).text;
        blank(q);
        blank(q + 1);
        // The select ends at the parenthesis that encloses it, or at the end of the text.
        int end = q + 2;
        // The select ends at a ')' shallower than SELECT or at a ';'. In x IN (SELECT TOP 1 id
        // FROM t), SELECT is at depth 1 and the closing ')' at depth 0, so LIMIT 1 follows t
        // inside the parentheses.
        while (end < count() && !(isOp(end, ")") && m_depth[end] < m_depth[p]) && !isOp(end, ";"))
            ++end;
        int last = end - 1;
        // Blanked tokens are stepped over, so LIMIT follows the last token that still has text.
        while (last > p && at(last).text.isEmpty())
            --last;
        at(last).suffix += QStringLiteral(" LIMIT ") + n;
    }
}

void TRewriter::functions()
{
    const auto& map = functionMap();
    // Renames calls through the output text only. value keeps the Jet name, so later lower-cased
    // checks still see it.
    for (int p = 0; p < count(); ++p) {
        TToken& t = at(p);
        if (t.kind != TToken::Word)
            continue;
        // A word after '.' is part of a qualified name and is never renamed.
        if (isOp(p - 1, "."))
            continue; // a qualified column name
        const bool call = isOp(p + 1, "(");
        if (!call) {
            // A bare now without parentheses becomes a call, and a bare distinctrow becomes
            // DISTINCT.
            if (t.value == u"now")
                t.text = QStringLiteral("jet_now()");
            else if (t.value == u"distinctrow")
                t.text = QStringLiteral("DISTINCT");
            continue;
        }
        // IsNull(x) becomes ((x) IS NULL): the name is blanked and only the matching parentheses
        // are rewritten, so any nesting inside x stays intact. An unmatched '(' leaves the call as
        // written.
        if (t.value == u"isnull") {
            const int close = m_match[p + 1];
            if (close < 0)
                continue;
            t.text.clear();
            at(p + 1).text = QStringLiteral("((");
            at(close).text = QStringLiteral(") IS NULL)");
            continue;
        }
        // Only the empty forms Date() and Time() are renamed. With an argument, date(x) is not in
        // the map and stays SQLite's date function.
        if ((t.value == u"date" || t.value == u"time") && isOp(p + 2, ")")) {
            t.text = t.value == u"date" ? QStringLiteral("jet_date") : QStringLiteral("jet_time");
            continue;
        }
        const auto it = map.constFind(t.value);
        if (it != map.constEnd())
            t.text = it.value();
    }
}

void TRewriter::ampersands()
{
    // Marks each '&' already folded into a chain, so the later ones of that chain do not start a
    // new one.
    std::vector<bool> done(count(), false);
    for (int p = 0; p < count(); ++p) {
        if (!isOp(p, "&") || done[p])
            continue;
        const int depth = m_depth[p];
        const auto isBoundary = [&](int k) {
            const TToken& t = at(k);
            if (m_depth[k] != depth)
                return false;
            if (t.kind == TToken::Op)
                return t.text == u"," || t.text == u";" || t.text == u"&" || isComparisonOp(t.text);
            return t.kind == TToken::Word && isOperandBoundaryWord(t.value);
        };
        // Left operand of the first '&'.
        int start = p - 1;
        // Walks left from the first '&', jumping over parenthesized groups, to an enclosing '(' or
        // a boundary token at the same depth.
        while (start >= 0) {
            if (isOp(start, ")") && m_match[start] >= 0) {
                start = m_match[start] - 1;
                continue;
            }
            if (isOp(start, "(") || isBoundary(start))
                break; // the enclosing parenthesis or a lower-precedence token
            --start;
        }
        ++start;
        // Walk the chain to the right.
        std::vector<int> amps;
        int k = p;
        int end = p;
        // Collects each '&' of the chain at this depth and walks right past its operand. In WHERE
        // n = a & (b) & 'x' the chain is a, (b), 'x', and the output is WHERE n = jet_concat(a ,
        // (b) , 'x').
        while (k < count() && isOp(k, "&") && m_depth[k] == depth) {
            amps.push_back(k);
            done[k] = true;
            int e = k + 1;
            while (e < count()) {
                if (isOp(e, "(") && m_match[e] >= 0) {
                    e = m_match[e] + 1;
                    continue;
                }
                if (isOp(e, ")") || isBoundary(e))
                    break;
                ++e;
            }
            end = e; // one past the right operand
            k = e;
        }
        if (start >= p || end <= amps.back() + 1)
            continue; // an operand is missing: leave it for SQLite to report
        // The call is placed ahead of any prefix already on the start token, so it wraps that
        // token's whole output.
        at(start).prefix = QStringLiteral("jet_concat(") + at(start).prefix;
        for (int a : amps)
            at(a).text = QStringLiteral(",");
        at(end - 1).suffix += QStringLiteral(")");
    }
}

void TRewriter::plusSigns()
{
    // A Jet '+' joins texts, while SQLite's '+' adds numbers. A '+' becomes '||' when the token
    // just before it is a text or date literal, or the ')' of a text-function call or a jet_concat
    // group. It also does so when the token after it is a text or date literal or a text-function
    // call. a + b between two columns stays '+'.
    const auto textBefore = [&](int p) {
        if (p < 0)
            return false;
        const TToken& t = at(p);
        if (t.kind == TToken::String || t.kind == TToken::Date)
            return true;
        // The call name is the word just before the matching '('. A group whose '(' was the start
        // of an '&' chain carries the jet_concat prefix there.
        if (isOp(p, ")") && m_match[p] > 0) {
            const int open = m_match[p];
            return (open > 0 && at(open - 1).kind == TToken::Word &&
                    isTextFunction(at(open - 1).text.toLower())) ||
                   at(open).prefix.contains(QStringLiteral("jet_concat("));
        }
        return false;
    };
    const auto textAfter = [&](int p) {
        if (p >= count())
            return false;
        const TToken& t = at(p);
        if (t.kind == TToken::String || t.kind == TToken::Date)
            return true;
        return t.kind == TToken::Word && isOp(p + 1, "(") && isTextFunction(t.text.toLower());
    };
    // Starts at 1 and stops before the last token, so both neighbours exist.
    for (int p = 1; p + 1 < count(); ++p) {
        if (!isOp(p, "+"))
            continue;
        if (textBefore(p - 1) || textAfter(p + 1))
            at(p).text = QStringLiteral("||");
    }
}

void TRewriter::misc()
{
    // An infix Mod becomes '%'. A mod followed by '(' or preceded by ',' is left as written, as is
    // one at either end.
    for (int p = 1; p + 1 < count(); ++p)
        if (isWord(p, "mod") && !isOp(p + 1, "(") && !isOp(p - 1, ","))
            at(p).text = QStringLiteral("%");
}

void TRewriter::dmlPasses(TTranslation& tr)
{
    // The order matters. externalSources runs first, so selectInto sees aliases and blanked pairs.
    // functions and ampersands come before plusSigns, which reads the renamed call names and the
    // jet_concat prefixes.
    externalSources(tr);
    selectInto(tr);
    deleteStar();
    topToLimit();
    functions();
    ampersands();
    plusSigns();
    misc();
}

QString TRewriter::expression()
{
    TTranslation dummy;
    // Runs only the expression passes, so statement forms such as INTO, TOP and DELETE * are not
    // rewritten. columnSql uses this for non-literal defaults.
    functions();
    ampersands();
    plusSigns();
    misc();
    return joined(0, count());
}

// ---------------------------------------------------------------- DDL

struct TJetColumn {
    QString name;     // as written (word or [bracket])
    QString typeWord; // lower case
    QString typeArgs; // "(50)" as written, or empty
    bool primaryKey = false;
    int nullRule = 0; // 1 "not null", 2 "null"
    // Jet text of the default, with string literals rewritten in double quotes.
    QString defaultJet;
    QStringList other; // further constraints as written
};

QString bareName(const QString& name)
{
    // Strips one pair of [] or double quotes: [My T] gives My T. Other names are returned
    // unchanged.
    if (name.startsWith(u'[') && name.endsWith(u']'))
        return name.mid(1, name.size() - 2);
    if (name.startsWith(u'"') && name.endsWith(u'"'))
        return name.mid(1, name.size() - 2);
    return name;
}

// Parses one column definition given as tokens (significant ones only).
bool parseColumn(const std::vector<TToken>& toks, TJetColumn& col)
{
    // The first token is the name. An optional word after it is the type, which may have a
    // parenthesized argument list and one qualifying second word. The remaining tokens are NOT
    // NULL, NULL, PRIMARY KEY, DEFAULT x, or anything else, which is kept as text. Returns false
    // only for no tokens.
    if (toks.empty())
        return false;
    col.name = toks[0].kind == TToken::Bracket ? toks[0].text : toks[0].text;
    size_t i = 1;
    if (i < toks.size() && toks[i].kind == TToken::Word) {
        col.typeWord = toks[i].value;
        ++i;
        if (i < toks.size() && toks[i].text == u"(") {
            QString args;
            while (i < toks.size()) {
                args += toks[i].kind == TToken::String ? toks[i].text : toks[i].text;
                if (toks[i].text == u")") {
                    ++i;
                    break;
                }
                ++i;
            }
            col.typeArgs = args;
        }
        // Two-word types ("double precision", "long binary") take the second word.
        if (i < toks.size() && toks[i].kind == TToken::Word &&
            (toks[i].value == u"precision" || toks[i].value == u"binary" || toks[i].value == u"varying")) {
            col.typeWord += u' ' + toks[i].value;
            ++i;
        }
    }
    while (i < toks.size()) {
        const TToken& t = toks[i];
        const QString w = t.kind == TToken::Word ? t.value : QString();
        // Operator tokens have value equal to text, so comparing value here is safe for any kind.
        if (w == u"not" && i + 1 < toks.size() && toks[i + 1].value == u"null") {
            col.nullRule = 1;
            i += 2;
        } else if (w == u"null") {
            col.nullRule = 2;
            ++i;
        } else if (w == u"primary" && i + 1 < toks.size() && toks[i + 1].value == u"key") {
            col.primaryKey = true;
            i += 2;
        } else if (w == u"default" && i + 1 < toks.size()) {
            ++i;
            QString expr;
            // The default is one operand: a literal (with its sign), a word, or a call.
            if (toks[i].text == u"-" || toks[i].text == u"+") {
                expr += toks[i].text;
                ++i;
            }
            if (i < toks.size()) {
                // Strings go into double quotes with inner quotes doubled. Tokenizing the default
                // again in columnSql turns them back into single-quoted SQLite text.
                expr += toks[i].kind == TToken::String
                            ? u'"' + QString(toks[i].value).replace(u'"', QStringLiteral("\"\"")) + u'"'
                            : toks[i].text;
                ++i;
                // A word followed by '(' takes the whole balanced argument list: DEFAULT
                // DateAdd('d', 1, Now()) gives DateAdd("d", 1, Now()).
                if (i < toks.size() && toks[i].text == u"(") {
                    int depth = 0;
                    while (i < toks.size()) {
                        const TToken& a = toks[i];
                        expr += a.kind == TToken::String
                                    ? u'"' + QString(a.value).replace(u'"', QStringLiteral("\"\"")) + u'"'
                                    : a.text;
                        if (a.text == u"(")
                            ++depth;
                        else if (a.text == u")" && --depth == 0) {
                            ++i;
                            break;
                        }
                        expr += a.kind == TToken::Op && a.text == u"," ? QStringLiteral(" ") : QString();
                        ++i;
                    }
                }
            }
            col.defaultJet = expr;
        } else {
            col.other << t.text;
            ++i;
        }
    }
    return true;
}

// Builds SQLite's own expression for the defaults that name the current time, so that the
// file stays usable by any SQLite program.
QString builtinTimeDefault(const QString& jetExpr, bool* constant)
{
    *constant = false;
    // Matching works on the lower-cased text with all spaces removed, so Now (), NOW() and now all
    // match. Any other form returns an empty text.
    const QString e = jetExpr.trimmed().toLower().remove(u' ');
    if (e == u"now" || e == u"now()")
        return QStringLiteral("(datetime('now','localtime'))");
    if (e == u"date()")
        return QStringLiteral("(date('now','localtime')||' 00:00:00')");
    // Only DateAdd with a quoted interval letter, an integer count, and Now, Now() or Date() as
    // its base is recognised here.
    static const QRegularExpression kDateAdd(QStringLiteral(
        "^dateadd\\([\"'](yyyy|q|m|y|d|w|ww|h|n|s)[\"'],(-?[0-9]+),(now|now\\(\\)|date\\(\\))\\)$"));
    const auto m = kDateAdd.match(e);
    if (!m.hasMatch())
        return {};
    const QString interval = m.captured(1);
    const qint64 n = m.captured(2).toLongLong();
    const bool dateOnly = m.captured(3) == u"date()";
    // With a Date() base the time is reset to midnight before the interval is added.
    const QString base =
        dateOnly ? QStringLiteral("'now','localtime','start of day'") : QStringLiteral("'now','localtime'");
    if (interval == u"m" || interval == u"q" || interval == u"yyyy") {
        // Quarters and years become months: DateAdd('q', 2, Now()) adds 6 months.
        const qint64 months = interval == u"m" ? n : interval == u"q" ? n * 3 : n * 12;
        // SQLite rolls 01-31 + 1 month over into March; the last day of the target month,
        // at the same time of day, is the smaller of the two texts.
        return QStringLiteral("(min(datetime(%1,'%2 months'),date(%1,'start of month','%3 months','-1 "
                              "day')||' '||time(%1)))")
            .arg(base)
            .arg(n >= 0 ? u'+' + QString::number(months) : QString::number(months))
            .arg(months + 1 >= 0 ? u'+' + QString::number(months + 1) : QString::number(months + 1));
    }
    qint64 amount = n;
    QString unit = QStringLiteral("days");
    // Weeks become 7-day steps, while d, y and w all stay plain days.
    if (interval == u"ww")
        amount = n * 7;
    else if (interval == u"h")
        unit = QStringLiteral("hours");
    else if (interval == u"n")
        unit = QStringLiteral("minutes");
    else if (interval == u"s")
        unit = QStringLiteral("seconds");
    return QStringLiteral("(datetime(%1,'%2 %3'))")
        .arg(base, amount >= 0 ? u'+' + QString::number(amount) : QString::number(amount), unit);
}

TColumnSql columnSql(const TJetColumn& col, bool tableHasOtherKey)
{
    // Builds the SQLite column definition along with its type, null rule and default forms. An
    // auto-number column becomes INTEGER PRIMARY KEY AUTOINCREMENT when it is itself the key or
    // the table has no other key; otherwise it becomes plain INTEGER. Its NOT NULL and any default
    // are dropped.
    TColumnSql out;
    bool isText = false, isAuto = false;
    out.type = MapJetType(col.typeWord + col.typeArgs, &isText, &isAuto);
    out.autoIncrement = isAuto;
    out.notNull = col.nullRule == 1;
    QString def = col.name + u' ';
    if (isAuto) {
        out.type = QStringLiteral("INTEGER");
        def += (col.primaryKey || !tableHasOtherKey) ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                     : QStringLiteral("INTEGER");
        out.notNull = false;
    } else {
        def += out.type;
        if (col.primaryKey)
            def += QStringLiteral(" PRIMARY KEY");
        if (col.nullRule == 1)
            def += QStringLiteral(" NOT NULL");
        else if (col.nullRule == 2)
            def += QStringLiteral(" NULL");
    }
    if (!col.defaultJet.isEmpty() && !isAuto) {
        const std::vector<TToken> dt = Tokenize(col.defaultJet);
        std::vector<const TToken*> sig;
        for (const TToken& t : dt)
            if (t.kind != TToken::Space)
                sig.push_back(&t);
        // A lone text, number, date or NULL, or a signed number, is copied in its tokenized form:
        // DEFAULT -5 gives -5, and DEFAULT "x" gives 'x'.
        const bool literal =
            (sig.size() == 1 && (sig[0]->kind == TToken::String || sig[0]->kind == TToken::Number ||
                                 sig[0]->kind == TToken::Date || sig[0]->value == u"null")) ||
            (sig.size() == 2 && (sig[0]->text == u"-" || sig[0]->text == u"+") &&
             sig[1]->kind == TToken::Number);
        if (literal) {
            QString lit;
            for (const TToken* t : sig)
                lit += t->text;
            out.defaultSql = lit;
            out.defaultValueSql = lit;
        } else if (sig.size() == 1 &&
                   (sig[0]->value == u"true" || sig[0]->value == u"yes" || sig[0]->value == u"on")) {
            // Jet's true is -1, so true, yes and on all store -1.
            out.defaultSql = out.defaultValueSql = QStringLiteral("-1");
        } else if (sig.size() == 1 &&
                   (sig[0]->value == u"false" || sig[0]->value == u"no" || sig[0]->value == u"off")) {
            out.defaultSql = out.defaultValueSql = QStringLiteral("0");
        } else {
            // Any other default is an expression and is marked non-constant, which makes
            // alterTable add the column in several steps.
            out.constantDefault = false;
            bool constant = false;
            out.defaultSql = builtinTimeDefault(col.defaultJet, &constant);
            if (out.defaultSql.isEmpty())
                out.defaultSql = u'(' + TranslateExpression(col.defaultJet) + u')';
            out.defaultValueSql = out.defaultSql;
        }
        def += QStringLiteral(" DEFAULT ") + out.defaultSql;
    }
    // Text columns compare without regard to ASCII case.
    if (isText)
        def += QStringLiteral(" COLLATE NOCASE");
    for (const QString& o : col.other)
        def += u' ' + o;
    out.definition = def;
    return out;
}

// Splits the significant tokens between a '(' and its ')' at the commas of that level.
std::vector<std::vector<TToken>> splitList(const std::vector<TToken>& sig, int open, int close)
{
    // Starts with one empty part, so "()" gives one empty part and "(a,,b)" an empty middle one;
    // callers skip empty parts. Commas inside nested parentheses do not split.
    std::vector<std::vector<TToken>> parts(1);
    int depth = 0;
    for (int k = open + 1; k < close; ++k) {
        const TToken& t = sig[k];
        if (t.kind == TToken::Op && t.text == u"(")
            ++depth;
        else if (t.kind == TToken::Op && t.text == u")")
            --depth;
        if (depth == 0 && t.kind == TToken::Op && t.text == u",") {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(t);
    }
    return parts;
}

std::vector<TToken> significant(const std::vector<TToken>& all)
{
    // Copies of the significant tokens. The DDL builders index these directly instead of going
    // through m_sig.
    std::vector<TToken> sig;
    for (const TToken& t : all)
        if (t.kind != TToken::Space && t.kind != TToken::Comment)
            sig.push_back(t);
    return sig;
}

int findClose(const std::vector<TToken>& sig, int open)
{
    // Expects sig[open] to be '('. Returns the index of its partner, or -1 when the parentheses do
    // not balance.
    int depth = 0;
    for (int k = open; k < int(sig.size()); ++k) {
        if (sig[k].kind != TToken::Op)
            continue;
        if (sig[k].text == u"(")
            ++depth;
        else if (sig[k].text == u")" && --depth == 0)
            return k;
    }
    return -1;
}

TTranslation TRewriter::createTable()
{
    TTranslation tr;
    const std::vector<TToken> sig = significant(m_tok);
    // sig[0] and sig[1] are CREATE TABLE, so the name is at 2, or at 5 after IF NOT EXISTS.
    int p = 2;
    QString head = QStringLiteral("CREATE TABLE ");
    if (p + 2 < int(sig.size()) && sig[p].value == u"if" && sig[p + 1].value == u"not" &&
        sig[p + 2].value == u"exists") {
        head += QStringLiteral("IF NOT EXISTS ");
        p += 3;
    }
    if (p >= int(sig.size())) {
        tr.error = QStringLiteral("create table without a name");
        return tr;
    }
    // "create table x as select ..." is not Jet but pass it through.
    int open = p + 1;
    if (open >= int(sig.size()) || sig[open].text != u"(") {
        // The statement is rebuilt as text and given to a fresh rewriter, so the DML passes work
        // on that rewriter's own positions. Its sources and targets end up in t2.
        TRewriter inner(original(0, count()));
        TTranslation t2;
        inner.dmlPasses(t2);
        t2.steps.push_back({TStep::Sql, inner.joined(0, inner.count()), {}, {}, {}});
        return t2;
    }
    const int close = findClose(sig, open);
    if (close < 0) {
        tr.error = QStringLiteral("unbalanced parentheses");
        return tr;
    }
    const QString table = sig[p].text;
    const auto parts = splitList(sig, open, close);
    std::vector<TJetColumn> cols;
    bool hasKey = false;
    QStringList constraints;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        const QString w = part[0].kind == TToken::Word ? part[0].value : QString();
        // Table-level constraints are copied as space-joined text. A PRIMARY KEY, or a CONSTRAINT
        // whose text mentions primary, marks the table as having a key.
        if (w == u"primary" || w == u"constraint" || w == u"unique" || w == u"foreign" || w == u"check") {
            QString text;
            for (const TToken& t : part)
                text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + t.text;
            constraints << text;
            if (w == u"primary" ||
                (w == u"constraint" && text.contains(QStringLiteral("primary"), Qt::CaseInsensitive)))
                hasKey = true;
            continue;
        }
        TJetColumn col;
        if (!parseColumn(part, col))
            continue;
        if (col.primaryKey)
            hasKey = true;
        cols.push_back(col);
    }
    QStringList defs;
    for (const TJetColumn& col : cols) {
        bool isAuto = false;
        // An auto-number column that is itself the key counts as having no other key. So ID
        // COUNTER PRIMARY KEY gives INTEGER PRIMARY KEY AUTOINCREMENT, while in ID COUNTER, Code
        // TEXT(5) PRIMARY KEY the ID column becomes plain INTEGER.
        MapJetType(col.typeWord + col.typeArgs, nullptr, &isAuto);
        defs << columnSql(col, hasKey && !(isAuto && col.primaryKey)).definition;
    }
    defs << constraints;
    tr.steps.push_back(
        {TStep::Sql, head + table + u'(' + defs.join(QStringLiteral(", ")) + u')', {}, {}, {}});
    return tr;
}

TTranslation TRewriter::alterTable()
{
    TTranslation tr;
    const std::vector<TToken> sig = significant(m_tok);
    if (sig.size() < 4) {
        tr.error = QStringLiteral("incomplete alter table");
        return tr;
    }
    // sig[2] is the table and sig[3] the action, and an optional COLUMN word after the action is
    // skipped.
    const QString table = sig[2].text;
    const QString action = sig[3].value;
    int p = 4;
    if (p < int(sig.size()) && sig[p].value == u"column")
        ++p;
    if (action == u"alter") {
        // Jet widens or retypes a column here; SQLite keeps no declared lengths, so
        // there is nothing to do.
        return tr;
    }
    if (action == u"drop" && p < int(sig.size())) {
        if (sig[3 + 1].value == u"constraint")
            return tr; // Jet constraints are not kept on SQLite
        tr.steps.push_back({TStep::Sql,
                            QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, sig[p].text),
                            {},
                            {},
                            {}});
        return tr;
    }
    if (action != u"add") {
        // Actions other than alter, drop and add go through the DML passes of a fresh rewriter.
        TRewriter inner(original(0, count()));
        TTranslation t2;
        inner.dmlPasses(t2);
        t2.steps.push_back({TStep::Sql, inner.joined(0, inner.count()), {}, {}, {}});
        return t2;
    }
    std::vector<TToken> part(sig.begin() + p, sig.end());
    // Trailing semicolons are dropped so they do not land among the column's further constraints.
    while (!part.empty() && part.back().text == u";")
        part.pop_back();
    TJetColumn col;
    if (!parseColumn(part, col)) {
        tr.error = QStringLiteral("alter table add without a column");
        return tr;
    }
    bool isText = false, isAuto = false;
    const QString type = MapJetType(col.typeWord + col.typeArgs, &isText, &isAuto);
    if (isAuto) {
        // SQLite cannot add a key column: number the rows in their order instead.
        tr.steps.push_back({TStep::Sql,
                            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER").arg(table, col.name),
                            {},
                            {},
                            {}});
        tr.steps.push_back(
            {TStep::Sql, QStringLiteral("UPDATE %1 SET %2 = rowid").arg(table, col.name), {}, {}, {}});
        return tr;
    }
    // PRIMARY KEY is ignored here, and columnSql is told the table already has a key.
    col.primaryKey = false;
    const TColumnSql c = columnSql(col, true);
    // When columnSql did not mark the default as non-constant, one ADD COLUMN is enough.
    if (c.constantDefault) {
        tr.steps.push_back({TStep::Sql,
                            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, c.definition),
                            {},
                            {},
                            {}});
        return tr;
    }
    // SQLite adds a column only with a constant default: add it with a stand-in, give the
    // existing rows the real value, then put the real default into the stored definition.
    TJetColumn stand = col;
    stand.defaultJet = (type == u"INTEGER" || type == u"REAL") ? QStringLiteral("0") : QStringLiteral("''");
    const QString standDef = columnSql(stand, true).definition;
    tr.steps.push_back(
        {TStep::Sql, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, standDef), {}, {}, {}});
    tr.steps.push_back({TStep::Sql,
                        QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, col.name, c.defaultValueSql),
                        {},
                        {},
                        {}});
    // The PatchDefault step names the table without brackets and carries both the definition as
    // added and the definition with the real default.
    tr.steps.push_back({TStep::PatchDefault, {}, bareName(table), standDef, c.definition});
    return tr;
}

TTranslation TRewriter::createIndex()
{
    TTranslation tr;
    const std::vector<TToken> sig = significant(m_tok);
    int p = 1;
    QString head = QStringLiteral("CREATE ");
    if (p < int(sig.size()) && sig[p].value == u"unique") {
        head += QStringLiteral("UNIQUE ");
        ++p;
    }
    // Skips the INDEX word. Here p is at 1, or at 2 after UNIQUE.
    ++p; // "index"
    QString exists;
    if (p + 2 < int(sig.size()) && sig[p].value == u"if" && sig[p + 1].value == u"not" &&
        sig[p + 2].value == u"exists") {
        exists = QStringLiteral("IF NOT EXISTS ");
        p += 3;
    }
    if (p + 2 >= int(sig.size()) || sig[p + 1].value != u"on") {
        tr.error = QStringLiteral("incomplete create index");
        return tr;
    }
    // The index name loses its brackets and is joined to the table name: CREATE INDEX ix ON [T]
    // (a) becomes CREATE INDEX "T_ix" ON [T](a).
    const QString index = bareName(sig[p].text);
    const QString table = sig[p + 2].text;
    int open = p + 3;
    const int close = open < int(sig.size()) && sig[open].text == u"(" ? findClose(sig, open) : -1;
    if (close < 0) {
        tr.error = QStringLiteral("create index without a field list");
        return tr;
    }
    QString fields;
    // Rebuilds the field list with a space between tokens, except after '(' and around ','. For
    // example, ( Name ASC , [Id] ) gives (Name ASC,[Id]).
    for (int k = open; k <= close; ++k) {
        if (k > open && k < close && sig[k].text != u"," && sig[k - 1].text != u"(" &&
            sig[k - 1].text != u",")
            fields += u' ';
        fields += sig[k].text;
    }
    // Index names are per database in SQLite and per table in Jet: prefix the table name.
    tr.steps.push_back({TStep::Sql,
                        head + QStringLiteral("INDEX ") + exists +
                            quoteIdent(bareName(table) + u'_' + index) + QStringLiteral(" ON ") + table +
                            fields,
                        {},
                        {},
                        {}});
    return tr;
}

TTranslation TRewriter::dropIndex()
{
    TTranslation tr;
    const std::vector<TToken> sig = significant(m_tok);
    // DROP INDEX ix ON [T] drops "T_ix", the name createIndex gave it. Any other form is passed on
    // as rebuilt by original().
    if (sig.size() >= 5 && sig[3].value == u"on") {
        tr.steps.push_back({TStep::Sql,
                            QStringLiteral("DROP INDEX IF EXISTS ") +
                                quoteIdent(bareName(sig[4].text) + u'_' + bareName(sig[2].text)),
                            {},
                            {},
                            {}});
        return tr;
    }
    tr.steps.push_back({TStep::Sql, original(0, count()), {}, {}, {}});
    return tr;
}

TTranslation TRewriter::run()
{
    // A statement with no significant tokens, whether empty or comments only, gives an empty
    // translation. The four DDL forms get their own builders, and everything else gets the DML
    // passes and one Sql step.
    if (count() == 0)
        return {};
    if (isWord(0, "create") && isWord(1, "table"))
        return createTable();
    if (isWord(0, "create") && (isWord(1, "index") || (isWord(1, "unique") && isWord(2, "index"))))
        return createIndex();
    if (isWord(0, "alter") && isWord(1, "table"))
        return alterTable();
    if (isWord(0, "drop") && isWord(1, "index"))
        return dropIndex();
    TTranslation tr;
    dmlPasses(tr);
    tr.steps.push_back({TStep::Sql, joined(0, count()), {}, {}, {}});
    return tr;
}

} // namespace

QString MapJetType(const QString& jetTypeIn, bool* isText, bool* isAuto)
{
    // Lower-cases the type and splits off its argument list with the spaces removed, so "VarChar
    // (50)" gives VARCHAR(50) and marks the column as text.
    QString jetType = jetTypeIn.trimmed().toLower();
    QString args;
    const int paren = jetType.indexOf(u'(');
    if (paren >= 0) {
        args = jetType.mid(paren).remove(u' ');
        jetType = jetType.left(paren).trimmed();
    }
    bool text = false, autoInc = false;
    QString out;
    if (jetType == u"autoincrement" || jetType == u"counter" || jetType == u"identity") {
        autoInc = true;
        out = QStringLiteral("INTEGER");
    } else if (jetType == u"varchar" || jetType == u"char" || jetType == u"nvarchar" || jetType == u"nchar" ||
               jetType == u"character" || jetType == u"string" || jetType == u"character varying" ||
               jetType == u"alphanumeric" || (jetType == u"text" && !args.isEmpty())) {
        text = true;
        // A text type with no length gets VARCHAR(255).
        out = args.isEmpty() ? QStringLiteral("VARCHAR(255)") : QStringLiteral("VARCHAR") + args;
    } else if (jetType == u"text" || jetType == u"memo" || jetType == u"longtext" || jetType == u"longchar" ||
               jetType == u"note" || jetType == u"ntext") {
        text = true;
        out = QStringLiteral("TEXT");
    } else if (jetType == u"datetime" || jetType == u"date" || jetType == u"time" ||
               jetType == u"timestamp") {
        // Declared so that SQLite gives it text affinity: the value stays "yyyy-mm-dd hh:nn:ss".
        out = QStringLiteral("DATETIME TEXT");
    } else if (jetType == u"integer" || jetType == u"int" || jetType == u"long" || jetType == u"smallint" ||
               jetType == u"short" || jetType == u"byte" || jetType == u"tinyint" || jetType == u"bit" ||
               jetType == u"yesno" || jetType == u"logical" || jetType == u"bigint" ||
               jetType == u"integer4" || jetType == u"integer2" || jetType == u"integer1") {
        out = QStringLiteral("INTEGER");
    } else if (jetType == u"image" || jetType == u"longbinary" || jetType == u"oleobject" ||
               jetType == u"general" || jetType == u"binary" || jetType == u"varbinary" ||
               jetType == u"blob" || jetType == u"long binary") {
        out = QStringLiteral("BLOB");
    } else if (jetType == u"double" || jetType == u"float" || jetType == u"real" || jetType == u"single" ||
               jetType == u"currency" || jetType == u"money" || jetType == u"decimal" ||
               jetType == u"numeric" || jetType == u"number" || jetType == u"double precision" ||
               jetType == u"ieeedouble" || jetType == u"ieeesingle") {
        out = QStringLiteral("REAL");
    } else {
        // An unknown type comes back as written, only trimmed.
        out = jetTypeIn.trimmed();
    }
    // Both outputs are optional; createTable passes null for isText.
    if (isText)
        *isText = text;
    if (isAuto)
        *isAuto = autoInc;
    return out;
}

TTranslation Translate(const QString& jetSql)
{
    // A fresh rewriter is built for each statement, since its passes change its tokens.
    TRewriter rw(jetSql);
    return rw.run();
}

TTranslation TranslateCached(const QString& jetSql)
{
    // Memoizes Translate by exact statement text. The lock is not held while translating, so two
    // threads may translate the same text, and the later insert replaces the earlier entry. Once
    // 1024 entries are reached, the whole cache is dropped.
    static QMutex lock;
    static QHash<QString, TTranslation> cache;
    {
        QMutexLocker guard(&lock);
        const auto it = cache.constFind(jetSql);
        if (it != cache.constEnd())
            return it.value();
    }
    TTranslation tr = Translate(jetSql);
    QMutexLocker guard(&lock);
    if (cache.size() >= 1024)
        cache.clear();
    cache.insert(jetSql, tr);
    return tr;
}

QString TranslateExpression(const QString& jetExpr)
{
    TRewriter rw(jetExpr);
    return rw.expression();
}

QString DateTimeText(const QDateTime& value)
{
    // Uses a 24-hour clock with zero padding, the same form that FormatJetDate literals and the
    // DATETIME TEXT columns carry.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace jetsql
