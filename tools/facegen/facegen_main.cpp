// Draws the 105 built-in faces (assets/face/N.png, turned into N.gif by make-faces.sh)
// from a colour emoji font: one emoji per face name, some mirrored so that a left and
// a right form differ. Run it only to regenerate the committed pictures.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

// One built-in face. Its position in Faces is the face number used in the output file name.
struct Face {
    const char16_t* name;
    const char16_t* emoji;
    // False unless set. The two entries that set it share their emoji with a neighbour, so each
    // pair differs only by the flip.
    bool mirrored = false;
};

// Index = face number.
const Face Faces[] = {
    {u"微笑", u"🙂"},      {u"撇嘴", u"😒"},        {u"色", u"😍"},
    {u"发呆", u"😐"},         {u"得意", u"😏"},        {u"流泪", u"😢"},
    {u"害羞", u"😊"},         {u"闭嘴", u"🤐"},     {u"睡", u"😴"},
    {u"大哭", u"😭"},         {u"尴尬", u"😬"},        {u"发怒", u"😠"},
    {u"调皮", u"😜"},         {u"呲牙", u"😁"},        {u"惊讶", u"😮"},
    {u"难过", u"😞"},         {u"酷", u"😎"},          {u"冷汗", u"😰"},
    {u"抓狂", u"😫"},         {u"吐", u"🤮"},       {u"偷笑", u"🤭"},
    {u"可爱", u"🥰"},      {u"白眼", u"🙄"},     {u"傲慢", u"🧐"},
    {u"饥饿", u"🤤"},      {u"困", u"😪"},          {u"惊恐", u"😱"},
    {u"流汗", u"😓"},         {u"憨笑", u"😄"},        {u"大兵", u"💂"},
    {u"奋斗", u"💪"},         {u"咒骂", u"🤬"},     {u"疑问", u"🤔"},
    {u"嘘..", u"🤫"},      {u"晕", u"😵"},          {u"折磨", u"😖"},
    {u"衰", u"😔"},           {u"骷髅", u"💀"},        {u"敲打", u"🔨"},
    {u"再见", u"🙋"},         {u"擦汗", u"😥"},        {u"抠鼻", u"👃"},
    {u"鼓掌", u"👏"},         {u"糗大了", u"😣"},      {u"坏笑", u"😈"},
    {u"左哼哼", u"😤", true}, {u"右哼哼", u"😤"},      {u"哈欠", u"🥱"},
    {u"鄙视", u"😑"},         {u"委屈", u"🥺"},     {u"快哭了", u"😟"},
    {u"阴险", u"😼"},         {u"亲亲", u"😚"},        {u"吓", u"😨"},
    {u"可怜", u"😿"},         {u"菜刀", u"🔪"},        {u"西瓜", u"🍉"},
    {u"啤酒", u"🍺"},         {u"篮球", u"🏀"},        {u"兵乓", u"🏓"},
    {u"咖啡", u"☕"},         {u"饭", u"🍚"},          {u"猪头", u"🐷"},
    {u"玫瑰", u"🌹"},         {u"凋谢", u"🥀"},     {u"示爱", u"💋"},
    {u"爱心", u"❤️"},    {u"心碎", u"💔"},        {u"蛋糕", u"🎂"},
    {u"闪电", u"⚡"},         {u"炸弹", u"💣"},        {u"刀", u"🗡️"},
    {u"足球", u"⚽"},         {u"瓢虫", u"🐞"},        {u"便便", u"💩"},
    {u"月亮", u"🌙"},         {u"太阳", u"☀️"},   {u"礼物", u"🎁"},
    {u"拥抱", u"🤗"},      {u"强", u"👍"},          {u"弱", u"👎"},
    {u"握手", u"🤝"},      {u"胜利", u"✌️"},   {u"抱拳", u"🙏"},
    {u"勾引", u"🤙"},      {u"拳头", u"👊"},        {u"差劲", u"🤏"},
    {u"爱你", u"🤟"},      {u"NO", u"🙅"},          {u"OK", u"👌"},
    {u"爱情", u"💑"},         {u"飞吻", u"😘"},        {u"跳跳", u"🤸"},
    {u"发抖", u"🥶"},      {u"怄火", u"🔥"},        {u"转圈", u"💫"},
    {u"磕头", u"🙇"},         {u"回头", u"🔙"},        {u"跳绳", u"➰"},
    {u"挥手", u"👋"},         {u"激动", u"🤩"},     {u"街舞", u"🕺"},
    {u"献吻", u"💏"},         {u"左太极", u"☯️"}, {u"右太极", u"☯️", true},
};
// Fails the build if an entry is added or removed, keeping the array in step with the loop's bound
// of 105.
static_assert(sizeof(Faces) / sizeof(Faces[0]) == 105);

// Side of the saved picture in pixels.
constexpr int Size = 24;
// The emoji is drawn at 109 px on this 136 px square, leaving a margin around the glyph, and then
// scaled down to Size.
constexpr int Canvas = 136;

} // namespace

int main(int argc, char** argv)
{
    // A GUI application object is required before fonts can be queried or text painted.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavimo-facegen OUTPUT-FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QFont font(QStringLiteral("Noto Color Emoji"));
    // QFont falls back to another family without any error, so the installed families are checked
    // explicitly.
    if (!QFontDatabase::families().contains(font.family())) {
        std::fprintf(stderr, "the font Noto Color Emoji is missing (fonts-noto-color-emoji)\n");
        return 1;
    }
    font.setPixelSize(109);
    for (int n = 0; n < 105; ++n) {
        QImage canvas(Canvas, Canvas, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setFont(font);
            painter.drawText(canvas.rect(), Qt::AlignCenter, QString::fromUtf16(Faces[n].emoji));
        }
        // The canvas is square, so keeping the aspect ratio still yields exactly 24 by 24.
        QImage face = canvas.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A left-to-right flip only.
        if (Faces[n].mirrored)
            face = face.mirrored(true, false);
        QImage flat(Size, Size, QImage::Format_RGB32);
        flat.fill(Qt::white); // shown on white displays; GIF keeps no partial transparency
        // Blending onto opaque white turns the edge pixels that were partly transparent into light
        // pixels.
        QPainter(&flat).drawImage(0, 0, face);
        // Face n is written as n.png, from 0.png to 104.png. The folder must already exist, or the
        // save fails.
        const QString path = folder + QStringLiteral("/%1.png").arg(n);
        if (!flat.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
