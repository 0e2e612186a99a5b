// tavimouc: the Tavimo UC client.
#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return app.exec();
}
