// Writes a small Paradox table with pxlib (not with our reader), for the reader's tests:
//     tavimo-paradox-fixture <folder>/people.db
// Text is in code page 936; the rows hold the same tricky cells as the other fixtures.
#include "platform/Gbk.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
extern "C" {
#include <paradox.h> // the header declares no C linkage of its own
}
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.db>\n", argv[0]);
        return 2;
    }
    pxdoc_t* doc = PX_new();
    if (!doc)
        return 1;
    // pxlib takes the field list (and frees the names) as its own.
    auto* fields = static_cast<pxfield_t*>(std::calloc(4, sizeof(pxfield_t)));
    fields[0] = {strdup("MOBILE"), pxfAlpha, 20, 0};
    fields[1] = {strdup("NAME[x]"), pxfAlpha, 30, 0};
    fields[2] = {strdup("BIRTH"), pxfDate, 4, 0};
    fields[3] = {strdup("AMOUNT"), pxfNumber, 8, 0};
    if (PX_create_file(doc, fields, 4, argv[1], pxfFileTypNonIndexDB) < 0)
        return 1;
    doc->px_head->px_doscodepage = 936; // written with the header when the file is closed
    struct Row {
        const char* mobile;
        const char* name;
        QDate birth;
        double amount;
    };
    const Row rows[] = {{"13800138000", "张三 \"q\"", QDate(1980, 5, 17), 12.5},
                        {"13900139000", "", QDate(), 3},
                        {"013912345678", "李四", QDate(2001, 12, 31), 0}};
    std::vector<char> data(20 + 30 + 4 + 8);
    for (const Row& r : rows) {
        std::fill(data.begin(), data.end(), 0);
        QByteArray m = r.mobile, n = gbk::encode(QString::fromUtf8(r.name));
        PX_put_data_alpha(doc, data.data(), 20, m.data());
        PX_put_data_alpha(doc, data.data() + 20, 30, n.data());
        if (r.birth.isValid())
            PX_put_data_long(doc, data.data() + 50, 4, int(QDate(1, 1, 1).daysTo(r.birth) + 1));
        PX_put_data_double(doc, data.data() + 54, 8, r.amount);
        if (PX_put_record(doc, data.data()) < 0)
            return 1;
    }
    PX_close(doc);
    PX_delete(doc);
    return 0;
}
